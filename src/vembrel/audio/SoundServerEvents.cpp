#include "vembrel/audio/SoundServerEvents.h"

#include <pulse/context.h>
#include <pulse/glib-mainloop.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>

namespace
{
constexpr auto kSubscribed = static_cast<pa_subscription_mask_t>(
    PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE);
}  // namespace

void SoundServerEvents::connect()
{
    if (m_context)
        return;
    releaseBroken();
    if (!m_mainloop)
        m_mainloop = pa_glib_mainloop_new(m_loop);
    m_context = pa_context_new(pa_glib_mainloop_get_api(m_mainloop), "voice device events");
    if (!m_context)
        return;
    m_ready = false;
    pa_context_set_state_callback(m_context, onState, this);
    // Never start a server of our own: without one the pipelines' recovery waits for it.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        disconnect();  // nothing to report: the pipelines' start finds the server gone too
}

void SoundServerEvents::disconnect()
{
    releaseBroken();
    m_asked.clear();
    if (m_context)
    {
        // No callback from here on: a caller may hold what the listener takes.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_mainloop)
    {
        pa_glib_mainloop_free(m_mainloop);
        m_mainloop = nullptr;
    }
}

void SoundServerEvents::onState(pa_context* context, void* data)
{
    auto* self = static_cast<SoundServerEvents*>(data);
    if (context != self->m_context)
        return;
    switch (pa_context_get_state(context))
    {
    case PA_CONTEXT_READY:
        self->m_ready = true;
        pa_context_set_subscribe_callback(
            context,
            [](pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* userdata) {
                onEvent(c, static_cast<int>(type), index, userdata);
            },
            self);
        if (pa_operation* subscribing = pa_context_subscribe(context, kSubscribed, nullptr, nullptr))
            pa_operation_unref(subscribing);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        // On the loop, from the server's side: the connection broke.
        self->lost();
        break;
    default: break;
    }
}

void SoundServerEvents::lost()
{
    // Let go of at the next connect or disconnect: not from inside its own callback.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    m_broken = m_context;
    m_context = nullptr;
    m_asked.clear();
    // A connection that never got through tells nothing of the pipelines' server (they report
    // their own losses): only one that broke means the server is gone.
    if (m_ready)
        m_listener.serverLost();
}

void SoundServerEvents::releaseBroken()
{
    if (m_broken)
        pa_context_unref(m_broken);
    m_broken = nullptr;
}

void SoundServerEvents::onEvent(pa_context* context, int type, uint32_t index, void* data)
{
    auto* self = static_cast<SoundServerEvents*>(data);
    if (context != self->m_context)
        return;
    const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT)
    {
        if (kind != PA_SUBSCRIPTION_EVENT_REMOVE)
            self->m_listener.sourceOutputChanged(index);
        return;
    }
    if (kind == PA_SUBSCRIPTION_EVENT_REMOVE)
    {
        // A device that went has no name to ask for any more: what is left tells which it was.
        if (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE)
            self->askWhatIsLeft(context, facility == PA_SUBSCRIPTION_EVENT_SINK);
        return;
    }
    if (kind != PA_SUBSCRIPTION_EVENT_NEW)
        return;
    // A new device: its name is asked for (the answer comes on the loop as well).
    pa_operation* asking = nullptr;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK)
        asking = pa_context_get_sink_info_by_index(
            context, index,
            [](pa_context* c, const pa_sink_info* info, int last, void* userdata) {
                auto* events = static_cast<SoundServerEvents*>(userdata);
                if (!last && info && info->name && c == events->m_context)
                    events->m_listener.deviceAppeared(true, info->name);
            },
            self);
    else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE)
        asking = pa_context_get_source_info_by_index(
            context, index,
            [](pa_context* c, const pa_source_info* info, int last, void* userdata) {
                auto* events = static_cast<SoundServerEvents*>(userdata);
                if (!last && info && info->name && c == events->m_context)
                    events->m_listener.deviceAppeared(false, info->name);
            },
            self);
    if (asking)
        pa_operation_unref(asking);
}

void SoundServerEvents::askWhatIsLeft(pa_context* context, bool sink)
{
    WhatIsLeft& asked = m_asked.emplace_back();
    asked.events = this;
    asked.sink = sink;
    pa_operation* asking = nullptr;
    if (sink)
        asking = pa_context_get_sink_info_list(
            context,
            [](pa_context*, const pa_sink_info* info, int last, void* data) {
                tookWhatIsLeft(static_cast<WhatIsLeft*>(data), info ? info->name : nullptr, last);
            },
            &asked);
    else
        asking = pa_context_get_source_info_list(
            context,
            [](pa_context*, const pa_source_info* info, int last, void* data) {
                tookWhatIsLeft(static_cast<WhatIsLeft*>(data), info ? info->name : nullptr, last);
            },
            &asked);
    if (asking)
        pa_operation_unref(asking);
    else
        m_asked.pop_back();
}

// Once per device, and once more at the end (or failure) of the list, which lets go of it. A
// connection let go of cancels its lists without a call.
void SoundServerEvents::tookWhatIsLeft(WhatIsLeft* asked, const char* name, int last)
{
    if (last == 0)
    {
        if (name)
            asked->names.insert(name);
        return;
    }
    SoundServerEvents* self = asked->events;
    const bool sink = asked->sink;
    const std::set<std::string> names = std::move(asked->names);
    self->m_asked.remove_if([asked](const WhatIsLeft& each) { return &each == asked; });
    if (last > 0)
        self->m_listener.deviceGone(sink, names);
}
