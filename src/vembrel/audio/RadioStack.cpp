#include "vembrel/audio/RadioStack.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <gst/app/gstappsrc.h>

#include "common/LogUtility.h"
#include "vembrel/audio/MicClips.h"
#include "vembrel/audio/Radio.h"
#include "vembrel/audio/SoundServerProbe.h"

namespace
{
// Takes a timeout off the loop and lets it go; nothing when none is set.
void DestroySource(GSource*& source)
{
    if (!source)
        return;
    g_source_destroy(source);
    g_source_unref(source);
    source = nullptr;
}

// How long playback plays after the pipelines start, before the quiet hold counts.
constexpr auto kStartPlay = std::chrono::seconds(2);

// The minimal-standard generator of the receive clicks, seeded once per process.
std::minstd_rand0& Random()
{
    static std::minstd_rand0 generator = [] {
        std::random_device device("default");
        uint32_t seed = device() % 2147483647u;
        return std::minstd_rand0(seed == 0 ? 1 : seed);
    }();
    return generator;
}

// The capture pipeline after its source element.
constexpr const char* kCaptureLaunch =
    " name=input ! queue name=queue ! audioconvert name=converter ! audioresample !     "
    "audiobuffersplit output-buffer-duration=1/50 name=splitter !     "
    "audioamplify amplification=2 name=amplifier !     "
    "appsink caps=audio/x-raw,rate=8000,channels=1,format=S16LE name=appsink emit-signals=true     ";

// A microphone's sound server may hand its audio over in blocks as long as the longest latency a
// source has (2 s for a timer-driven sound card, or PulseAudio's sine source, when no client asks
// for less). The capture stream's own buffer (200 ms by default) is all the server keeps for it:
// of every such block all but the last 200 ms were lost. Four seconds hold a whole block while
// the next one comes. Small blocks still come as they are recorded: the stream's fragment
// (latency-time) stays as it was, and stale audio in the larger buffer is never sent (see
// openCaptureNow).
constexpr gint64 kCaptureBufferMicroseconds = 4000000;

void HoldWholeBlocks(GstElement* source)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "buffer-time"))
        g_object_set(source, "buffer-time", kCaptureBufferMicroseconds, nullptr);
}

// A source whose stream the sound server feeds in blocks of more than this (its fragment, which
// is the source's own latency when that is fixed) cannot rest paused: the server keeps for the
// paused stream the blocks it had already handed over, and they would come first when capture
// resumes, up to seconds of what was said before the key. It rests with its stream closed.
constexpr gint64 kLongestPausableFragmentMicroseconds = 100000;

bool HandsOverBlocks(GstElement* source)
{
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(source), "actual-latency-time"))
        return false;
    gint64 fragment = 0;
    g_object_get(source, "actual-latency-time", &fragment, nullptr);
    return fragment > kLongestPausableFragmentMicroseconds;
}

GstElement* Make(const char* factory, const char* name = nullptr)
{
    GstElement* element = gst_element_factory_make(factory, name);
    if (!element)
        throw std::runtime_error(std::string("GStreamer element missing: ") + factory);
    return element;
}

GstFlowReturn txVoiceDataCallback(GstElement* sink, gpointer data)
{
    GstSample* sample = nullptr;
    g_signal_emit_by_name(sink, "pull-sample", &sample);
    if (!sample)
        return GST_FLOW_OK;
    if (GstBuffer* buffer = gst_sample_get_buffer(sample))
        static_cast<CaptureTarget*>(data)->enqueueTXVoiceData(buffer);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// A pipeline that got past NULL ends through READY, where all its streaming threads have ended: at
// NULL the sound server's elements let go of their main loop, and a thread still asking them (a
// caps query after a failed stream start, as with a chosen device that is gone) would lock the
// loop they freed, and the sound library aborts the process. One that never left NULL (no server
// to connect to, or a start that failed there and left its target pending) is not opened again on
// its way down: a capture source whose opening fails keeps its sound loop thread for good, and a
// second opening as it ends would leave a second one.
void EndPipeline(GstElement* pipeline)
{
    GstState state = GST_STATE_NULL;
    GstState pending = GST_STATE_VOID_PENDING;
    const GstStateChangeReturn last = gst_element_get_state(pipeline, &state, &pending, 0);
    const bool changing = pending != GST_STATE_VOID_PENDING && last != GST_STATE_CHANGE_FAILURE;
    if (state != GST_STATE_NULL || changing)
        gst_element_set_state(pipeline, GST_STATE_READY);
    gst_element_set_state(pipeline, GST_STATE_NULL);
}
}  // namespace

// 80 ms of silence whenever an app source runs dry, so the mixers always have input.
void noVoiceDataCallback(GstElement* source, guint, gpointer)
{
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 1280, nullptr);
    gst_buffer_memset(buffer, 0, 0, 1280);
    GstFlowReturn ret;
    g_signal_emit_by_name(source, "push-buffer", buffer, &ret);
    gst_buffer_unref(buffer);
}

GstCaps* VoiceRawCaps()
{
    return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT, 8000, "channels",
                               G_TYPE_INT, 1, "layout", G_TYPE_STRING, "interleaved", nullptr);
}

RadioStack::RadioStack(CaptureTarget* target)
{
    // Playback: fxsource -> rawaudioparse -> mixer -> ampli -> caps -> resample -> convert -> sink.
    m_pipelineRx = gst_pipeline_new("rx");
    m_fxSource = Make("appsrc", "fxsource");
    GstCaps* caps = VoiceRawCaps();
    g_object_set(m_fxSource, "caps", caps, nullptr);
    gst_caps_unref(caps);
    g_signal_connect(m_fxSource, "need-data", G_CALLBACK(noVoiceDataCallback), nullptr);
    GstElement* parse = Make("rawaudioparse");
    g_object_set(parse, "sample-rate", 8000, "num-channels", 1, nullptr);
    gst_util_set_object_arg(G_OBJECT(parse), "pcm-format", "s16le");
    m_mixer = Make("audiomixer", "mixer");
    GstElement* ampli = Make("audioamplify", "ampli");
    g_object_set(ampli, "amplification", 3.0f, nullptr);
    GstElement* filter = Make("capsfilter");
    GstCaps* outCaps = gst_caps_from_string("audio/x-raw,rate=8000,channels=1");
    g_object_set(filter, "caps", outCaps, nullptr);
    gst_caps_unref(outCaps);
    GstElement* resampler = Make("audioresample", "resampler");
    GstElement* convert = Make("audioconvert");
    m_output = Make(AUDIO_SINK, "audio-output");
    gst_bin_add_many(GST_BIN(m_pipelineRx), m_fxSource, parse, m_mixer, ampli, filter, resampler, convert, m_output,
                     nullptr);
    if (!gst_element_link_many(m_fxSource, parse, m_mixer, ampli, filter, resampler, convert, m_output, nullptr))
        throw std::runtime_error("Failed to link the playback pipeline");

    // Capture.
    GError* error = nullptr;
    const std::string launch = std::string("    ") + AUDIO_SRC + kCaptureLaunch;
    m_pipelineTx = gst_parse_launch(launch.c_str(), &error);
    if (error)
    {
        std::string text = error->message;
        g_error_free(error);
        if (m_pipelineTx)
            gst_object_unref(m_pipelineTx);
        m_pipelineTx = nullptr;
        throw std::runtime_error("Failed to build the capture pipeline: " + text);
    }
    m_input = gst_bin_get_by_name(GST_BIN(m_pipelineTx), "input");
    HoldWholeBlocks(m_input);
    m_queue = gst_bin_get_by_name(GST_BIN(m_pipelineTx), "queue");
    GstElement* appsink = gst_bin_get_by_name(GST_BIN(m_pipelineTx), "appsink");
    // Capture reaches PLAYING without a first buffer: the hub may not want one for a long time.
    // A captured buffer is late already when it comes: it goes to the hub at once, not when the
    // pipeline's clock says (which added the source's and the splitter's latency once more).
    g_object_set(appsink, "async", FALSE, "sync", FALSE, nullptr);
    g_signal_connect(appsink, "new-sample", G_CALLBACK(txVoiceDataCallback), target);
    gst_object_unref(appsink);
    // Captured buffers nobody wants end where they enter: the queue's thread, the conversion and
    // the hub's sender stay asleep while the pilot does not transmit. The first buffer of a new
    // capture stream tells that the stream is set up and may rest paused.
    GstPad* queueInput = gst_element_get_static_pad(m_queue, "sink");
    gst_pad_add_probe(
        queueInput, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            auto* self = static_cast<RadioStack*>(data);
            const bool open = self->captureOpen();
            if (!self->m_capturePrimed.exchange(true) && !open)
                self->postToLoop(&RadioStack::applyCapture);
            return open ? self->m_boundary.cut(info) : GST_PAD_PROBE_DROP;
        },
        this, nullptr);
    gst_object_unref(queueInput);

    m_context = g_main_context_new();
    m_loop = g_main_loop_new(m_context, FALSE);
}

RadioStack::~RadioStack()
{
    stop();
    m_radios.clear();
    m_radioMap.clear();
    if (m_input)
        gst_object_unref(m_input);
    if (m_queue)
        gst_object_unref(m_queue);
    if (m_pipelineTx)
        gst_object_unref(m_pipelineTx);
    if (m_pipelineRx)
        gst_object_unref(m_pipelineRx);
    if (m_loop)
        g_main_loop_unref(m_loop);
    if (m_context)
        g_main_context_unref(m_context);
}

gboolean RadioStack::busCall(GstBus*, GstMessage* message, gpointer data)
{
    auto* self = static_cast<RadioStack*>(data);
    switch (GST_MESSAGE_TYPE(message))
    {
    case GST_MESSAGE_EOS: std::printf("End of stream\n"); break;
    case GST_MESSAGE_ERROR:
    {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        self->onPipelineError(GST_OBJECT_NAME(message->src), error->message, debug ? debug : "none");
        g_error_free(error);
        g_free(debug);
        break;
    }
    default: break;
    }
    return TRUE;
}

void RadioStack::onPipelineError(const std::string& element, const std::string& message, const std::string& debug)
{
    std::lock_guard lock(m_deviceMutex);
    if (m_stopped)
        return;
    switch (m_deviceState)
    {
    case DeviceState::Idle: return;  // from a pipeline that was being stopped
    case DeviceState::Lost: return;  // reported when the outage began
    case DeviceState::Trying:
        // The restart did not hold: still the same outage.
        stopPipelines();
        m_deviceState = DeviceState::Lost;
        m_retryDelay = std::min(2 * m_retryDelay, m_retryLongest);
        schedule(m_retryDelay);
        return;
    case DeviceState::Playing:
        sLog->Info("GStreamer error received from element %s: %s", element.c_str(), message.c_str());
        sLog->Debug("GStreamer debugging info: %s", debug.c_str());
        std::fprintf(stderr, "Error: %s\n", message.c_str());
        loseDevices(message);
        return;
    }
}

void RadioStack::setRetryPeriods(std::chrono::milliseconds first, std::chrono::milliseconds longest)
{
    std::lock_guard lock(m_deviceMutex);
    m_retryFirst = std::max(first, std::chrono::milliseconds(1));
    m_retryLongest = std::max(longest, m_retryFirst);
    m_retryDelay = m_retryFirst;
}

bool RadioStack::devicesLost() const
{
    // Without the state lock: a change that waits for the sound server holds it.
    const DeviceState state = m_deviceState;
    return state == DeviceState::Lost || state == DeviceState::Trying;
}

bool RadioStack::startPipelines()
{
    if (!SoundServerReachable())
        return false;
    m_capturePrimed = false;
    m_blockSource = false;
    m_boundary.reset();  // a new stream counts its samples from 0
    if (gst_element_set_state(m_pipelineRx, playbackState()) == GST_STATE_CHANGE_FAILURE ||
        gst_element_set_state(m_pipelineTx, captureState()) == GST_STATE_CHANGE_FAILURE)
    {
        stopPipelines();
        return false;
    }
    m_running = true;
    if (m_wake)
        m_wake();  // the hub's tick sees the start
    return true;
}

void RadioStack::stopPipelines()
{
    cancelRestCheck();
    EndPipeline(m_pipelineRx);
    EndPipeline(m_pipelineTx);
    // Only now: until the pipelines have let go of the sound server, the stack still uses it.
    m_running = false;
}

// Once per outage: the pipelines stop (a dead capture source would report its loss 50 times a
// second) and are tried again later.
void RadioStack::loseDevices(const std::string& reason)
{
    sLog->Warn("Audio devices lost (%s): voice tries them again until they are back", reason.c_str());
    stopPipelines();
    m_deviceState = DeviceState::Lost;
    m_retryDelay = m_retryFirst;
    schedule(m_retryDelay);
}

void RadioStack::schedule(std::chrono::milliseconds delay)
{
    cancelTimer();
    m_timer = g_timeout_source_new(static_cast<guint>(delay.count()));
    g_source_set_callback(m_timer, onTimer, this, nullptr);
    g_source_attach(m_timer, m_context);
}

void RadioStack::cancelTimer()
{
    DestroySource(m_timer);
}

gboolean RadioStack::onTimer(gpointer data)
{
    static_cast<RadioStack*>(data)->retryOrConfirm();
    return G_SOURCE_REMOVE;
}

void RadioStack::retryOrConfirm()
{
    std::lock_guard lock(m_deviceMutex);
    // A timer cancelled while this callback waited for the lock has nothing more to do.
    if (!m_timer || m_timer != g_main_current_source())
        return;
    // The source ends when this callback returns; only our reference is left to drop.
    g_source_unref(m_timer);
    m_timer = nullptr;
    if (m_stopped)
        return;
    if (m_deviceState == DeviceState::Lost)
    {
        if (startPipelines())
        {
            m_deviceState = DeviceState::Trying;
            schedule(m_retryFirst);
        }
        else
        {
            m_retryDelay = std::min(2 * m_retryDelay, m_retryLongest);
            schedule(m_retryDelay);
        }
    }
    else if (m_deviceState == DeviceState::Trying)
    {
        m_deviceState = DeviceState::Playing;
        m_retryDelay = m_retryFirst;
        sLog->Info("Audio devices are back: voice plays and captures again");
    }
}

void RadioStack::run()
{
    std::unique_lock lock(m_deviceMutex);
    if (m_stopped)
        return;
    g_main_context_push_thread_default(m_context);
    std::vector<GSource*> watches;
    for (GstElement* pipeline : {m_pipelineRx, m_pipelineTx})
    {
        GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
        GSource* source = gst_bus_create_watch(bus);
        g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(busCall)), this,
                              nullptr);
        g_source_attach(source, m_context);
        watches.push_back(source);
        gst_object_unref(bus);
    }
    lock.unlock();
    g_main_loop_run(m_loop);
    for (GSource* source : watches)
    {
        g_source_destroy(source);
        g_source_unref(source);
    }
    g_main_context_pop_thread_default(m_context);
}

void RadioStack::setActive(bool on)
{
    if (m_active.exchange(on) == on)
        return;
    // Device state changes belong to the loop thread: the caller (voice's tick) never waits for a
    // sound server, and a change is ordered with the device recovery's timers.
    GSource* change = g_idle_source_new();
    g_source_set_callback(
        change,
        [](gpointer data) -> gboolean {
            static_cast<RadioStack*>(data)->applyActive();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(change, m_context);
    g_source_unref(change);
}

void RadioStack::applyActive()
{
    std::lock_guard lock(m_deviceMutex);
    if (m_stopped)
        return;
    const bool on = m_active;
    if (on && m_deviceState == DeviceState::Idle)
    {
        if (startPipelines())
            m_deviceState = DeviceState::Playing;
        else
            loseDevices("no sound server");
    }
    else if (!on && m_deviceState != DeviceState::Idle)
    {
        // Going idle ends any outage: a later start tries the devices afresh.
        cancelTimer();
        stopPipelines();
        m_deviceState = DeviceState::Idle;
        m_retryDelay = m_retryFirst;
    }
}

void RadioStack::postToLoop(void (RadioStack::*change)())
{
    struct Call
    {
        RadioStack* stack;
        void (RadioStack::*change)();
    };
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            auto* call = static_cast<Call*>(data);
            (call->stack->*call->change)();
            return G_SOURCE_REMOVE;
        },
        new Call{this, change}, [](gpointer data) { delete static_cast<Call*>(data); });
    g_source_attach(source, m_context);
    g_source_unref(source);
}

void RadioStack::setAudible(bool on)
{
    if (m_audible.exchange(on) == on)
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
    if (m_captureOpen.exchange(open, std::memory_order_relaxed) == open)
        return;
    postToLoop(&RadioStack::applyCapture);
}

void RadioStack::openCaptureNow()
{
    if (captureOpen())
        return;
    markKeyDown();
    if (m_captureOpen.exchange(true, std::memory_order_relaxed))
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
    if (m_deviceState == DeviceState::Playing || m_deviceState == DeviceState::Trying)
    {
        if (!m_captureOpen && m_capturePrimed)
            m_blockSource = HandsOverBlocks(m_input);  // while its stream is there to tell
        const GstState state = captureState();
        gst_element_set_state(m_pipelineTx, state);
        if (state == GST_STATE_PAUSED)
            scheduleRestCheck();
        else
            cancelRestCheck();
    }
}

// Paused streams report nothing when their sound server goes away: without a check the loss would
// show only when the pilot next talks, and the recovery would cost the transmission's first
// seconds. Once a second the paused capture asks the server for its stream's device (one short
// question and answer); a server that is gone fails the question.
void RadioStack::scheduleRestCheck()
{
    if (m_restCheck)
        return;
    m_restCheck = g_timeout_source_new_seconds(1);
    g_source_set_callback(m_restCheck, onRestCheck, this, nullptr);
    g_source_attach(m_restCheck, m_context);
}

void RadioStack::cancelRestCheck()
{
    DestroySource(m_restCheck);
}

gboolean RadioStack::onRestCheck(gpointer data)
{
    auto* self = static_cast<RadioStack*>(data);
    GstElement* input = nullptr;
    {
        std::lock_guard lock(self->m_deviceMutex);
        if (!self->m_restCheck || self->m_restCheck != g_main_current_source())
            return G_SOURCE_REMOVE;
        // Only a stream that delivered and rests: a stream still being set up has no device yet.
        if (!self->m_capturePrimed || self->captureState() != GST_STATE_PAUSED)
            return G_SOURCE_CONTINUE;
        input = GST_ELEMENT(gst_object_ref(self->m_input));
    }
    // Without the state lock: a server that stops answering holds the question, and nobody else
    // must wait for it.
    gchar* device = nullptr;
    g_object_get(input, "current-device", &device, nullptr);
    const bool there = device && *device;
    g_free(device);
    gst_object_unref(input);
    std::lock_guard lock(self->m_deviceMutex);
    if (there || self->m_stopped || self->m_restCheck != g_main_current_source())
        return G_SOURCE_CONTINUE;
    // The source ends when this callback returns; only our reference is left to drop.
    g_source_unref(self->m_restCheck);
    self->m_restCheck = nullptr;
    if (self->m_deviceState == DeviceState::Playing)
        self->loseDevices("sound server gone");
    return G_SOURCE_REMOVE;
}

bool RadioStack::resting() const { return !m_audible && !m_wasTransmitting && m_running == m_wasRunning; }

void RadioStack::applyAudible()
{
    std::lock_guard lock(m_deviceMutex);
    // Stopped, idle or between tries, the pipelines are not there to change; a start takes
    // playbackState() as it is then.
    if (m_stopped || !m_running)
        return;
    if (m_deviceState == DeviceState::Playing || m_deviceState == DeviceState::Trying)
        gst_element_set_state(m_pipelineRx, playbackState());
}

void RadioStack::stop()
{
    // Under the state lock: a stop never overtakes the start of run.
    std::lock_guard lock(m_deviceMutex);
    if (m_stopped.exchange(true))
        return;
    cancelTimer();
    stopPipelines();
    // Quit from inside the loop, so a quit that comes before the loop runs is not lost.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        m_loop, nullptr);
    g_source_attach(quit, m_context);
    g_source_unref(quit);
}

void RadioStack::registerRadio(uint16_t id, std::shared_ptr<Radio> radio)
{
    m_radios.push_back(radio);
    m_radioMap[id] = std::move(radio);
}

std::shared_ptr<Radio> RadioStack::getRadio(size_t index) const
{
    return index < m_radios.size() ? m_radios[index] : nullptr;
}

std::shared_ptr<Radio> RadioStack::radioById(uint16_t id) const
{
    auto found = m_radioMap.find(id);
    return found == m_radioMap.end() ? nullptr : found->second;
}

void RadioStack::enqueueRX(uint16_t id, GstBuffer* buffer, const std::string& station, uint64_t key, double level,
                           double ppm, bool end)
{
    if (auto radio = radioById(id))
    {
        // Playback wakes with the first buffer, which waits in its radio's source meanwhile.
        m_lastSound = std::chrono::steady_clock::now();
        setAudible(true);
        radio->enqueueRX(buffer, station, key, level, ppm, end);
    }
}

void RadioStack::tick(bool transmitting, uint16_t txRadio)
{
    const auto now = std::chrono::steady_clock::now();
    // The sound server loses what a new playback stream is given in its first second or two when
    // the stream starts paused: from each start, playback plays on for that long before it rests.
    const bool running = m_running;
    if (running && !m_wasRunning)
    {
        m_lastSound = now + kStartPlay;
        setAudible(true);
    }
    m_wasRunning = running;
    // Paused playback has no station in any radio (a received buffer wakes it first) and no
    // click to come: its radios have nothing to set. Their volumes catch up at the next sound.
    if (!m_audible && !transmitting && !m_wasTransmitting)
        return;
    bool sound = false;
    for (size_t i = 0; i < m_radios.size(); ++i)
    {
        // A radio that held a station this tick may free it and click: that counts as sound too.
        sound = sound || m_radios[i]->isReceiving();
        m_radios[i]->tick(transmitting && i == txRadio);
    }
    if (!transmitting && m_wasTransmitting && m_effects)
    {
        sound = true;
        setAudible(true);
        playMicClip(true, m_fxSource);
        ++m_txClipsPlayed;
    }
    m_wasTransmitting = transmitting;
    if (sound)
        m_lastSound = now;
    else if (now - m_lastSound >= m_quietHold)
        setAudible(false);
}

void RadioStack::setEffects(bool on)
{
    for (auto& radio : m_radios)
        radio->setEffects(on);
    m_effects = on;
}

std::vector<bool> RadioStack::isReceiving() const
{
    std::vector<bool> result;
    for (const auto& radio : m_radios)
        result.push_back(radio->isReceiving());
    return result;
}

std::map<uint8_t, std::vector<std::string>> RadioStack::emittingStations() const
{
    std::map<uint8_t, std::vector<std::string>> result;
    for (size_t i = 0; i < m_radios.size(); ++i)
        result[static_cast<uint8_t>(i + 1)] = m_radios[i]->emittingStations();
    return result;
}

std::vector<uint16_t> RadioStack::activeTransceivers() const
{
    std::vector<uint16_t> ids;
    for (const auto& [id, radio] : m_radioMap)
        if (radio->receive())
            ids.push_back(id);
    return ids;
}

AudioDevice RadioStack::inputDevice() const
{
    std::lock_guard lock(m_chosenMutex);
    return m_inputDevice;
}

AudioDevice RadioStack::outputDevice() const
{
    std::lock_guard lock(m_chosenMutex);
    return m_outputDevice;
}

void RadioStack::setInputDevice(const AudioDevice& device)
{
    if (!device.input)
    {
        sLog->Error("invalid input device");
        return;
    }
    {
        std::lock_guard chosen(m_chosenMutex);
        m_inputDevice = device;
    }
    // A change that waits for the sound server holds the state lock, for good when the sound
    // library hangs: the caller (the interface link's thread, which the plugin's stop joins) then
    // leaves the switch to the loop thread, after that change.
    std::unique_lock lock(m_deviceMutex, std::try_to_lock);
    if (lock.owns_lock())
        applyInputDevice();
    else
        postToLoop(&RadioStack::switchInputDevice);
}

void RadioStack::setOutputDevice(const AudioDevice& device)
{
    if (!device.output)
    {
        sLog->Error("invalid output device");
        return;
    }
    {
        std::lock_guard chosen(m_chosenMutex);
        m_outputDevice = device;
    }
    std::unique_lock lock(m_deviceMutex, std::try_to_lock);  // as for the input
    if (lock.owns_lock())
        applyOutputDevice();
    else
        postToLoop(&RadioStack::switchOutputDevice);
}

void RadioStack::switchInputDevice()
{
    std::lock_guard lock(m_deviceMutex);
    if (!m_stopped)
        applyInputDevice();
}

void RadioStack::switchOutputDevice()
{
    std::lock_guard lock(m_deviceMutex);
    if (!m_stopped)
        applyOutputDevice();
}

void RadioStack::applyInputDevice()
{
    const AudioDevice device = inputDevice();
    if (m_running)
    {
        cancelRestCheck();
        EndPipeline(m_pipelineTx);
        m_capturePrimed = false;  // a new stream from the new device
        m_blockSource = false;
        m_boundary.reset();
        GstElementFactory* factory = gst_element_get_factory(m_input);
        GstElement* replacement = gst_element_factory_create(factory, "input");
        gst_bin_remove(GST_BIN(m_pipelineTx), m_input);
        {
            std::lock_guard input(m_inputMutex);
            gst_object_unref(m_input);
            m_input = replacement;
            gst_object_ref(m_input);  // the stack keeps its own reference besides the bin's
        }
        HoldWholeBlocks(m_input);
        setGstElementDevice(m_input, device);
        gst_bin_add(GST_BIN(m_pipelineTx), m_input);
        gst_element_link(m_input, m_queue);
        gst_element_set_state(m_pipelineTx, captureState());
    }
    else
        setGstElementDevice(m_input, device);
}

void RadioStack::applyOutputDevice()
{
    const AudioDevice device = outputDevice();
    if (m_running)
    {
        EndPipeline(m_pipelineRx);
        setGstElementDevice(m_output, device);
        gst_element_set_state(m_pipelineRx, playbackState());
    }
    else
        setGstElementDevice(m_output, device);
}

void RadioStack::setGstElementDevice(GstElement* element, const AudioDevice& device)
{
    if (device.id.empty())
        return;
    GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "device");
    if (!property)
        return;
    if (G_PARAM_SPEC_VALUE_TYPE(property) == G_TYPE_STRING)
    {
        g_object_set(element, "device", device.id.c_str(), nullptr);
        return;
    }
    // An element whose device is a number: the id's leading decimal number, when it has one.
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(device.id.c_str(), &end, 10);
    if (end == device.id.c_str() || errno != 0 || value < G_MININT || value > G_MAXINT)
        return;
    if (G_PARAM_SPEC_VALUE_TYPE(property) == G_TYPE_INT)
        g_object_set(element, "device", static_cast<gint>(value), nullptr);
}

void RadioStack::playMicClip(bool tx, GstElement* element)
{
    unsigned index = 0;
    if (!tx)
        index = 1 + static_cast<unsigned>((Random()() - 1) % 5);
    const auto& clip = MicClips::Clip(index);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, clip.size(), nullptr);
    gst_buffer_fill(buffer, 0, clip.data(), clip.size());
    GstFlowReturn ret;
    g_signal_emit_by_name(element, "push-buffer", buffer, &ret);
    gst_buffer_unref(buffer);
}

void RadioStack::addElementToPipelineRx(GstElement* element) const { gst_bin_add(GST_BIN(m_pipelineRx), element); }

void RadioStack::linkElementToMixer(GstElement* element) const { gst_element_link(element, m_mixer); }
