/*
 * Builds the playback pipeline once, in the constructor, with the click source already linked to
 * the mixer. Further elements join through addElement() and then linkToMixer(), in that order,
 * because GStreamer links elements that share a bin. start(), apply() and useDevice() take the
 * target state from the rest's audible(), so a change there reaches the pipeline only with the
 * next of these calls.
 */
#include "vembrel/audio/AudioPlaybackChain.h"

#include <stdexcept>
#include <string>

#include "vembrel/audio/RadioStack.h"
#include "vembrel/audio/RadioStackPipelines.h"

using namespace RadioStackPipelines;

namespace
{
// Throws with the factory's name when a plugin is absent. The new element's floating reference is
// taken over by the bin it is added to.
GstElement* Make(const char* factory, const char* name = nullptr)
{
    GstElement* element = gst_element_factory_make(factory, name);
    if (!element)
        throw std::runtime_error(std::string("GStreamer element missing: ") + factory);
    return element;
}
}  // namespace

// 80 ms of silence whenever an app source runs dry, so the mixers always have input.
void noVoiceDataCallback(GstElement* source, guint, gpointer)
{
    // 1280 bytes are 640 samples of 2 bytes, which last 80 ms at 8000 samples a second.
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 1280, nullptr);
    gst_buffer_memset(buffer, 0, 0, 1280);
    GstFlowReturn ret;
    g_signal_emit_by_name(source, "push-buffer", buffer, &ret);
    // The push-buffer signal takes a reference of its own, unlike gst_app_src_push_buffer(), so
    // this one must be released here.
    gst_buffer_unref(buffer);
}

// The caller owns the returned caps and must unref them; setting them as a property leaves that
// reference with the caller.
GstCaps* VoiceRawCaps()
{
    return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT, 8000, "channels",
                               G_TYPE_INT, 1, "layout", G_TYPE_STRING, "interleaved", nullptr);
}

PlaybackChain::PlaybackChain()
{
    // fxsource -> rawaudioparse -> mixer -> ampli -> caps -> resample -> convert -> sink.
    m_pipeline = gst_pipeline_new("rx");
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
    // Triples each sample after mixing: 5000 leaves as 15000, and a peak above about 10922 no
    // longer fits 16 bits.
    g_object_set(ampli, "amplification", 3.0f, nullptr);
    GstElement* filter = Make("capsfilter");
    GstCaps* outCaps = gst_caps_from_string("audio/x-raw,rate=8000,channels=1");
    // Holds the mixing side at 8000 Hz mono; the resampler and converter behind it adapt that to
    // what the output accepts.
    g_object_set(filter, "caps", outCaps, nullptr);
    gst_caps_unref(outCaps);
    GstElement* resampler = Make("audioresample", "resampler");
    GstElement* convert = Make("audioconvert");
    m_output = Make(RadioStack::AUDIO_SINK, "audio-output");
    gst_bin_add_many(GST_BIN(m_pipeline), m_fxSource, parse, m_mixer, ampli, filter, resampler, convert, m_output,
                     nullptr);
    if (!gst_element_link_many(m_fxSource, parse, m_mixer, ampli, filter, resampler, convert, m_output, nullptr))
        throw std::runtime_error("Failed to link the playback pipeline");
}

PlaybackChain::~PlaybackChain()
{
    // Frees the elements in the bin too, as the other pointers hold no references of their own.
    // GStreamer wants a pipeline in the NULL state before its last reference goes.
    if (m_pipeline)
        gst_object_unref(m_pipeline);
}

void PlaybackChain::addElement(GstElement* element) const { gst_bin_add(GST_BIN(m_pipeline), element); }

void PlaybackChain::linkToMixer(GstElement* element) const { gst_element_link(element, m_mixer); }

// An asynchronous state change counts as started; an error that comes up later is not seen in this
// result.
bool PlaybackChain::start() { return gst_element_set_state(m_pipeline, state()) != GST_STATE_CHANGE_FAILURE; }

void PlaybackChain::apply() { gst_element_set_state(m_pipeline, state()); }

void PlaybackChain::end() { EndPipeline(m_pipeline); }

void PlaybackChain::useDevice(const AudioDevice& device, bool running)
{
    if (running)
    {
        // The output gets its device while the pipeline is ended. The state is then worked out
        // afresh, so playback that was resting comes back paused.
        EndPipeline(m_pipeline);
        SetElementDevice(m_output, device);
        gst_element_set_state(m_pipeline, state());
    }
    else
        SetElementDevice(m_output, device);
}
