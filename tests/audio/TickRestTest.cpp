// The voice tick's rest: the protocols keep their cadence of one tick in N periods whether the
// tick runs every period, sleeps until the protocols' next tick, or is woken between periods.
#include <gtest/gtest.h>

#include "vembrel/audio/TickRest.h"

using namespace std::chrono_literals;

namespace
{
constexpr unsigned kEvery = 51;
const TickRest::Clock::time_point kStart{};

// Runs the armed timer to its end, as the voice loop does: true when the protocols ticked.
bool Fire(TickRest& rest, uint64_t arming)
{
    EXPECT_TRUE(rest.fired(arming));
    return rest.tick(true);
}
}  // namespace

TEST(TickRest, TickingEveryPeriodTheProtocolsTickOnEveryNthTick)
{
    TickRest rest(kEvery, 20ms);
    for (unsigned round = 0; round < 3; ++round)
    {
        for (unsigned i = 1; i < kEvery; ++i)
        {
            EXPECT_FALSE(rest.tick(true)) << i;
            EXPECT_EQ(rest.sleepAfter(false, kStart), 1u);
        }
        EXPECT_TRUE(rest.tick(true));
        EXPECT_EQ(rest.counter(), 0u);
    }
    // An uncounted tick (a wake-up) never brings the protocols' tick closer.
    EXPECT_FALSE(rest.tick(false));
    EXPECT_EQ(rest.counter(), 0u);
}

TEST(TickRest, ARestingTickSleepsUntilTheProtocolsNextTickAndCountsTheSleep)
{
    TickRest rest(kEvery, 20ms);
    for (unsigned i = 0; i < 10; ++i)
        rest.tick(true);
    // Nothing to do after the tenth tick: sleep the 41 periods left.
    const unsigned sleep = rest.sleepAfter(true, kStart);
    EXPECT_EQ(sleep, kEvery - 10);
    const uint64_t arming = rest.arm(sleep);
    EXPECT_TRUE(rest.resting());
    // The timer's tick ends the sleep and is the protocols' tick: 51 periods after the last.
    EXPECT_TRUE(Fire(rest, arming));
    // A protocol period with nothing to do at all is one sleep of 51 periods.
    const uint64_t next = rest.arm(rest.sleepAfter(true, kStart));
    EXPECT_TRUE(Fire(rest, next));
}

TEST(TickRest, AWakeUpCountsOnlyThePeriodsSleptThroughWhole)
{
    // Table: time since the last tick when woken -> periods counted (at most the sleep less one).
    struct Case
    {
        std::chrono::milliseconds after;
        unsigned counted;
    } cases[] = {{0ms, 0}, {19ms, 0}, {20ms, 1}, {119ms, 5}, {5000ms, kEvery - 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.after.count());
        TickRest rest(kEvery, 20ms);
        const uint64_t arming = rest.arm(rest.sleepAfter(true, kStart));
        ASSERT_TRUE(rest.wake(kStart + c.after));
        EXPECT_EQ(rest.counter(), c.counted);
        // The timer the wake-up replaced counts nothing when it still fires.
        EXPECT_FALSE(rest.fired(arming));
        EXPECT_EQ(rest.counter(), c.counted);
        EXPECT_FALSE(rest.tick(false));
    }
}

TEST(TickRest, NoWakeUpWhileTickingEveryPeriod)
{
    TickRest rest(kEvery, 20ms);
    const uint64_t arming = rest.arm(rest.sleepAfter(false, kStart));
    EXPECT_FALSE(rest.resting());
    EXPECT_FALSE(rest.wake(kStart + 1s));
    EXPECT_TRUE(rest.fired(arming));
    EXPECT_EQ(rest.counter(), 0u);
}

TEST(TickRest, AProtocolPeriodOfOneTicksTheProtocolsEveryTick)
{
    TickRest rest(0, 20ms);  // taken as 1
    EXPECT_TRUE(rest.tick(true));
    EXPECT_TRUE(rest.tick(true));
    EXPECT_EQ(rest.sleepAfter(true, kStart), 1u);
}
