#include "vembrel/audio/playback/PlaybackChain.h"

#include <chrono>
#include <random>
#include <stdexcept>
#include <string>

#include "vembrel/audio/RadioStackPipelines.h"
#include "vembrel/audio/playback/MicClips.h"
#include "vembrel/audio/playback/Radio.h"

using namespace RadioStackPipelines;

namespace
{
GstElement* Make(const char* factory, const char* name = nullptr)
{
    GstElement* element = gst_element_factory_make(factory, name);
    if (!element)
        throw std::runtime_error(std::string("GStreamer element missing: ") + factory);
    return element;
}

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

PlaybackChain::PlaybackChain(Stack& stack) : m_stack(stack)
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
    g_object_set(ampli, "amplification", kAmplification, nullptr);
    GstElement* filter = Make("capsfilter");
    GstCaps* outCaps = gst_caps_from_string("audio/x-raw,rate=8000,channels=1");
    g_object_set(filter, "caps", outCaps, nullptr);
    gst_caps_unref(outCaps);
    GstElement* resampler = Make("audioresample", "resampler");
    GstElement* convert = Make("audioconvert");
    m_output = Make(AUDIO_SINK, "audio-output");
    gst_bin_add_many(GST_BIN(m_pipeline), m_fxSource, parse, m_mixer, ampli, filter, resampler, convert, m_output,
                     nullptr);
    if (!gst_element_link_many(m_fxSource, parse, m_mixer, ampli, filter, resampler, convert, m_output, nullptr))
        throw std::runtime_error("Failed to link the playback pipeline");
}

PlaybackChain::~PlaybackChain()
{
    if (m_pipeline)
        gst_object_unref(m_pipeline);
}

void PlaybackChain::addElement(GstElement* element) const { gst_bin_add(GST_BIN(m_pipeline), element); }

void PlaybackChain::linkToMixer(GstElement* element) const { gst_element_link(element, m_mixer); }

void PlaybackChain::registerRadio(uint16_t id, std::shared_ptr<Radio> radio)
{
    m_radios.push_back(radio);
    m_radioMap[id] = std::move(radio);
}

std::shared_ptr<Radio> PlaybackChain::getRadio(size_t index) const
{
    return index < m_radios.size() ? m_radios[index] : nullptr;
}

std::shared_ptr<Radio> PlaybackChain::radioById(uint16_t id) const
{
    auto found = m_radioMap.find(id);
    return found == m_radioMap.end() ? nullptr : found->second;
}

void PlaybackChain::enqueueRX(uint16_t id, GstBuffer* buffer, const std::string& station, uint64_t key, double level,
                              double ppm, bool end)
{
    if (auto radio = radioById(id))
    {
        // Playback wakes with the first buffer, which waits in its radio's source meanwhile.
        follow(m_rest.wake(std::chrono::steady_clock::now()));
        radio->enqueueRX(buffer, station, key, level, ppm, end);
    }
}

void PlaybackChain::tick(bool transmitting, uint16_t txRadio)
{
    const auto now = std::chrono::steady_clock::now();
    // The sound server loses what a new playback stream is given in its first second or two when
    // the stream starts paused: from each start, playback plays on for that long before it rests.
    // A stream made for another output device counts as a start too.
    const bool running = m_stack.running();
    const unsigned streams = m_streamsMade;
    if (running && (!m_wasRunning || streams != m_streamsSeen))
        follow(m_rest.started(now));
    m_wasRunning = running;
    m_streamsSeen = streams;
    // Paused playback has no station in any radio (a received buffer wakes it first) and no
    // click to come: its radios have nothing to set. Their volumes catch up at the next sound.
    if (!m_rest.audible() && !transmitting && !m_wasTransmitting)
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
        follow(m_rest.wake(now));
        playMicClip(true, m_fxSource);
        ++m_txClipsPlayed;
    }
    m_wasTransmitting = transmitting;
    if (sound)
        m_rest.heard(now);
    else
        follow(m_rest.quiet(now));
}

bool PlaybackChain::resting() const
{
    return !m_rest.audible() && !m_wasTransmitting && m_stack.running() == m_wasRunning &&
           m_streamsMade == m_streamsSeen;
}

void PlaybackChain::follow(bool changed)
{
    // Like every state change, on the loop thread: the caller holds voice's lock and must not wait
    // for the sound server.
    if (changed)
        m_stack.applyOnLoop();
}

void PlaybackChain::setEffects(bool on)
{
    for (auto& radio : m_radios)
        radio->setEffects(on);
    m_effects = on;
}

std::vector<bool> PlaybackChain::isReceiving() const
{
    std::vector<bool> result;
    for (const auto& radio : m_radios)
        result.push_back(radio->isReceiving());
    return result;
}

std::map<uint8_t, std::vector<std::string>> PlaybackChain::emittingStations() const
{
    std::map<uint8_t, std::vector<std::string>> result;
    for (size_t i = 0; i < m_radios.size(); ++i)
        result[static_cast<uint8_t>(i + 1)] = m_radios[i]->emittingStations();
    return result;
}

std::vector<uint16_t> PlaybackChain::activeTransceivers() const
{
    std::vector<uint16_t> ids;
    for (const auto& [id, radio] : m_radioMap)
        if (radio->receive())
            ids.push_back(id);
    return ids;
}

void PlaybackChain::playMicClip(bool tx, GstElement* element)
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

bool PlaybackChain::start() { return gst_element_set_state(m_pipeline, state()) != GST_STATE_CHANGE_FAILURE; }

void PlaybackChain::apply() { gst_element_set_state(m_pipeline, state()); }

void PlaybackChain::end() { EndPipeline(m_pipeline); }

void PlaybackChain::useDevice(const AudioDevice& device, bool running)
{
    if (running)
    {
        EndPipeline(m_pipeline);
        SetElementDevice(m_output, device);
        // The new stream plays at once and the tick lets it rest after the start's play, as after
        // a start of the pipelines: one made paused stays corked when it is played later, and the
        // next voice went unheard.
        ++m_streamsMade;
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    }
    else
        SetElementDevice(m_output, device);
}
