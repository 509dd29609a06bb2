/*
 * Reduces each capture buffer to the samples between the key's two marks, reckoned in sample
 * places and turned into byte offsets last. markDown and markUp store the limits, cut applies them
 * to each buffer, and closing takes over once a buffer reaches the release.
 */
#include "vembrel/audio/capture/KeyCut.h"

#include <algorithm>

void KeyCut::clear()
{
    m_bounded = false;
    m_from = 0;
    m_until = kOpenEnd;
}

void KeyCut::markDown(uint64_t place, uint32_t bytesPerSample)
{
    // Opened before m_from moves: cut reads m_from first, so a new start is not paired with the
    // previous release's end.
    m_until = kOpenEnd;
    m_bytesPerSample = bytesPerSample;
    m_from = place;
    ++m_mark;
    m_bounded = true;
}

void KeyCut::markUp(uint64_t place, uint64_t held)
{
    const uint64_t from = m_from;
    // Compared by subtraction, since from + held would wrap for a large held.
    const uint64_t most = held > kOpenEnd - from ? kOpenEnd : from + held;
    // With from 1000 and held 160, place 1300 gives 1160, and place 900 gives 1000, an empty hold.
    m_until = std::min(std::max(place, from), most);
    ++m_upMark;
}

KeyCut::Cut KeyCut::closing(uint64_t first, uint64_t keepFrom, uint64_t sound, uint64_t end, size_t size)
{
    // The first buffer to get here uses up the release's number; later ones find it equal to
    // m_closed.
    const uint32_t up = m_upMark;
    const bool carriesEnd = up != m_closed;
    if (carriesEnd)
        m_closed = up;
    else if (sound == keepFrom)
        return {Verdict::Drop};  // nothing of the hold in it, and the end has gone on already
    const uint64_t keepUntil = carriesEnd ? end : sound;
    const uint32_t bytesPerSample = m_bytesPerSample;
    const size_t skip = static_cast<size_t>(keepFrom - first) * bytesPerSample;
    if (skip >= size)
        return {Verdict::Drop};
    const size_t keep = std::min(static_cast<size_t>(keepUntil - keepFrom) * bytesPerSample, size - skip);
    const size_t soundBytes = std::min(static_cast<size_t>(sound - keepFrom) * bytesPerSample, keep);
    if (skip == 0 && keep == size && soundBytes == keep)
        return {};
    return {Verdict::Trim, skip, keep, keepFrom, soundBytes};
}

KeyCut::Cut KeyCut::cut(uint64_t first, uint64_t end, size_t size, uint64_t held)
{
    const uint64_t from = m_from;
    const uint64_t until = m_until;
    const uint32_t bytesPerSample = m_bytesPerSample;
    // The sample size is 0 until the first markDown, and buffers pass whole until then.
    if (bytesPerSample == 0 || end <= first)
        return {};
    if (end <= from)
        return {Verdict::Drop};
    if (first >= until)
        return closing(first, first, first, end, size);
    uint64_t keepFrom = std::max(first, from);
    const uint64_t keepUntil = std::min(end, until);
    if (m_bounded)
    {
        if (const uint32_t mark = m_mark; mark != m_seen)
        {
            m_seen = mark;
            m_passed = 0;
        }
        const uint64_t allowed = held > m_passed ? held - m_passed : 0;
        if (allowed == 0)
            return until != kOpenEnd ? closing(first, keepFrom, keepFrom, end, size) : Cut{Verdict::Drop};
        // With held 480 and 320 samples passed, a buffer [320, 640) may give 160, so keepFrom
        // moves to 480. The inner min keeps it from moving back.
        keepFrom = std::max(keepFrom, keepUntil - std::min(allowed, keepUntil - keepFrom));
        m_passed += keepUntil - keepFrom;
    }
    if (keepUntil < end)
        return closing(first, keepFrom, keepUntil, end, size);  // it holds the release
    if (keepFrom == first && keepUntil == end)
        return {};
    const size_t skip = static_cast<size_t>(keepFrom - first) * bytesPerSample;
    if (skip >= size)
        return {Verdict::Drop};
    const size_t keep = std::min(static_cast<size_t>(keepUntil - keepFrom) * bytesPerSample, size - skip);
    return {Verdict::Trim, skip, keep, keepFrom};
}
