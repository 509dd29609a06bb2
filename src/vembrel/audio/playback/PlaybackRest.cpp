#include "vembrel/audio/playback/PlaybackRest.h"

namespace
{
// How long playback plays after the pipelines start, before the quiet hold counts.
constexpr auto kStartPlay = std::chrono::seconds(2);
}  // namespace

bool PlaybackRest::started(Clock::time_point now)
{
    m_lastSound = now + kStartPlay;
    return setAudible(true);
}

bool PlaybackRest::wake(Clock::time_point now)
{
    m_lastSound = now;
    return setAudible(true);
}

bool PlaybackRest::quiet(Clock::time_point now) { return now - m_lastSound >= m_quietHold && setAudible(false); }
