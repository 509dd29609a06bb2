#pragma once
// When a new capture stream may rest. The sound server is slow to start a stream and keeps what it
// recorded meanwhile; the stream's first buffers are that backlog, handed over in one burst. A
// stream paused before the burst is read keeps the rest of it in the server, and it would come
// first when capture resumes at the push-to-talk key: seconds-old words from before the key, ahead
// of anything the source has read (so no count of what was read can tell them). The stream may
// rest once it is caught up: its buffers come spaced by the audio they hold, as a reader that waits
// for the microphone sees them, not back to back. One that never catches up rests after a while.
// Plain arithmetic on arrival times: the radio stack feeds it from its capture probe.

#include <chrono>

class CaptureSettling
{
public:
    using Clock = std::chrono::steady_clock;

    // A new stream.
    void reset();
    // A buffer holding `duration` of audio arrived at `now`: true once the stream is caught up.
    bool arrived(Clock::time_point now, Clock::duration duration);

private:
    bool m_started = false;
    Clock::time_point m_first;
    Clock::time_point m_last;
    unsigned m_spaced = 0;  // buffers in a row that came spaced
};
