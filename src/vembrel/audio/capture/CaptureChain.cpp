#include "vembrel/audio/capture/CaptureChain.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "common/LogUtility.h"
#include "vembrel/audio/RadioStackPipelines.h"

using namespace RadioStackPipelines;

namespace
{
// How soon a new stream that could not yet tell its source is asked again.
constexpr std::chrono::milliseconds kLookAgainAfter{20};

// The capture pipeline after its source element.
constexpr const char* kCaptureLaunch =
    " name=input ! queue name=queue ! audioconvert name=converter ! audioresample !     "
    "audiobuffersplit output-buffer-duration=1/50 strict-buffer-size=true name=splitter !     "
    "audioamplify amplification=2 name=amplifier !     "
    "appsink caps=audio/x-raw,rate=8000,channels=1,format=S16LE name=appsink emit-signals=true     ";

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
    duration = std::chrono::nanoseconds(buffer && GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer)
                                                                                       : GstClockTime{0});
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

CaptureChain::CaptureChain(CaptureTarget* target, Stack& stack) : m_stack(stack)
{
    GError* error = nullptr;
    const std::string launch = std::string("    ") + AUDIO_SRC + kCaptureLaunch;
    m_pipeline = gst_parse_launch(launch.c_str(), &error);
    if (error)
    {
        std::string text = error->message;
        g_error_free(error);
        if (m_pipeline)
            gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        throw std::runtime_error("Failed to build the capture pipeline: " + text);
    }
    m_input = gst_bin_get_by_name(GST_BIN(m_pipeline), "input");
    HoldWholeBlocks(m_input);
    m_queue = gst_bin_get_by_name(GST_BIN(m_pipeline), "queue");
    GstElement* appsink = gst_bin_get_by_name(GST_BIN(m_pipeline), "appsink");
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
            auto* self = static_cast<CaptureChain*>(data);
            const bool open = self->open();
            if (ReadyToRest(self->m_rest, info, open) || (!open && self->lookAgainAtPause()))
                self->m_stack.applyOnLoop();
            if (!open)
            {
                self->m_boundary.dropped();
                return GST_PAD_PROBE_DROP;
            }
            const GstPadProbeReturn verdict = self->m_boundary.cut(info);
            if (verdict != GST_PAD_PROBE_DROP)
                SilenceKeyWindow(self->m_rest, info);
            return verdict;
        },
        this, nullptr);
    gst_object_unref(queueInput);
}

CaptureChain::~CaptureChain()
{
    if (m_input)
        gst_object_unref(m_input);
    if (m_queue)
        gst_object_unref(m_queue);
    if (m_pipeline)
        gst_object_unref(m_pipeline);
}

bool CaptureChain::setOpen(bool open)
{
    if (m_rest.open() == open)
        return false;
    if (open)
        markKeyDown();
    return m_rest.setOpen(open);
}

void CaptureChain::markKeyDown()
{
    std::lock_guard lock(m_inputMutex);
    m_boundary.markDown(m_input);
}

void CaptureChain::markKeyUp()
{
    std::lock_guard lock(m_inputMutex);
    m_boundary.markUp(m_input);
}

bool CaptureChain::lookAgainAtPause()
{
    // About ten times a second at a microphone's pace.
    return m_pauseDeferred && m_buffersSinceDeferred.fetch_add(1) % 10 == 9;
}

void CaptureChain::newStream(const std::string& movedTo)
{
    m_pauseDeferred = false;
    m_rest.newStream();
    m_sourceWatch.newStream(movedTo);
    m_boundary.reset();  // a new stream counts its samples from 0
}

bool CaptureChain::start() { return gst_element_set_state(m_pipeline, state()) != GST_STATE_CHANGE_FAILURE; }

void CaptureChain::watchWhileClosed()
{
    if (!m_rest.open() || m_sourceWatch.source().empty())
        scheduleRestCheck();
}

void CaptureChain::leaveRest()
{
    cancelRestCheck();
    unmute();
}

void CaptureChain::end() { EndPipeline(m_pipeline); }

void CaptureChain::apply()
{
    if (m_rest.resting())
        m_rest.setBlockSource(HandsOverBlocks(m_input));  // while its stream is there to tell
    if (m_rest.wantsDrain())
    {
        m_muted = MuteStream(m_input, true);
        if (m_muted)
            m_rest.drainStarted();
        else
            m_rest.drainFailed();
    }
    GstState wanted = state();
    GstState current = GST_STATE_VOID_PENDING;
    gst_element_get_state(m_pipeline, &current, nullptr, 0);
    if (wanted == GST_STATE_PLAYING && current == GST_STATE_PAUSED && m_rest.open())
    {
        // The key resumes a resting stream. A monitor or a source built on one keeps the last
        // moments it handed over to a stopped stream in the server and hands them out first
        // when it plays again: they go out silent, and the stream is heard from the key's
        // window on (see CaptureRest).
        m_rest.keyWindowStarted(CaptureRest::Clock::now());
    }
    else if (wanted == GST_STATE_READY)
    {
        // A stream about to close is unmuted first, even one we did not mute: a server that
        // remembers each program's mute would start the next one muted.
        MuteStream(m_input, false);
        m_muted = false;
    }
    else if (wanted == GST_STATE_PLAYING && !m_rest.draining())
        unmute();  // the key came during a drain: the microphone is heard from now on
    // A stream the sound server is behind with plays on (muted, dropped) until it has caught up:
    // its buffers look at it again (see CaptureBoundary::readyToPause).
    m_pauseDeferred = false;
    if (wanted == GST_STATE_PAUSED && current == GST_STATE_PLAYING)
    {
        std::lock_guard input(m_inputMutex);
        if (!m_boundary.readyToPause(m_input))
        {
            wanted = GST_STATE_PLAYING;
            m_pauseDeferred = true;
        }
    }
    gst_element_set_state(m_pipeline, wanted);
    // Paused (and so stopped at the server) before it is heard again: what the stream keeps
    // for its resume stays the drained silence.
    if (wanted == GST_STATE_PAUSED)
        unmute();
    if (!m_rest.open() && wanted != GST_STATE_READY)
        scheduleRestCheck();
    else if (m_rest.open() && m_sourceWatch.source().empty())
        scheduleRestCheck();  // a new stream's source is learnt whatever capture does
    else
        cancelRestCheck();
}

void CaptureChain::unmute()
{
    if (m_muted)
        MuteStream(m_input, false);
    m_muted = false;
}

void CaptureChain::useDevice(bool running)
{
    if (running)
        remakeStream({});
    else
        SetElementDevice(m_input, m_stack.inputDevice());
}

void CaptureChain::remakeStream(const std::string& movedTo)
{
    leaveRest();
    end();
    newStream(movedTo);
    GstElementFactory* factory = gst_element_get_factory(m_input);
    GstElement* replacement = gst_element_factory_create(factory, "input");
    gst_bin_remove(GST_BIN(m_pipeline), m_input);
    {
        std::lock_guard input(m_inputMutex);
        gst_object_unref(m_input);
        m_input = replacement;
        gst_object_ref(m_input);  // the chain keeps its own reference besides the bin's
    }
    HoldWholeBlocks(m_input);
    // A stream that follows the server's default source goes on following it; one made on a chosen
    // microphone that the server moved (the pilot moved it in the sound settings) stays where it went.
    AudioDevice device = m_stack.inputDevice();
    if (!device.id.empty() && !movedTo.empty())
        device.id = movedTo;
    SetElementDevice(m_input, device);
    gst_bin_add(GST_BIN(m_pipeline), m_input);
    gst_element_link(m_input, m_queue);
    gst_element_set_state(m_pipeline, state());
    watchWhileClosed();
    ++m_streamsRemade;
}

// A stream does not tell that the server moved it to another source: it would keep what it was
// made with (see CaptureSourceWatch). While nobody transmits, capture asks the server for its
// stream's source once as the stream rests and again whenever the server reports a change of the
// stream (see SoundServerEvents): nothing is asked while nothing changes. A new stream that follows
// the default source is asked from its start until it tells, whatever capture does: the first
// answer names the source it is on, and a move before it would go unseen (the stream kept the
// blocks of a source it was made on, and its holds started up to a block early). A lost server is
// the events' to report.
void CaptureChain::scheduleRestCheck(std::chrono::milliseconds after)
{
    if (m_restCheck)
        return;
    m_restCheck = after.count() > 0 ? g_timeout_source_new(static_cast<guint>(after.count())) : g_idle_source_new();
    g_source_set_callback(m_restCheck, onRestCheck, this, nullptr);
    g_source_attach(m_restCheck, m_stack.loop());
}

void CaptureChain::cancelRestCheck() { DestroySource(m_restCheck); }

void CaptureChain::sourceOutputChanged(uint32_t index)
{
    // Only a closed stream that is there: an open one is looked at when it rests again.
    if (m_rest.open() || m_rest.hold() == CaptureRest::Hold::Close ||
        !g_object_class_find_property(G_OBJECT_GET_CLASS(m_input), "source-output-index"))
        return;
    guint own = G_MAXUINT;
    g_object_get(m_input, "source-output-index", &own, nullptr);  // known to the element: no question
    if (own == index)
        scheduleRestCheck();
}

gboolean CaptureChain::onRestCheck(gpointer data)
{
    auto* self = static_cast<CaptureChain*>(data);
    GstElement* input = nullptr;
    {
        std::lock_guard lock(self->m_stack.deviceMutex());
        if (!self->m_restCheck || self->m_restCheck != g_main_current_source())
            return G_SOURCE_REMOVE;
        // One look: a change reported while the question is out asks again.
        g_source_unref(self->m_restCheck);
        self->m_restCheck = nullptr;
        const bool learning = self->m_sourceWatch.source().empty();
        if ((self->m_rest.open() && !learning) || self->m_rest.hold() == CaptureRest::Hold::Close)
            return G_SOURCE_REMOVE;
        input = GST_ELEMENT(gst_object_ref(self->m_input));
    }
    // Without the device lock: a server that stops answering holds the question, and nobody else
    // must wait for it.
    gchar* device = nullptr;
    g_object_get(input, "current-device", &device, nullptr);
    const std::string source = device ? device : "";
    g_free(device);
    std::lock_guard lock(self->m_stack.deviceMutex());
    // The stream was made again while the question was out: its answer is old.
    const bool current = input == self->m_input;
    gst_object_unref(input);
    if (self->m_stack.stopped() || !current)
        return G_SOURCE_REMOVE;
    if (source.empty())
    {
        // Not yet at the server: asked again shortly, until it tells.
        if (self->m_sourceWatch.source().empty() && self->m_rest.hold() != CaptureRest::Hold::Close)
            self->scheduleRestCheck(kLookAgainAfter);
        return G_SOURCE_REMOVE;
    }
    const std::string before = self->m_sourceWatch.source();
    // An open stream that moved is made again once it rests (its next look), not in a hold.
    if (self->m_sourceWatch.look(source) == CaptureSourceWatch::Verdict::Moved && !self->m_rest.open())
    {
        sLog->Info("The sound server moved the microphone's stream from %s to %s: capture starts anew there",
                   before.c_str(), source.c_str());
        self->remakeStream(source);
    }
    return G_SOURCE_REMOVE;
}
