/*
 * Keeps the protocols' count of periods right across sleeps: fired and wake add the periods slept
 * through, and a counted tick adds the one it ends.
 */
#include "vembrel/audio/TickRest.h"

#include <algorithm>

TickRest::TickRest(unsigned protocolEvery, std::chrono::milliseconds period)
    : m_protocolEvery(std::max(1u, protocolEvery)), m_period(period)
{
}

bool TickRest::tick(bool counted)
{
    if (!counted || m_counter++ + 1u < m_protocolEvery)
        return false;
    m_counter = 0;
    return true;
}

unsigned TickRest::sleepAfter(bool nothingToDo, Clock::time_point now)
{
    m_lastTickAt = now;
    return nothingToDo ? m_protocolEvery - m_counter : 1;
}

uint64_t TickRest::arm(unsigned ticks)
{
    m_ticksArmed = ticks;
    return ++m_arming;
}

bool TickRest::fired(uint64_t arming)
{
    if (arming != m_arming)
        return false;
    // With protocolEvery 4 and counter 1, sleepAfter gives 3; firing adds 2, and the following
    // tick reaches 4.
    m_counter = static_cast<uint16_t>(m_counter + m_ticksArmed - 1);
    return true;
}

bool TickRest::wake(Clock::time_point now)
{
    if (m_ticksArmed <= 1)
        return false;
    const int64_t slept = (now - m_lastTickAt) / m_period;
    m_counter = static_cast<uint16_t>(m_counter + std::clamp<int64_t>(slept, 0, m_ticksArmed - 1));
    // Makes the replaced timer's number stale, so fired rejects it.
    ++m_arming;
    return true;
}
