#include "vembrel/audio/capture/CaptureRest.h"

namespace
{
// Silence for this long after the mute, without a sound between: the muted audio has come
// through, and all that the stream had taken in before it with it. A real microphone is never
// this long exactly silent of its own.
constexpr CaptureRest::Clock::duration kSilenceThatDrains = std::chrono::milliseconds(30);
// A stream still not silent after this much audio is not muted: it rests closed.
constexpr CaptureRest::Clock::duration kLongestDrain = std::chrono::seconds(2);
// The key's silent window: longer than the moments a monitor's or a remapped source's server keeps
// for a stopped stream (10-20 ms seen), in audio come through and in time.
constexpr CaptureRest::Clock::duration kKeyWindow = std::chrono::milliseconds(40);
}  // namespace

void CaptureRest::newStream()
{
    m_primed = false;
    m_settling.reset();
    m_blockSource = false;
    m_drain = Drain::NotStarted;
    m_keyWindow = false;
}

bool CaptureRest::arrived(Clock::time_point now, Clock::duration duration)
{
    return !m_primed && m_settling.arrived(now, duration) && !m_primed.exchange(true);
}

bool CaptureRest::setOpen(bool open)
{
    if (m_open.exchange(open, std::memory_order_relaxed) == open)
        return false;
    if (open)
        m_drain = Drain::NotStarted;
    else
        m_keyWindow = false;
    return true;
}

void CaptureRest::drainStarted()
{
    m_silentFor = 0;
    m_heardFor = 0;
    m_drain = Drain::Draining;
}

bool CaptureRest::drained(Clock::duration duration, bool silent)
{
    if (m_drain != Drain::Draining || m_open)
        return false;
    const Clock::rep heard = m_heardFor += duration.count();
    const Clock::rep quiet = silent ? (m_silentFor += duration.count()) : (m_silentFor = 0);
    Drain draining = Drain::Draining;
    if (quiet >= kSilenceThatDrains.count())
        return m_drain.compare_exchange_strong(draining, Drain::Drained);
    if (heard >= kLongestDrain.count())
        return m_drain.compare_exchange_strong(draining, Drain::Failed);
    return false;
}

void CaptureRest::keyWindowStarted(Clock::time_point now)
{
    m_keyWindowFrom = now.time_since_epoch().count();
    m_keyWindowHeardFor = 0;
    m_keyWindow = true;
}

bool CaptureRest::keyWindowHeard(Clock::time_point now, Clock::duration duration)
{
    if (!m_keyWindow)
        return false;
    const Clock::rep heard = m_keyWindowHeardFor += duration.count();
    const Clock::duration lasted = now.time_since_epoch() - Clock::duration(m_keyWindowFrom.load());
    if (heard < kKeyWindow.count() || lasted < kKeyWindow)
        return false;
    return m_keyWindow.exchange(false);
}

CaptureRest::Hold CaptureRest::hold() const
{
    if (!resting())
        return Hold::Play;
    if (m_blockSource)
        return Hold::Play;
    switch (m_drain.load())
    {
    case Drain::Drained: return Hold::Pause;
    case Drain::Failed: return Hold::Close;
    case Drain::NotStarted:
    case Drain::Draining: break;
    }
    return Hold::Play;
}
