#pragma once
// Capture: the microphone cut into 20 ms buffers for the hub. While nobody transmits it rests
// (paused once drained, playing with its buffers dropped for a source that hands over large
// blocks, closed for one that does not drain) and opens with the push-to-talk key: CaptureRest
// decides when and how (with CaptureSettling for a new stream), CaptureBoundary what is cut at the
// key, CaptureSourceWatch whether the sound server moved the resting stream to another source (it
// is then made again). The stack runs it: its loop, its device lock (which serialises every state
// change) and its device recovery.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include <gst/gst.h>

#include "protocol/AudioDevice.h"
#include "vembrel/audio/capture/CaptureBoundary.h"
#include "vembrel/audio/capture/CaptureRest.h"
#include "vembrel/audio/capture/CaptureSourceWatch.h"

// Where the capture pipeline's buffers go (the hub); called on GStreamer's streaming thread.
class CaptureTarget
{
public:
    virtual ~CaptureTarget() = default;
    virtual void enqueueTXVoiceData(GstBuffer* buffer) = 0;
};

class CaptureChain
{
public:
    // What the chain asks of the stack that runs it.
    class Stack
    {
    public:
        virtual ~Stack() = default;
        virtual GMainContext* loop() const = 0;
        // Serialises the pipelines' state changes.
        virtual std::mutex& deviceMutex() = 0;
        virtual bool stopped() const = 0;
        // The microphone chosen (the server's default when its id is empty).
        virtual AudioDevice inputDevice() const = 0;
        // Applies the rest (apply()) on the loop thread, with the device lock.
        virtual void applyOnLoop() = 0;
    };

    CaptureChain(CaptureTarget* target, Stack& stack);
    ~CaptureChain();

    CaptureChain(const CaptureChain&) = delete;
    CaptureChain& operator=(const CaptureChain&) = delete;

    GstElement* pipeline() const { return m_pipeline; }
    bool open() const { return m_rest.open(); }
    bool resting() const { return m_rest.resting(); }
    // Opens or closes capture; opening marks the key down (see CaptureBoundary). True when the
    // rest is to be applied.
    bool setOpen(bool open);
    // From any thread: what the source takes from now on is sent (markKeyDown: the key went down
    // again while capture was still open), or no longer (markKeyUp).
    void markKeyDown();
    void markKeyUp();
    // Streams made again (another microphone chosen, or the stream moved by the sound server).
    unsigned streamsRemade() const { return m_streamsRemade; }

    // The helpers below run with the stack's device lock held.
    // A new stream is about to start: judged afresh, its samples counted from 0; on `movedTo`
    // when the sound server moved the last one there.
    void newStream(const std::string& movedTo = {});
    // Plays, pauses or closes the pipeline as its rest says; false when it fails to start.
    bool start();
    // Watches a closed stream, and a new one until it has told its source (see scheduleRestCheck).
    void watchWhileClosed();
    // Ends the rest's check and a drain's mute, before the pipeline ends.
    void leaveRest();
    void end();
    // Plays or pauses the running pipeline as it is wanted.
    void apply();
    // Gives the source the chosen microphone: a new stream when it runs.
    void useDevice(bool running);
    // The sound server reports a change of the record stream `index` (on the loop thread): when it
    // is the resting stream, capture looks at its source again.
    void sourceOutputChanged(uint32_t index);

private:
    // A new capture stream on the chosen microphone (or the server's default), judged afresh: a
    // stream that the server moved (`movedTo`, the source it went to), or another microphone chosen.
    void remakeStream(const std::string& movedTo);
    // Ends the mute of a drain (see CaptureRest).
    void unmute();
    // On the streaming thread, for a buffer dropped while closed: the pause waits for the sound
    // server to catch up, and it is time to look again.
    bool lookAgainAtPause();
    // While capture is closed (or its new stream has not yet told its source): a look (once, on
    // the loop, `after` from now) that its stream is still on the source it was made on.
    void scheduleRestCheck(std::chrono::milliseconds after = std::chrono::milliseconds(0));
    void cancelRestCheck();
    static gboolean onRestCheck(gpointer data);
    // A source that hands over large blocks rests playing, see HandsOverBlocks; one that does not
    // drain rests closed (READY).
    GstState state() const
    {
        switch (m_rest.hold())
        {
        case CaptureRest::Hold::Play: return GST_STATE_PLAYING;
        case CaptureRest::Hold::Pause: return GST_STATE_PAUSED;
        case CaptureRest::Hold::Close: return GST_STATE_READY;
        }
        return GST_STATE_PLAYING;
    }

    Stack& m_stack;
    GstElement* m_pipeline = nullptr;
    GstElement* m_input = nullptr;
    GstElement* m_queue = nullptr;
    GSource* m_restCheck = nullptr;
    CaptureRest m_rest;
    bool m_muted = false;  // at the sound server, for a drain; under the device lock
    std::atomic<bool> m_pauseDeferred{false};
    std::atomic<unsigned> m_buffersSinceDeferred{0};
    CaptureBoundary m_boundary;
    CaptureSourceWatch m_sourceWatch;  // under the device lock
    std::atomic<unsigned> m_streamsRemade{0};
    std::mutex m_inputMutex;  // m_input as it is replaced, for markKeyDown from any thread
};
