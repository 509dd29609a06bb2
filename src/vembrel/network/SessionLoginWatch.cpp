/*
 * Numbers each arming, so that a time-out task left from an earlier one finds the serial changed
 * and reports nothing.
 */
#include "vembrel/network/SessionLoginWatch.h"

SessionLoginWatch::SessionLoginWatch(std::function<void(std::chrono::milliseconds)> unanswered)
    : m_unanswered(std::move(unanswered))
{
}

void SessionLoginWatch::Arm(std::chrono::milliseconds timeout)
{
    const uint64_t watch = ++m_serial;
    m_task.Schedule(timeout, [this, watch, timeout] {
        if (watch == m_serial.load())
            m_unanswered(timeout);
    });
}

void SessionLoginWatch::Disarm()
{
    // The serial moves before the cancel, which silences a task already started but not yet at its
    // check.
    ++m_serial;
    m_task.Cancel();
}
