#pragma once
// When capture rests, and how. Captured buffers go on to the hub only while capture is open
// (transmitting, the end of a transmission still to send, or the local test). Closed, the stream
// rests once it is primed: it has delivered and read the sound server's backlog (CaptureSettling).
// It rests paused, or with its stream closed for a source that hands over large blocks, as the
// server would keep its blocks from before the key for a paused stream. Open, or not yet primed,
// it plays.
// The decisions only: the radio stack sets the capture pipeline's state as told.

#include <atomic>
#include <chrono>

#include "vembrel/audio/AudioCaptureSettling.h"

class CaptureRest
{
public:
    using Clock = CaptureSettling::Clock;

    enum class Hold
    {
        Play,
        Pause,  // rest with the stream kept
        Close,  // rest with the stream closed
    };

    // A new stream (the pipelines start, another microphone): not primed, its kind of source unknown.
    // While the stream is stopped.
    void newStream();
    // A captured buffer holding `duration` of audio arrived at `now`, on the streaming thread: true
    // when the stream has just become primed.
    bool arrived(Clock::time_point now, Clock::duration duration);

    bool primed() const { return m_primed; }
    bool open() const { return m_open.load(std::memory_order_relaxed); }
    // From any thread: false when capture was open (or closed) already.
    bool setOpen(bool open) { return m_open.exchange(open, std::memory_order_relaxed) != open; }

    // Closed and primed: the stream is to rest, and tells now (while it is there) whether its
    // source hands over large blocks.
    bool resting() const { return !m_open && m_primed; }
    void setBlockSource(bool blocks) { m_blockSource = blocks; }

    Hold hold() const
    {
        if (!resting())
            return Hold::Play;
        return m_blockSource ? Hold::Close : Hold::Pause;
    }

private:
    std::atomic<bool> m_open{true};
    // The stream has delivered since it was made, and read the server's backlog.
    std::atomic<bool> m_primed{false};
    CaptureSettling m_settling;  // on the capture's streaming thread (reset while it is stopped)
    // The source hands over blocks too large to rest paused (known once its stream delivered).
    std::atomic<bool> m_blockSource{false};
};
