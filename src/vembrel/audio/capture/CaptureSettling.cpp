#include "vembrel/audio/capture/CaptureSettling.h"

namespace
{
// Buffers in a row that must come spaced: one may by chance, when a busy reader is held up in the
// middle of the burst.
constexpr unsigned kSpacedInARow = 4;
// At the least, the stream plays this long after its first buffer.
constexpr auto kPlayAtLeast = std::chrono::milliseconds(200);
// At the most: a source that never spaces its buffers rests all the same.
constexpr auto kPlayAtMost = std::chrono::seconds(4);
}  // namespace

void CaptureSettling::reset()
{
    m_started = false;
    m_spaced = 0;
}

bool CaptureSettling::arrived(Clock::time_point now, Clock::duration duration)
{
    if (!m_started)
    {
        m_started = true;
        m_first = m_last = now;
        return false;
    }
    // Spaced: after at least half the audio the previous buffer held (the reader waited for it).
    const bool spaced = now - m_last >= duration / 2;
    m_last = now;
    m_spaced = spaced ? m_spaced + 1 : 0;
    const auto played = now - m_first;
    return played >= kPlayAtMost || (played >= kPlayAtLeast && m_spaced >= kSpacedInARow);
}
