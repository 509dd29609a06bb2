#include "vembrel/audio/SoundServerProbe.h"

#include <chrono>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

namespace
{
// A server that takes longer to answer counts as gone: the recovery asks again later.
constexpr auto kAnswerLimit = std::chrono::seconds(5);

struct Probe
{
    SoundServerDevices devices;
    int listsLeft = 2;  // the sinks and the sources
    bool failed = false;
    // One entry of a list (`last` 0), or its end (1) or failure (negative).
    void take(std::set<std::string>& list, const char* name, int last)
    {
        if (last != 0)
        {
            --listsLeft;
            failed = failed || last < 0;
        }
        else if (name)
            list.insert(name);
    }
};

// Runs the loop until `done` or the limit; false at the limit.
template <typename Done>
bool RunUntil(pa_mainloop* loop, std::chrono::steady_clock::time_point deadline, Done done)
{
    while (!done())
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0)
            return false;
    }
    return true;
}
}  // namespace

// Asked on a connection of its own each time: GStreamer's pulse device provider is one object in
// the process, and one kept started (by the device listing) answers with what it knew before its
// sound server died.
SoundServerDevices AskSoundServer()
{
    Probe probe;
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return probe.devices;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "voice device probe");
    const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
    // Never start a server of our own: without one the pipelines' recovery waits for it.
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0)
    {
        const bool settled = RunUntil(loop, deadline, [context] {
            const pa_context_state_t state = pa_context_get_state(context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        probe.devices.reachable = settled && pa_context_get_state(context) == PA_CONTEXT_READY;
    }
    if (probe.devices.reachable)
    {
        pa_operation* sinks = pa_context_get_sink_info_list(
            context,
            [](pa_context*, const pa_sink_info* info, int last, void* data) {
                auto* self = static_cast<Probe*>(data);
                self->take(self->devices.sinks, info ? info->name : nullptr, last);
            },
            &probe);
        pa_operation* sources = pa_context_get_source_info_list(
            context,
            [](pa_context*, const pa_source_info* info, int last, void* data) {
                auto* self = static_cast<Probe*>(data);
                self->take(self->devices.sources, info ? info->name : nullptr, last);
            },
            &probe);
        if (sinks && sources)
            probe.devices.listed =
                RunUntil(loop, deadline,
                         [&probe, context] {
                             return probe.listsLeft == 0 || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
                         }) &&
                probe.listsLeft == 0 && !probe.failed;
        // A list that broke off is not the server's whole list: let the pipelines find out.
        if (!probe.devices.listed)
        {
            probe.devices.sinks.clear();
            probe.devices.sources.clear();
        }
        for (pa_operation* operation : {sinks, sources})
            if (operation)
            {
                if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
                    pa_operation_cancel(operation);
                pa_operation_unref(operation);
            }
    }
    if (context)
    {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return probe.devices;
}
