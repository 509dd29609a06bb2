#include "vembrel/audio/AudioKeyTimeCut.h"

void KeyTimeCut::markAt(Clock::time_point key, uint32_t rate, Clock::duration block)
{
    m_keyAt = key.time_since_epoch().count();
    m_rate = rate;
    m_block = block.count();
    m_bounded = rate > 0;
    ++m_mark;
}

KeyCut::Cut KeyTimeCut::cut(Clock::time_point now, uint64_t first, uint64_t end, size_t size)
{
    if (!m_bounded || end <= first)
        return {};
    if (const uint32_t mark = m_mark; mark != m_seen)
    {
        m_seen = mark;
        m_lifted = false;
        m_sent = 0;
        m_arrived = false;
    }
    if (m_lifted)
        return {};
    // A buffer half a block after the one before it: the first block after the key is over.
    if (m_arrived && now - m_lastArrival >= Clock::duration(m_block.load()) / 2)
    {
        m_lifted = true;
        return {};
    }
    m_arrived = true;
    m_lastArrival = now;

    const auto sinceKey =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch() - Clock::duration(m_keyAt.load()));
    const uint64_t heard = sinceKey.count() > 0 ? static_cast<uint64_t>(sinceKey.count()) * m_rate / 1000000000u : 0;
    const uint64_t allowed = heard > m_sent ? heard - m_sent : 0;
    const uint64_t samples = end - first;
    if (allowed >= samples)
    {
        m_sent += samples;
        return {};
    }
    if (allowed == 0)
        return {KeyCut::Verdict::Drop};
    // The buffer's last samples are the latest the source read: those go out.
    m_sent += allowed;
    const size_t bytesPerSample = size / static_cast<size_t>(samples);
    return {KeyCut::Verdict::Trim, static_cast<size_t>(samples - allowed) * bytesPerSample, end - allowed};
}
