/*
 * Tracks whether the present capture stream is primed: arrived() reports that moment once, until
 * newStream() starts over.
 */
#include "vembrel/audio/AudioCaptureRest.h"

void CaptureRest::newStream()
{
    m_primed = false;
    m_settling.reset();
    m_blockSource = false;
}

bool CaptureRest::arrived(Clock::time_point now, Clock::duration duration)
{
    // The first test spares later buffers the settling check.
    return !m_primed && m_settling.arrived(now, duration) && !m_primed.exchange(true);
}
