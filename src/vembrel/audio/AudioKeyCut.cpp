/*
 * Compares a buffer's sample range with the mark and returns a verdict, without touching the
 * buffer.
 */
#include "vembrel/audio/AudioKeyCut.h"

void KeyCut::markAt(uint64_t samples, uint32_t bytesPerSample)
{
    // Stored before the mark, while cut() loads the mark first: a new mark is never paired with an
    // older sample size.
    m_bytesPerSample = bytesPerSample;
    m_staleBefore = samples;
}

KeyCut::Cut KeyCut::cut(uint64_t first, uint64_t end, size_t size) const
{
    const uint64_t stale = m_staleBefore;
    const uint32_t bytesPerSample = m_bytesPerSample;
    if (stale == 0 || bytesPerSample == 0)
        return {};
    if (end <= stale)
        return {Verdict::Drop};
    if (first >= stale)
        return {};
    // With the mark at 1000, a buffer of samples [900, 1100) at 2 bytes each loses 200 of its 400
    // bytes and starts at sample 1000.
    const size_t skip = static_cast<size_t>(stale - first) * bytesPerSample;
    if (skip >= size)
        return {Verdict::Drop};
    return {Verdict::Trim, skip, stale};
}
