#include "vembrel/audio/RadioStack.h"

#include "vembrel/audio/RadioStackPipelines.h"

using namespace RadioStackPipelines;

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
