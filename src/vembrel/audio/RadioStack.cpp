#include "vembrel/audio/RadioStack.h"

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
}  // namespace

RadioStack::RadioStack(CaptureTarget* target) : m_capture(target, m_captureStack)
{
    m_context = g_main_context_new();
    m_loop = g_main_loop_new(m_context, FALSE);
    m_events = std::make_unique<SoundServerEvents>(m_context, m_serverEvents);
}

RadioStack::~RadioStack()
{
    stop();
    m_events.reset();
    m_radios.clear();
    m_radioMap.clear();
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
    for (GstElement* pipeline : {m_playback.pipeline(), m_capture.pipeline()})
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
    m_events->disconnect();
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
        followPlayback(m_playback.rest().wake(std::chrono::steady_clock::now()));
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
        followPlayback(m_playback.rest().started(now));
    m_wasRunning = running;
    // Paused playback has no station in any radio (a received buffer wakes it first) and no
    // click to come: its radios have nothing to set. Their volumes catch up at the next sound.
    if (!m_playback.rest().audible() && !transmitting && !m_wasTransmitting)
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
        followPlayback(m_playback.rest().wake(now));
        playMicClip(true, m_playback.effectsSource());
        ++m_txClipsPlayed;
    }
    m_wasTransmitting = transmitting;
    if (sound)
        m_playback.rest().heard(now);
    else
        followPlayback(m_playback.rest().quiet(now));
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

void RadioStack::addElementToPipelineRx(GstElement* element) const { m_playback.addElement(element); }

void RadioStack::linkElementToMixer(GstElement* element) const { m_playback.linkToMixer(element); }

void RadioStack::setGstElementDevice(GstElement* element, const AudioDevice& device)
{
    SetElementDevice(element, device);
}

// At rest, playback pauses once quiet and plays with the next sound, and capture rests while
// nobody transmits and opens with the push-to-talk key (see the two chains).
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
    if (m_capture.setOpen(open))
        postToLoop(&RadioStack::applyCapture);
}

void RadioStack::openCaptureNow(bool pressed)
{
    if (m_capture.setOpen(true))
        applyCapture();
    else if (pressed)
        m_capture.markKeyDown();  // still open for the end of the last transmission
}

void RadioStack::markCaptureKeyUp() { m_capture.markKeyUp(); }

void RadioStack::applyCapture()
{
    std::lock_guard lock(m_deviceMutex);
    if (pipelinesUp())
        m_capture.apply();
}

bool RadioStack::resting() const
{
    return !m_playback.rest().audible() && !m_wasTransmitting && m_running == m_wasRunning;
}

void RadioStack::applyAudible()
{
    std::lock_guard lock(m_deviceMutex);
    // Stopped, idle or between tries, the pipelines are not there to change; a start takes the
    // state its rest asks for then.
    if (pipelinesUp())
        m_playback.apply();
}
