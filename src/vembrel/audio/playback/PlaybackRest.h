#pragma once
// When playback rests. It plays while there is anything to hear (received voice, a click) and for
// the quiet hold after the last sound, then holds its device paused until the next sound. The sound
// server loses what a new playback stream is given in its first second or two when the stream
// starts paused: from each start of the pipelines, playback plays on for that long before the hold
// counts. Called under the hub's lock; whether it is audible is read from the loop thread too.
// The decisions only: each call says whether playback changed between playing and paused, and the
// radio stack then plays or pauses its pipeline.

#include <atomic>
#include <chrono>

class PlaybackRest
{
public:
    using Clock = std::chrono::steady_clock;

    // The pipelines started at `now`.
    bool started(Clock::time_point now);
    // A sound to play at `now`: playback plays, the hold counts from now.
    bool wake(Clock::time_point now);
    // Something sounded at `now` (playback plays already, or will with what woke it): the hold
    // counts from now.
    void heard(Clock::time_point now) { m_lastSound = now; }
    // Nothing sounded at `now`: playback pauses once the hold has passed since the last sound.
    bool quiet(Clock::time_point now);

    bool audible() const { return m_audible; }

private:
    bool setAudible(bool on) { return m_audible.exchange(on) != on; }

    // True while playback plays (or is about to); false while it holds its device paused.
    std::atomic<bool> m_audible{false};
    // How long playback keeps playing after its last sound (the clicks included).
    std::chrono::milliseconds m_quietHold{1000};
    Clock::time_point m_lastSound{};
};
