// The radio stack at rest: playback pauses once quiet and plays with the next sound, capture
// rests (paused once drained, playing with its buffers dropped for a source that hands over large
// blocks, closed for one that does not drain) while nobody
// transmits and opens with the push-to-talk key, and a resting capture checks that its sound
// server is there.
#include "common/LogUtility.h"
#include "vembrel/audio/RadioStack.h"
#include "vembrel/audio/RadioStackPipelines.h"

using namespace RadioStackPipelines;

void RadioStack::followPlayback(bool changed)
{
    if (!changed)
        return;
    // Like every state change, on the loop thread: the caller holds voice's lock and must not wait
    // for the sound server.
    postToLoop(&RadioStack::applyAudible);
}

void RadioStack::setCaptureOpen(bool open)
{
    if (captureOpen() == open)
        return;
    if (open)
        markKeyDown();
    if (!m_captureRest.setOpen(open))
        return;
    postToLoop(&RadioStack::applyCapture);
}

void RadioStack::openCaptureNow()
{
    if (captureOpen())
        return;
    markKeyDown();
    if (!m_captureRest.setOpen(true))
        return;
    applyCapture();
}

void RadioStack::markKeyDown()
{
    std::lock_guard lock(m_inputMutex);
    m_boundary.markNow(m_input);
}

void RadioStack::applyCapture()
{
    std::lock_guard lock(m_deviceMutex);
    if (m_stopped || !m_running)
        return;
    if (m_recovery.pipelinesUp())
    {
        if (m_captureRest.resting())
            m_captureRest.setBlockSource(HandsOverBlocks(m_input));  // while its stream is there to tell
        if (m_captureRest.wantsDrain())
        {
            m_captureMuted = MuteStream(m_input, true);
            if (m_captureMuted)
                m_captureRest.drainStarted();
            else
                m_captureRest.drainFailed();
        }
        const GstState state = captureState();
        GstState current = GST_STATE_VOID_PENDING;
        gst_element_get_state(m_pipelineTx, &current, nullptr, 0);
        if (state == GST_STATE_PLAYING && current == GST_STATE_PAUSED && m_captureRest.open())
        {
            // The key resumes a resting stream. A monitor or a source built on one keeps the last
            // moments it handed over to a stopped stream in the server and hands them out first
            // when it plays again: they go out silent, and the stream is heard from the key's
            // window on (see CaptureRest).
            m_captureRest.keyWindowStarted(CaptureRest::Clock::now());
        }
        else if (state == GST_STATE_READY)
        {
            // A stream about to close is unmuted first, even one we did not mute: a server that
            // remembers each program's mute would start the next one muted.
            MuteStream(m_input, false);
            m_captureMuted = false;
        }
        else if (state == GST_STATE_PLAYING && !m_captureRest.draining())
            unmuteCapture();  // the key came during a drain: the microphone is heard from now on
        gst_element_set_state(m_pipelineTx, state);
        // Paused (and so stopped at the server) before it is heard again: what the stream keeps
        // for its resume stays the drained silence.
        if (state == GST_STATE_PAUSED)
            unmuteCapture();
        if (!m_captureRest.open() && state != GST_STATE_READY)
            scheduleRestCheck();
        else
            cancelRestCheck();
    }
}

void RadioStack::unmuteCapture()
{
    if (m_captureMuted)
        MuteStream(m_input, false);
    m_captureMuted = false;
}

// Paused streams report nothing when their sound server goes away: without a check the loss would
// show only when the pilot next talks, and the recovery would cost the transmission's first
// seconds. Nor does a stream tell that the server moved it to another source: it would keep what it
// was made with (see CaptureSourceWatch). Twice a second, while nobody transmits, capture asks the
// server for its stream's source (short questions and answers); a server that is gone fails them.
void RadioStack::scheduleRestCheck()
{
    if (m_restCheck)
        return;
    m_restCheck = g_timeout_source_new(500);
    // The first look at once: the stream's source is to be known before the server can move it.
    g_source_set_ready_time(m_restCheck, 0);
    g_source_set_callback(m_restCheck, onRestCheck, this, nullptr);
    g_source_attach(m_restCheck, m_context);
}

void RadioStack::cancelRestCheck() { DestroySource(m_restCheck); }

gboolean RadioStack::onRestCheck(gpointer data)
{
    auto* self = static_cast<RadioStack*>(data);
    GstElement* input = nullptr;
    {
        std::lock_guard lock(self->m_deviceMutex);
        if (!self->m_restCheck || self->m_restCheck != g_main_current_source())
            return G_SOURCE_REMOVE;
        // Only a closed stream that is there: an open one is left alone until the transmission ends.
        if (self->m_captureRest.open() || self->m_captureRest.hold() == CaptureRest::Hold::Close)
            return G_SOURCE_CONTINUE;
        input = GST_ELEMENT(gst_object_ref(self->m_input));
    }
    // Without the state lock: a server that stops answering holds the question, and nobody else
    // must wait for it.
    gchar* device = nullptr;
    g_object_get(input, "current-device", &device, nullptr);
    const std::string source = device ? device : "";
    g_free(device);
    std::lock_guard lock(self->m_deviceMutex);
    // The stream was made again, or capture opened, while the question was out: its answer is old.
    const bool current = input == self->m_input && !self->m_captureRest.open();
    gst_object_unref(input);
    if (self->m_stopped || self->m_restCheck != g_main_current_source() || !current)
        return G_SOURCE_CONTINUE;
    const bool paused = self->m_captureRest.hold() == CaptureRest::Hold::Pause;
    const std::string before = self->m_sourceWatch.source();
    switch (self->m_sourceWatch.look(source, paused))
    {
    case CaptureSourceWatch::Verdict::Same: return G_SOURCE_CONTINUE;
    case CaptureSourceWatch::Verdict::Moved:
        sLog->Info("The sound server moved the microphone's stream from %s to %s: capture starts anew there",
                   before.c_str(), source.c_str());
        self->remakeCaptureStream(source);  // ends this check; the new stream's rest schedules another
        return G_SOURCE_REMOVE;
    case CaptureSourceWatch::Verdict::Gone: break;
    }
    // The source ends when this callback returns; only our reference is left to drop.
    g_source_unref(self->m_restCheck);
    self->m_restCheck = nullptr;
    self->m_recovery.serverGone();
    return G_SOURCE_REMOVE;
}

bool RadioStack::resting() const { return !m_playbackRest.audible() && !m_wasTransmitting && m_running == m_wasRunning; }

void RadioStack::applyAudible()
{
    std::lock_guard lock(m_deviceMutex);
    // Stopped, idle or between tries, the pipelines are not there to change; a start takes
    // playbackState() as it is then.
    if (m_stopped || !m_running)
        return;
    if (m_recovery.pipelinesUp())
        gst_element_set_state(m_pipelineRx, playbackState());
}
