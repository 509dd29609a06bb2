#include "vembrel/audio/RadioStack.h"

#include <cstdio>

#include "common/LogUtility.h"
#include "vembrel/audio/RadioStackPipelines.h"
#include "vembrel/audio/SoundServerProbe.h"

using namespace RadioStackPipelines;

namespace
{
void LogMissing(bool output, const std::string& id)
{
    if (output)
        sLog->Warn("Audio output \"%s\" is missing: voice plays on the sound server's default output until it is "
                   "back",
                   id.c_str());
    else
        sLog->Warn("Audio input \"%s\" is missing: voice captures from the sound server's default input until it "
                   "is back",
                   id.c_str());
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

void RadioStack::setGstElementDevice(GstElement* element, const AudioDevice& device)
{
    SetElementDevice(element, device);
}

// At rest, playback pauses once quiet and plays with the next sound, and capture rests while
// nobody transmits and opens with the push-to-talk key (see the two chains).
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

void RadioStack::applyAudible()
{
    std::lock_guard lock(m_deviceMutex);
    // Stopped, idle or between tries, the pipelines are not there to change; a start takes the
    // state its rest asks for then.
    if (pipelinesUp())
        m_playback.apply();
}

// The devices: choosing the microphone and the speaker, starting and stopping the two chains as
// voice becomes active or idle, and the hands of the device recovery (DeviceRecovery decides; the
// stack stops, starts and runs its timer on the loop thread).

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
    if (m_recovery.state() == DeviceRecovery::State::Playing)
    {
        sLog->Info("GStreamer error received from element %s: %s", element.c_str(), message.c_str());
        sLog->Debug("GStreamer debugging info: %s", debug.c_str());
        std::fprintf(stderr, "Error: %s\n", message.c_str());
    }
    m_recovery.pipelineFailed(message);
}

void RadioStack::setRetryPeriods(std::chrono::milliseconds first, std::chrono::milliseconds longest)
{
    std::lock_guard lock(m_deviceMutex);
    m_recovery.setRetryPeriods(first, longest);
}

bool RadioStack::devicesLost() const
{
    return m_recovery.lost();  // without the state lock: a change that waits for the sound server holds it
}

bool RadioStack::startPipelines()
{
    const SoundServerDevices server = AskSoundServer();
    if (!server.reachable)
        return false;
    followChosenDevices(server);
    m_capture.newStream();
    if (!m_playback.start() || !m_capture.start())
    {
        stopPipelines();
        return false;
    }
    m_running = true;
    m_events->connect();
    m_capture.watchWhileClosed();
    if (m_wake)
        m_wake();  // the hub's tick sees the start
    return true;
}

void RadioStack::stopPipelines()
{
    m_capture.leaveRest();
    m_playback.end();
    m_capture.end();
    // Only now: until the pipelines have let go of the sound server, the stack still uses it.
    m_running = false;
}

void RadioStack::schedule(std::chrono::milliseconds delay)
{
    cancelTimer();
    m_timer = g_timeout_source_new(static_cast<guint>(delay.count()));
    g_source_set_callback(m_timer, onTimer, this, nullptr);
    g_source_attach(m_timer, m_context);
}

void RadioStack::cancelTimer() { DestroySource(m_timer); }

gboolean RadioStack::onTimer(gpointer data)
{
    static_cast<RadioStack*>(data)->onRecoveryTimer();
    return G_SOURCE_REMOVE;
}

void RadioStack::onRecoveryTimer()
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
    m_recovery.timerFired();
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
    m_recovery.setActive(m_active);
    if (!m_active)
        m_events->disconnect();  // idle, the stack holds nothing of the sound server
}

void RadioStack::followChosenDevices(const SoundServerDevices& server)
{
    const AudioDevice output = outputDevice();
    const bool outputMissing = !output.id.empty() && !server.hasSink(output.id);
    if (outputMissing != m_outputMissing)
    {
        if (outputMissing)
            LogMissing(true, output.id);
        else
            sLog->Info("Audio output \"%s\" is back: voice plays on it again", output.id.c_str());
        m_outputMissing = outputMissing;
    }
    // Named again at every start: the output element keeps the sink the server last moved its
    // stream to (the default's, followed onto a headset that may be gone now).
    m_playback.useDevice(outputMissing ? AudioDevice{} : output, false);
    const AudioDevice input = inputDevice();
    const bool inputMissing = !input.id.empty() && !server.hasSource(input.id);
    if (inputMissing != m_inputMissing)
    {
        if (inputMissing)
            LogMissing(false, input.id);
        else
            sLog->Info("Audio input \"%s\" is back: voice captures from it again", input.id.c_str());
        m_inputMissing = inputMissing;
        m_capture.useDevice(false);  // the stopped chain's source takes the device in use
    }
}

void RadioStack::onSourceOutputChanged(uint32_t index)
{
    std::lock_guard lock(m_deviceMutex);
    if (pipelinesUp())
        m_capture.sourceOutputChanged(index);
}

void RadioStack::onDeviceAppeared(bool sink, const std::string& name)
{
    std::lock_guard lock(m_deviceMutex);
    if (m_stopped)
        return;
    if (sink && m_outputMissing && name == outputDevice().id)
    {
        sLog->Info("Audio output \"%s\" is back: voice plays on it again", name.c_str());
        applyOutputDevice();
    }
    else if (!sink && m_inputMissing && name == inputDevice().id)
    {
        sLog->Info("Audio input \"%s\" is back: voice captures from it again", name.c_str());
        applyInputDevice();
    }
}

void RadioStack::onDeviceGone(bool sink, const std::set<std::string>& left)
{
    std::lock_guard lock(m_deviceMutex);
    if (m_stopped)
        return;
    if (sink && !m_outputMissing)
    {
        const AudioDevice output = outputDevice();
        if (output.id.empty() || left.count(output.id))
            return;
        LogMissing(true, output.id);
        m_outputMissing = true;
        m_playback.useDevice(AudioDevice{}, pipelinesUp());
        if (pipelinesUp() && m_wake)
            m_wake();  // the tick sees the new stream
    }
    else if (!sink && !m_inputMissing)
    {
        const AudioDevice input = inputDevice();
        if (input.id.empty() || left.count(input.id))
            return;
        LogMissing(false, input.id);
        m_inputMissing = true;
        m_capture.useDevice(pipelinesUp());  // its source takes the device in use
    }
}

void RadioStack::onServerLost()
{
    std::lock_guard lock(m_deviceMutex);
    if (!m_stopped)
        m_recovery.serverGone();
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
    choose(m_inputDevice, device, &RadioStack::applyInputDevice, &RadioStack::switchInputDevice);
}

void RadioStack::setOutputDevice(const AudioDevice& device)
{
    if (!device.output)
    {
        sLog->Error("invalid output device");
        return;
    }
    choose(m_outputDevice, device, &RadioStack::applyOutputDevice, &RadioStack::switchOutputDevice);
}

void RadioStack::choose(AudioDevice& choice, const AudioDevice& device, void (RadioStack::*apply)(),
                        void (RadioStack::*switchOnLoop)())
{
    {
        std::lock_guard chosen(m_chosenMutex);
        choice = device;
    }
    // A change that waits for the sound server holds the state lock, for good when the sound
    // library hangs: the caller (the interface link's thread, which the plugin's stop joins) then
    // leaves the switch to the loop thread, after that change.
    std::unique_lock lock(m_deviceMutex, std::try_to_lock);
    if (lock.owns_lock())
        (this->*apply)();
    else
        postToLoop(switchOnLoop);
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
