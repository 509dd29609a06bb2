#pragma once
// When capture rests, and how. Captured buffers go on to the hub only while capture is open
// (transmitting, the end of a transmission still to send, or the local test). Closed, the stream
// rests once it is primed: it has delivered and read the sound server's backlog (CaptureSettling).
// A source that hands over large blocks rests playing, its buffers dropped where they enter: a
// paused stream would be given the server's blocks from before the key when it resumes, and a
// closed one (or a paused one whose source the server suspends meanwhile) its first block only a
// whole block after the key; playing, it reads its next block at the source's own pace, which
// CaptureBoundary cuts to the time since the key. Any other source rests paused, but first drains:
// whatever the sound library had taken in for the stream when it paused comes out first when
// capture resumes, ahead of all that the source reads after the key (no count of what was read
// can tell it). So the stack mutes the stream at the server, and pauses it once the muted silence
// has come through: what is left over then is silence. A stream that does not go silent within
// a while rests closed instead. Open, or not yet primed or drained, it plays. What the server
// itself keeps for a stopped stream (a monitor's last moments) comes first when it resumes, so
// the key resumes it with a short window whose audio goes out silent.
// The decisions only: the radio stack mutes and sets the capture pipeline's state as told.

#include <atomic>
#include <chrono>

#include "vembrel/audio/capture/CaptureSettling.h"

class CaptureRest
{
public:
    using Clock = CaptureSettling::Clock;

    enum class Hold
    {
        Play,   // the stream plays (while closed its buffers are dropped where they enter)
        Pause,  // rest with the stream kept
        Close,  // rest with the stream closed (a stream that does not drain)
    };

    // A new stream (the pipelines start, another microphone): not primed, its kind of source unknown.
    // While the stream is stopped.
    void newStream();
    // A captured buffer holding `duration` of audio arrived at `now`, on the streaming thread: true
    // when the stream has just become primed.
    bool arrived(Clock::time_point now, Clock::duration duration);

    bool primed() const { return m_primed; }
    bool open() const { return m_open.load(std::memory_order_relaxed); }
    // From any thread: false when capture was open (or closed) already. Opening ends a drain: the
    // next rest drains anew.
    bool setOpen(bool open);

    // Closed and primed: the stream is to rest, and tells now (while it is there) whether its
    // source hands over large blocks (it then rests playing).
    bool resting() const { return !m_open && m_primed; }
    void setBlockSource(bool blocks) { m_blockSource = blocks; }

    // Resting paused is wanted and the stream has not yet drained: the stack mutes it and calls
    // drainStarted (or drainFailed when it cannot mute it).
    bool wantsDrain() const { return resting() && !m_blockSource && m_drain == Drain::NotStarted; }
    void drainStarted();
    // Muted, waiting for the silence to come through.
    bool draining() const { return resting() && m_drain == Drain::Draining; }
    void drainFailed() { m_drain = Drain::Failed; }
    // On the streaming thread, for a buffer that came while closed: true when the drain has just
    // ended (drained, or given up), so that the stack applies the rest.
    bool drained(Clock::duration duration, bool silent);

    // The key resumed a resting stream at `now`: what the server kept for the stopped stream goes
    // out silent. The window ends once it has lasted a while and let a while of audio through
    // (keyWindowHeard, on the streaming thread, true once), or when capture closes.
    void keyWindowStarted(Clock::time_point now);
    bool inKeyWindow() const { return m_keyWindow; }
    bool keyWindowHeard(Clock::time_point now, Clock::duration duration);

    Hold hold() const;

private:
    enum class Drain
    {
        NotStarted,
        Draining,  // muted, waiting for the silence to come through
        Drained,
        Failed,
    };

    std::atomic<bool> m_open{true};
    // The stream has delivered since it was made, and read the server's backlog.
    std::atomic<bool> m_primed{false};
    CaptureSettling m_settling;  // on the capture's streaming thread (reset while it is stopped)
    // The source hands over blocks too large to rest paused (known once its stream delivered): it
    // rests playing.
    std::atomic<bool> m_blockSource{false};
    std::atomic<Drain> m_drain{Drain::NotStarted};
    // While draining, on the streaming thread (set back when a drain starts).
    std::atomic<Clock::rep> m_silentFor{0};
    std::atomic<Clock::rep> m_heardFor{0};
    std::atomic<bool> m_keyWindow{false};
    std::atomic<Clock::rep> m_keyWindowFrom{0};      // time since the clock's epoch
    std::atomic<Clock::rep> m_keyWindowHeardFor{0};  // on the streaming thread
};
