// The device recovery's decisions without a sound server: from each state, what every event does
// to the pipelines, the timer and the pause before the next try.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "vembrel/audio/DeviceRecovery.h"

using namespace std::chrono_literals;
using State = DeviceRecovery::State;

namespace
{
// Writes down what recovery asks of the pipelines; each start succeeds unless told otherwise.
struct FakePipelines : DeviceRecovery::Pipelines
{
    bool start() override
    {
        calls += "start ";
        if (starts.empty())
            return true;
        const bool started = starts.front();
        starts.pop_front();
        return started;
    }
    void stop() override { calls += "stop "; }
    void arm(DeviceRecovery::Delay delay) override { calls += "arm" + std::to_string(delay.count()) + " "; }
    void disarm() override { calls += "disarm "; }

    std::deque<bool> starts;
    std::string calls;
};

enum class Event
{
    Activate,
    Deactivate,
    PipelineFailed,
    ServerGone,
    Timer,
};

void Apply(DeviceRecovery& recovery, Event event)
{
    switch (event)
    {
    case Event::Activate: recovery.setActive(true); break;
    case Event::Deactivate: recovery.setActive(false); break;
    case Event::PipelineFailed: recovery.pipelineFailed("device gone"); break;
    case Event::ServerGone: recovery.serverGone(); break;
    case Event::Timer: recovery.timerFired(); break;
    }
}

// The events (each start succeeding) that bring a new recovery to `state`.
std::vector<Event> ReachState(State state)
{
    switch (state)
    {
    case State::Idle: return {};
    case State::Playing: return {Event::Activate};
    case State::Lost: return {Event::Activate, Event::PipelineFailed};
    case State::Trying: return {Event::Activate, Event::PipelineFailed, Event::Timer};
    }
    return {};
}

struct Row
{
    State from;
    Event event;
    bool startSucceeds;
    State to;
    std::string calls;
    DeviceRecovery::Delay delayAfter;
};
}  // namespace

TEST(DeviceRecoveryRules, EachStateAnswersEachEvent)
{
    // First pause 100 ms, longest 400 ms.
    const std::vector<Row> rows = {
        {State::Idle, Event::Activate, true, State::Playing, "start ", 100ms},
        {State::Idle, Event::Activate, false, State::Lost, "start stop arm100 ", 100ms},
        // An error from a pipeline that was being stopped, a late timer: nothing to recover.
        {State::Idle, Event::PipelineFailed, true, State::Idle, "", 100ms},
        {State::Idle, Event::ServerGone, true, State::Idle, "", 100ms},
        {State::Idle, Event::Timer, true, State::Idle, "", 100ms},
        {State::Idle, Event::Deactivate, true, State::Idle, "", 100ms},

        {State::Playing, Event::PipelineFailed, true, State::Lost, "stop arm100 ", 100ms},
        {State::Playing, Event::ServerGone, true, State::Lost, "stop arm100 ", 100ms},
        {State::Playing, Event::Deactivate, true, State::Idle, "disarm stop ", 100ms},
        {State::Playing, Event::Activate, true, State::Playing, "", 100ms},
        {State::Playing, Event::Timer, true, State::Playing, "", 100ms},

        {State::Lost, Event::Timer, true, State::Trying, "start arm100 ", 100ms},
        {State::Lost, Event::Timer, false, State::Lost, "start arm200 ", 200ms},
        // The outage was reported when it began; every stopped pipeline may report it again.
        {State::Lost, Event::PipelineFailed, true, State::Lost, "", 100ms},
        {State::Lost, Event::ServerGone, true, State::Lost, "", 100ms},
        {State::Lost, Event::Activate, true, State::Lost, "", 100ms},
        {State::Lost, Event::Deactivate, true, State::Idle, "disarm stop ", 100ms},

        // A restart that played for the first pause is a recovery.
        {State::Trying, Event::Timer, true, State::Playing, "", 100ms},
        // One that did not hold is the same outage: the pause grows.
        {State::Trying, Event::PipelineFailed, true, State::Lost, "stop arm200 ", 200ms},
        // The resting capture's look applies only to a stack that plays.
        {State::Trying, Event::ServerGone, true, State::Trying, "", 100ms},
        {State::Trying, Event::Activate, true, State::Trying, "", 100ms},
        {State::Trying, Event::Deactivate, true, State::Idle, "disarm stop ", 100ms},
    };
    for (const Row& row : rows)
    {
        FakePipelines pipelines;
        DeviceRecovery recovery(pipelines);
        recovery.setRetryPeriods(100ms, 400ms);
        for (Event event : ReachState(row.from))
            Apply(recovery, event);
        ASSERT_EQ(recovery.state(), row.from);
        pipelines.calls.clear();
        pipelines.starts = {row.startSucceeds};
        Apply(recovery, row.event);
        const std::string where = "from state " + std::to_string(static_cast<int>(row.from)) + ", event " +
                                  std::to_string(static_cast<int>(row.event)) +
                                  (row.startSucceeds ? "" : ", the start failing");
        EXPECT_EQ(recovery.state(), row.to) << where;
        EXPECT_EQ(pipelines.calls, row.calls) << where;
        EXPECT_EQ(recovery.retryDelay(), row.delayAfter) << where;
        EXPECT_EQ(recovery.lost(), row.to == State::Lost || row.to == State::Trying) << where;
        EXPECT_EQ(recovery.pipelinesUp(), row.to == State::Playing || row.to == State::Trying) << where;
    }
}

TEST(DeviceRecoveryRules, ThePauseDoublesUpToTheLongestAndStartsAgainAfterARecovery)
{
    FakePipelines pipelines;
    DeviceRecovery recovery(pipelines);
    recovery.setRetryPeriods(100ms, 400ms);
    pipelines.starts = {false, false, false, false};
    recovery.setActive(true);  // no sound server: the outage begins
    for (int i = 0; i < 3; ++i)
        recovery.timerFired();
    EXPECT_EQ(pipelines.calls, "start stop arm100 start arm200 start arm400 start arm400 ");
    // A restart is confirmed after the first pause, whatever the pause before it was; one that
    // fails before that goes on from the outage's pause.
    pipelines.calls.clear();
    recovery.timerFired();
    recovery.pipelineFailed("device gone");
    recovery.timerFired();
    recovery.timerFired();
    EXPECT_EQ(pipelines.calls, "start arm100 stop arm400 start arm100 ");
    EXPECT_EQ(recovery.state(), State::Playing);
    // The next outage starts from the first pause again.
    pipelines.calls.clear();
    recovery.serverGone();
    EXPECT_EQ(pipelines.calls, "stop arm100 ");
    // So does one after the stack went idle in the middle of an outage.
    pipelines.starts = {false, false, false};
    recovery.timerFired();
    recovery.setActive(false);
    pipelines.calls.clear();
    recovery.setActive(true);
    recovery.timerFired();
    EXPECT_EQ(pipelines.calls, "start stop arm100 start arm200 ");
}

TEST(DeviceRecoveryRules, RetryPeriodsAreAtLeastAMillisecondAndTheLongestNoShorterThanTheFirst)
{
    FakePipelines pipelines;
    DeviceRecovery recovery(pipelines);
    recovery.setRetryPeriods(0ms, 0ms);
    pipelines.starts = {false, false};
    recovery.setActive(true);
    recovery.timerFired();
    EXPECT_EQ(pipelines.calls, "start stop arm1 start arm1 ");

    recovery.setRetryPeriods(300ms, 100ms);
    EXPECT_EQ(recovery.retryDelay(), 300ms);
    pipelines.calls.clear();
    pipelines.starts = {false};
    recovery.timerFired();
    EXPECT_EQ(pipelines.calls, "start arm300 ");
}
