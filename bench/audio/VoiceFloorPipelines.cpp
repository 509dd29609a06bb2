// The floor of voice's idle cost: the least a client can do that keeps a microphone open and a
// speaker playing with voice's formats and buffer sizes. Capture: the sound server's source at
// 8000 Hz mono S16LE (the source's default 10 ms fragments) into an app sink that drops what it
// gets. Playback: 80 ms of silence whenever an app source runs dry, 8000 Hz mono S16LE, into the
// sound server's sink (its default buffer and latency times). Runs until it is ended by a signal.
//
//   bench_voice_floor [INPUT [OUTPUT]]   (default: vmic.monitor vsink)
#include <csignal>
#include <cstdio>
#include <string>

#include <glib-unix.h>
#include <gst/gst.h>

namespace
{
GMainLoop* sLoop = nullptr;

void PushSilence(GstElement* source, guint, gpointer)
{
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 1280, nullptr);
    gst_buffer_memset(buffer, 0, 0, 1280);
    GstFlowReturn ret;
    g_signal_emit_by_name(source, "push-buffer", buffer, &ret);
    gst_buffer_unref(buffer);
}

GstFlowReturn DropSample(GstElement* sink, gpointer)
{
    GstSample* sample = nullptr;
    g_signal_emit_by_name(sink, "pull-sample", &sample);
    if (sample)
        gst_sample_unref(sample);
    return GST_FLOW_OK;
}

gboolean Quit(gpointer)
{
    g_main_loop_quit(sLoop);
    return G_SOURCE_REMOVE;
}
}  // namespace

int main(int argc, char** argv)
{
    gst_init(nullptr, nullptr);
    const std::string input = argc > 1 ? argv[1] : "vmic.monitor", output = argc > 2 ? argv[2] : "vsink";
    const std::string caps = "audio/x-raw,format=S16LE,rate=8000,channels=1,layout=interleaved";
    const std::string captureLaunch =
        "pulsesrc device=" + input + " ! " + caps + " ! appsink name=sink emit-signals=true";
    const std::string playbackLaunch = "appsrc name=source caps=" + caps + " ! pulsesink device=" + output;
    GError* error = nullptr;
    GstElement* capture = gst_parse_launch(captureLaunch.c_str(), &error);
    GstElement* playback = error ? nullptr : gst_parse_launch(playbackLaunch.c_str(), &error);
    if (error)
    {
        std::fprintf(stderr, "%s\n", error->message);
        return 1;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(capture), "sink");
    g_signal_connect(sink, "new-sample", G_CALLBACK(DropSample), nullptr);
    gst_object_unref(sink);
    GstElement* source = gst_bin_get_by_name(GST_BIN(playback), "source");
    g_signal_connect(source, "need-data", G_CALLBACK(PushSilence), nullptr);
    gst_object_unref(source);

    sLoop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, Quit, nullptr);
    g_unix_signal_add(SIGINT, Quit, nullptr);
    gst_element_set_state(capture, GST_STATE_PLAYING);
    gst_element_set_state(playback, GST_STATE_PLAYING);
    g_main_loop_run(sLoop);
    gst_element_set_state(capture, GST_STATE_NULL);
    gst_element_set_state(playback, GST_STATE_NULL);
    gst_object_unref(capture);
    gst_object_unref(playback);
    g_main_loop_unref(sLoop);
    return 0;
}
