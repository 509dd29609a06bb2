#pragma once
// Which of a capture source's samples were taken while the push-to-talk key was down. A source
// numbers the samples it hands on by their place in its stream, and the sound server's own timing
// tells the place the source is taking now: the samples it has handed over, plus those the server
// reports still on their way (its latency: what it holds for the stream, and what the source has
// taken and not yet handed over, up to a whole block for a source that hands over blocks). Marked
// at the key going down and up, the places bound exactly the audio taken with the key; KeyCut
// drops what lies outside, whenever it arrives: a backlog read late, what a paused stream kept, a
// block that reaches back to before the key, a block a busy server hands over late. A paused
// stream takes nothing: its place is where it paused, and it pauses only once the server holds next
// to nothing for it. What goes out never runs ahead of the time the key has been down.

#include <gst/gst.h>

#include <atomic>
#include <chrono>

#include "vembrel/audio/capture/KeyCut.h"

class CaptureBoundary
{
public:
    using Clock = std::chrono::steady_clock;
    // The most the server may hold for a stream that pauses (see readyToPause).
    static constexpr auto kMostOnTheWayToPause = std::chrono::milliseconds(50);
    // How far ahead of the time since the key what is sent may run: a source's fragment and a
    // sound server's clock that runs a little fast.
    static constexpr auto kAheadAtMost = std::chrono::milliseconds(50);

    // The key went down now: what the source took until now is not sent.
    void markDown(GstElement* source);
    // The key went up now: what the source takes from now on is not sent.
    void markUp(GstElement* source);
    // The stream is to pause: true when the sound server holds next to nothing for it (its place
    // is then kept, see markDown). What it holds may come out when the stream plays again, or
    // never (what a monitor had not yet handed over): no place would say which, so a stream that
    // is behind is not paused yet.
    bool readyToPause(GstElement* source);
    // A new stream from the source: its samples count from 0 again, none of them outside the key.
    void reset()
    {
        m_cut.clear();
        m_pausedAt = 0;
        m_heldUntilUp = KeyCut::kOpenEnd;
    }
    // A buffer dropped while capture is closed: the next one passed starts a new run of audio.
    void dropped() { m_gap = true; }
    // For the probe on the source's output, on the streaming thread: drops a buffer taken outside
    // the key, cuts one that straddles a mark; passes the rest. The first buffer passed after any
    // that were dropped is marked as a discontinuity: the frame splitter behind the source then
    // throws away the part frame it kept from the end of the last transmission instead of sending
    // it ahead of the new one.
    GstPadProbeReturn cut(GstPadProbeInfo* info);

private:
    GstPadProbeReturn pass(GstPadProbeInfo* info);
    // The samples' time the key has been down, and `more`.
    uint64_t heldFor(std::chrono::microseconds more) const;

    std::atomic<bool> m_gap{false};
    std::atomic<uint64_t> m_pausedAt{0};                    // the stream's place when it last paused
    std::atomic<Clock::rep> m_downAt{0};                    // when the key last went down, since the clock's epoch
    std::atomic<uint32_t> m_rate{0};                        // of the source's stream then
    std::atomic<uint64_t> m_heldUntilUp{KeyCut::kOpenEnd};  // samples' time, once the key went up
    KeyCut m_cut;
};
