#pragma once
// Getting voice's devices back after the sound server or a device was lost. The pipelines run
// while voice is active; a loss stops them at once (a dead capture source would report it 50
// times a second) and they are tried again after a pause that doubles with every failed try, up
// to the longest. A restart counts as a recovery once it has played for the first pause; a
// failure before that is still the same outage. Going idle ends any outage. Logged once per
// outage: its start and the recovery.
// The decisions only: the radio stack starts and stops the pipelines and runs the timer, with its
// device lock held around every call here.

#include <atomic>
#include <chrono>
#include <string>

class DeviceRecovery
{
public:
    using Delay = std::chrono::milliseconds;

    enum class State
    {
        Idle,  // not active: stopped on purpose, nothing to recover
        Playing,
        Lost,    // stopped, waiting for the next try
        Trying,  // restarted, not yet confirmed
    };

    // What recovery does with the pipelines and its one timer.
    class Pipelines
    {
    public:
        virtual ~Pipelines() = default;
        // False when the pipelines did not start (they are left stopped).
        virtual bool start() = 0;
        virtual void stop() = 0;
        // Arms the timer for `delay`, replacing one that is armed; when it fires: timerFired().
        virtual void arm(Delay delay) = 0;
        virtual void disarm() = 0;
    };

    explicit DeviceRecovery(Pipelines& pipelines) : m_pipelines(pipelines) {}

    // The first pause (at least 1 ms) and the longest (at least the first).
    void setRetryPeriods(Delay first, Delay longest);
    // Voice became active (the pipelines start) or idle (they stop, any outage ends).
    void setActive(bool on);
    // A pipeline reported an error: the devices are lost, or a restart did not hold.
    void pipelineFailed(const std::string& reason);
    // A resting capture found its sound server gone.
    void serverGone();
    void timerFired();

    // Read without the device lock: a change that waits for the sound server holds it.
    State state() const { return m_state; }
    // From the loss until the pipelines play again (or voice goes idle).
    bool lost() const
    {
        const State state = m_state;
        return state == State::Lost || state == State::Trying;
    }
    // The pipelines are there to be played or paused.
    bool pipelinesUp() const
    {
        const State state = m_state;
        return state == State::Playing || state == State::Trying;
    }
    Delay retryDelay() const { return m_retryDelay; }

private:
    void lose(const std::string& reason);
    // The next try after a failed one: the pause doubles, up to the longest.
    void tryLater();

    Pipelines& m_pipelines;
    std::atomic<State> m_state{State::Idle};
    Delay m_retryFirst{1000};
    Delay m_retryLongest{30000};
    Delay m_retryDelay{1000};
};
