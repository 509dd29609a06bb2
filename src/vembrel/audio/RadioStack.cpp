#include "vembrel/audio/RadioStack.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <gst/app/gstappsrc.h>

#include "common/LogUtility.h"
#include "vembrel/audio/MicClips.h"
#include "vembrel/audio/Radio.h"
#include "vembrel/audio/RadioStackPipelines.h"

using namespace RadioStackPipelines;

namespace
{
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
    "audiobuffersplit output-buffer-duration=1/50 strict-buffer-size=true name=splitter !     "
    "audioamplify amplification=2 name=amplifier !     "
    "appsink caps=audio/x-raw,rate=8000,channels=1,format=S16LE name=appsink emit-signals=true     ";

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

// The buffer a capture probe sees (none for a list), and the audio it holds.
GstBuffer* ProbedBuffer(GstPadProbeInfo* info, std::chrono::nanoseconds& duration)
{
    GstBuffer* buffer =
        (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) ? GST_PAD_PROBE_INFO_BUFFER(info) : nullptr;
    duration = std::chrono::nanoseconds(
        buffer && GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : GstClockTime{0});
    return buffer;
}

// A captured buffer came: whether the closed stream has just read the sound server's backlog (a
// new stream) or drained (one about to rest), so that its rest is applied.
bool ReadyToRest(CaptureRest& rest, GstPadProbeInfo* info, bool open)
{
    std::chrono::nanoseconds duration{0};
    GstBuffer* buffer = ProbedBuffer(info, duration);
    if (!rest.primed())
        return rest.arrived(CaptureRest::Clock::now(), duration) && !open;
    // Only a draining stream looks at its samples.
    return !open && buffer && rest.draining() && rest.drained(duration, Silent(buffer));
}

// A captured buffer that goes out within the key's window goes out silent: a resumed stream's
// first moments can be what the sound server kept from before the stream rested. Silenced where it
// enters, not muted at the server, so that the window ends with its own audio however late a
// message to the server would be answered on a busy machine.
void SilenceKeyWindow(CaptureRest& rest, GstPadProbeInfo* info)
{
    std::chrono::nanoseconds duration{0};
    GstBuffer* buffer = ProbedBuffer(info, duration);
    if (!buffer || !rest.inKeyWindow())
        return;
    buffer = gst_buffer_make_writable(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_WRITE))
    {
        // Zero bytes are silence in every signed integer and float format a sound server hands over.
        std::memset(map.data, 0, map.size);
        gst_buffer_unmap(buffer, &map);
    }
    rest.keyWindowHeard(CaptureRest::Clock::now(), duration);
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
    // the hub's sender stay asleep while the pilot does not transmit. A new capture stream may
    // rest once it has read the sound server's backlog (see CaptureSettling), and rests paused
    // once muted silence has drained it (see CaptureRest).
    GstPad* queueInput = gst_element_get_static_pad(m_queue, "sink");
    gst_pad_add_probe(
        queueInput, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            auto* self = static_cast<RadioStack*>(data);
            const bool open = self->captureOpen();
            if (ReadyToRest(self->m_captureRest, info, open))
                self->postToLoop(&RadioStack::applyCapture);
            if (!open)
            {
                self->m_boundary.dropped();
                return GST_PAD_PROBE_DROP;
            }
            const GstPadProbeReturn verdict = self->m_boundary.cut(info);
            if (verdict != GST_PAD_PROBE_DROP)
                SilenceKeyWindow(self->m_captureRest, info);
            return verdict;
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
        followPlayback(m_playbackRest.wake(std::chrono::steady_clock::now()));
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
        followPlayback(m_playbackRest.started(now));
    m_wasRunning = running;
    // Paused playback has no station in any radio (a received buffer wakes it first) and no
    // click to come: its radios have nothing to set. Their volumes catch up at the next sound.
    if (!m_playbackRest.audible() && !transmitting && !m_wasTransmitting)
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
        followPlayback(m_playbackRest.wake(now));
        playMicClip(true, m_fxSource);
        ++m_txClipsPlayed;
    }
    m_wasTransmitting = transmitting;
    if (sound)
        m_playbackRest.heard(now);
    else
        followPlayback(m_playbackRest.quiet(now));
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
