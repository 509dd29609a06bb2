/*
 * Decides when the pipelines are stopped, tried again and declared recovered. A loss stops them
 * and arms the one timer, whose firing means the next try in Lost and a restart that has held in
 * Trying. A failed try goes through tryLater(), which lengthens the pause; a confirmed recovery or
 * going idle sets it back to the first.
 */
#include "vembrel/audio/DeviceRecovery.h"

#include <algorithm>

#include "common/LogUtility.h"

void DeviceRecovery::setRetryPeriods(Delay first, Delay longest)
{
    // A pause of 0 would stay 0 however often it is doubled.
    m_retryFirst = std::max(first, Delay(1));
    m_retryLongest = std::max(longest, m_retryFirst);
    m_retryDelay = m_retryFirst;
}

void DeviceRecovery::setActive(bool on)
{
    if (on && m_state == State::Idle)
    {
        if (m_pipelines.start())
            m_state = State::Playing;
        else
            lose("no sound server");
    }
    else if (!on && m_state != State::Idle)
    {
        // A later start tries the devices afresh.
        m_pipelines.disarm();
        m_pipelines.stop();
        m_state = State::Idle;
        m_retryDelay = m_retryFirst;
    }
}

void DeviceRecovery::pipelineFailed(const std::string& reason)
{
    switch (m_state)
    {
    case State::Idle: return;  // from a pipeline that was being stopped
    case State::Lost: return;  // reported when the outage began
    case State::Trying:
        // The restart did not hold: still the same outage.
        m_pipelines.stop();
        m_state = State::Lost;
        // Arming the next try also replaces the timer that would have confirmed this restart.
        tryLater();
        return;
    case State::Playing: lose(reason); return;
    }
}

void DeviceRecovery::serverGone()
{
    if (m_state == State::Playing)
        lose("sound server gone");
}

void DeviceRecovery::timerFired()
{
    if (m_state == State::Lost)
    {
        if (m_pipelines.start())
        {
            m_state = State::Trying;
            m_pipelines.arm(m_retryFirst);
        }
        else
            tryLater();
    }
    else if (m_state == State::Trying)
    {
        m_state = State::Playing;
        m_retryDelay = m_retryFirst;
        sLog->Info("Audio devices are back: voice plays and captures again");
    }
}

// Once per outage.
void DeviceRecovery::lose(const std::string& reason)
{
    sLog->Warn("Audio devices lost (%s): voice tries them again until they are back", reason.c_str());
    m_pipelines.stop();
    m_state = State::Lost;
    m_retryDelay = m_retryFirst;
    m_pipelines.arm(m_retryDelay);
}

void DeviceRecovery::tryLater()
{
    // With 1000 and 30000 ms the pauses run 1000, 2000, 4000, 8000, 16000 and then 30000, since
    // 32000 is cut to the longest.
    m_retryDelay = std::min(2 * m_retryDelay, m_retryLongest);
    m_pipelines.arm(m_retryDelay);
}
