#include "vembrel/audio/RadioStackPipelines.h"

#include <cerrno>
#include <cstdlib>

namespace RadioStackPipelines
{
void DestroySource(GSource*& source)
{
    if (!source)
        return;
    g_source_destroy(source);
    g_source_unref(source);
    source = nullptr;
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

void SetElementDevice(GstElement* element, const AudioDevice& device)
{
    GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "device");
    if (!property)
        return;
    if (G_PARAM_SPEC_VALUE_TYPE(property) == G_TYPE_STRING)
    {
        // No name: the server's default device.
        g_object_set(element, "device", device.id.empty() ? nullptr : device.id.c_str(), nullptr);
        return;
    }
    if (device.id.empty())
        return;
    // An element whose device is a number: the id's leading decimal number, when it has one.
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(device.id.c_str(), &end, 10);
    if (end == device.id.c_str() || errno != 0 || value < G_MININT || value > G_MAXINT)
        return;
    if (G_PARAM_SPEC_VALUE_TYPE(property) == G_TYPE_INT)
        g_object_set(element, "device", static_cast<gint>(value), nullptr);
}

// A microphone's sound server may hand its audio over in blocks as long as the longest latency a
// source has (2 s for a timer-driven sound card, or PulseAudio's sine source, when no client asks
// for less). The capture stream's own buffer (200 ms by default) is all the server keeps for it:
// of every such block all but the last 200 ms were lost. The source's ring buffer is then cut into
// segments of a whole block, and it counts a segment lost (read as silence) as soon as the one
// after it is complete, the slot then being the writer's again: with two segments, a server that
// hands over two blocks at once (as it does as a stream starts) lost the first of them whenever
// the capture thread took it in the microseconds between the two (on a busy machine it seldom
// does), and two seconds of the hold went out silent. Eight seconds make four segments: a
// burst of two or three blocks waits for a late reader. Small blocks still come as they are
// recorded: the stream's fragment (latency-time) stays as it was, and stale audio in the larger
// buffer is never sent (see CaptureBoundary).
constexpr gint64 kCaptureBufferMicroseconds = 8000000;

void HoldWholeBlocks(GstElement* source)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "buffer-time"))
        g_object_set(source, "buffer-time", kCaptureBufferMicroseconds, nullptr);
}

// A source whose stream the sound server feeds in blocks of more than this (its fragment, which
// is the source's own latency when that is fixed) cannot rest paused: the server keeps for the
// paused stream the blocks it had already handed over, and they would come first when capture
// resumes, up to seconds of what was said before the key. It rests playing (see CaptureRest).
constexpr gint64 kLongestPausableFragmentMicroseconds = 100000;

bool HandsOverBlocks(GstElement* source)
{
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(source), "actual-latency-time"))
        return false;
    gint64 fragment = 0;
    g_object_get(source, "actual-latency-time", &fragment, nullptr);
    return fragment > kLongestPausableFragmentMicroseconds;
}

bool MuteStream(GstElement* source, bool mute)
{
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(source), "mute"))
        return false;
    g_object_set(source, "mute", mute ? TRUE : FALSE, nullptr);
    return true;
}

bool Silent(GstBuffer* buffer)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return false;
    // Zero bytes are silence in every signed integer and float format a sound server hands over.
    bool silent = true;
    for (gsize i = 0; i < map.size && silent; ++i)
        silent = map.data[i] == 0;
    gst_buffer_unmap(buffer, &map);
    return silent;
}
}  // namespace RadioStackPipelines
