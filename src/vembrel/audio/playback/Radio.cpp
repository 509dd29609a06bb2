/*
 * Builds one radio's GStreamer elements and drives them from received voice. Each slot has its own
 * chain from app source through parser, volume and equaliser into the radio's mixer; a noise
 * source and the tone sources feed the same mixer, whose output volume leads to the playback
 * chain's mixer. enqueueRX gives a station a slot, records its level and carrier offset and pushes
 * the samples. tick later frees slots that went silent and turns the recorded levels into volumes,
 * noise and beat tones. Nothing here locks the slots they share: the callers hold the hub's lock.
 */
#include "vembrel/audio/playback/Radio.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/LogUtility.h"
#include "common/MathUtility.h"
#include "vembrel/audio/playback/PlaybackChain.h"

void noVoiceDataCallback(GstElement* source, guint length, gpointer data);
GstCaps* VoiceRawCaps();

namespace
{
// The null name lets GStreamer pick a unique one, needed because the same factories are used
// several times in one pipeline. Throwing here keeps a null element out of the linking below.
GstElement* Make(const char* factory)
{
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element)
        throw std::runtime_error(std::string("GStreamer element missing: ") + factory);
    return element;
}

// A slot whose last buffer is older than this is free again.
constexpr auto kSpeakerHold = std::chrono::milliseconds(250);
// A buffer with the end flag counts as this old, so the slot frees within a tick or two.
constexpr auto kEndAge = std::chrono::milliseconds(240);
}  // namespace

Radio::Radio(const PlaybackChain* playback, const std::string& name) : m_name(name)
{
    GstElement* radioMixer = Make("audiomixer");
    m_outputVolume = Make("volume");
    m_noiseSource = Make("audiotestsrc");
    g_object_set(m_noiseSource, "wave", 10, "volume", 0.0, nullptr);
    // Elements must share a bin before they can be linked, so they join the pipeline first.
    for (GstElement* e : {radioMixer, m_outputVolume, m_noiseSource})
        playback->addElement(e);
    gst_element_link(m_noiseSource, radioMixer);
    gst_element_link(radioMixer, m_outputVolume);
    playback->linkToMixer(m_outputVolume);

    for (auto& speaker : m_speakers)
    {
        speaker.source = Make("appsrc");
        GstCaps* caps = VoiceRawCaps();
        g_object_set(speaker.source, "caps", caps, nullptr);
        // The app source keeps its own hold on the caps, so the reference from VoiceRawCaps is
        // given back here.
        gst_caps_unref(caps);
        // The app source emits need-data when it runs short of samples, which is the normal state
        // of a slot without a station.
        g_signal_connect(speaker.source, "need-data", G_CALLBACK(noVoiceDataCallback), nullptr);
        GstElement* parse = Make("rawaudioparse");
        g_object_set(parse, "sample-rate", 8000, "num-channels", 1, nullptr);
        // The format is an enum property, so its name is converted from text rather than passed to
        // g_object_set.
        gst_util_set_object_arg(G_OBJECT(parse), "pcm-format", "s16le");
        speaker.volume = Make("volume");
        speaker.equaliser = Make("equalizer-nbands");
        for (GstElement* e : {speaker.source, parse, speaker.volume, speaker.equaliser})
            playback->addElement(e);
        gst_element_link_many(speaker.source, parse, speaker.volume, speaker.equaliser, nullptr);
        gst_element_link(speaker.equaliser, radioMixer);
    }
    // Has to come after the loop above: it configures the equaliser of each slot.
    setEffects(true);

    for (auto& tone : m_toneSources)
    {
        tone = Make("audiotestsrc");
        g_object_set(tone, "volume", 0.0, nullptr);
        playback->addElement(tone);
        gst_element_link(tone, radioMixer);
    }

    // A radio made while the pipeline plays joins it.
    GstElement* pipeline = playback->pipeline();
    GstState state = GST_STATE_NULL;
    // A timeout of 0 reads the state without waiting for a change in progress. In the null state
    // there is nothing to catch up with; the elements then start along with the pipeline.
    gst_element_get_state(pipeline, &state, nullptr, 0);
    if (state != GST_STATE_NULL)
        gst_bin_sync_children_states(GST_BIN(pipeline));
}

// The equalisers stay in the chain either way: switching off sets the gain of their bands to 0.
// Noise, beat tones and end clicks follow m_effects at the next tick.
void Radio::setEffects(bool on)
{
    m_effects = on;
    for (auto& speaker : m_speakers)
    {
        // The band count comes first because it determines which child objects the loop can fetch.
        g_object_set(speaker.equaliser, "num-bands", static_cast<guint>(m_bands.size()), nullptr);
        for (guint i = 0; i < m_bands.size(); ++i)
        {
            GObject* band = gst_child_proxy_get_child_by_index(GST_CHILD_PROXY(speaker.equaliser), i);
            if (!band)
                continue;
            g_object_set(band, "freq", static_cast<double>(m_bands[i].freq), "bandwidth",
                         static_cast<double>(m_bands[i].bandwidth), "gain",
                         on ? static_cast<double>(m_bands[i].gain) : 0.0, nullptr);
            // The child proxy returned a reference of our own, to be released for each band.
            g_object_unref(band);
        }
    }
}

// The exponent is 0 at a level of -93 and moves by 1 for each 10 of level. The clip keeps the
// result within 0 to 1.
double Radio::noiseVolume(double level)
{
    return MathUtility::Clip(-MathUtility::Power(-93, (level + 93) / -10), 0, 1);
}

// Uses a flatter slope than the noise: the exponent moves by 1 for each 45 of level, and 1 is
// added before the clip.
double Radio::signalVolume(double level)
{
    return MathUtility::Clip(MathUtility::Power(-93, (level + 93) / -45) + 1, 0, 1);
}

// Compares each pair of slots once. Offsets of 2.0 and -1.0 ppm differ by 3, which gives a 360 Hz
// tone; a pair closer than about 0.83 ppm or further apart than 12.5 gives none. Four stations
// make six pairs, and the first kTones in range win by slot order, not by loudness.
std::vector<Radio::Tone> Radio::BeatTones(const std::vector<std::pair<double, double>>& slots, bool log)
{
    std::vector<Tone> tones;
    for (size_t i = 0; i < slots.size(); ++i)
        for (size_t j = i + 1; j < slots.size(); ++j)
        {
            const double f = std::fabs(slots[i].first - slots[j].first) * 120.0;
            if (log)
                sLog->Debug("Conflict #%d between ppm %f and %f, volumes %f and %f, freq %f",
                            static_cast<int>(tones.size()), slots[i].first, slots[j].first, slots[i].second,
                            slots[j].second, f);
            // The tone is as loud as the weaker station of the pair, but at least 0.01.
            if (tones.size() < kTones && f >= 100.0 && f <= 1500.0)
                tones.push_back({std::max(0.01, std::min(slots[i].second, slots[j].second)), f});
        }
    return tones;
}

namespace
{
// The tick runs 50 times a second and its values rarely change; setting a property notifies every
// listener of the element, so an unchanged value is not set again.
void SetIfChanged(GstElement* element, const char* property, double value, double& lastSet)
{
    // The remembered values start as NaN, which equals nothing, so the first call sets the
    // property whatever the value.
    if (value == lastSet)
        return;
    lastSet = value;
    g_object_set(element, property, value, nullptr);
}
}  // namespace

// Works in a fixed order: expired slots are freed first, so that the strongest level, the noise
// and the tones come from stations still held. Muting only silences the output; the slots go on
// being tracked.
void Radio::tick(bool muted)
{
    m_outputVolumeValue = muted ? 0.0 : (m_receive ? m_volume : 0.0);
    SetIfChanged(m_outputVolume, "volume", m_outputVolumeValue, m_outputVolumeSet);

    const auto now = std::chrono::steady_clock::now();
    const auto threshold = now - kSpeakerHold;
    double strongest = -999.0;
    for (auto& speaker : m_speakers)
    {
        if (speaker.key == 0)
            continue;
        if (speaker.last < threshold)
        {
            // The slot is free from here on, and its own source plays the click.
            speaker.key = 0;
            speaker.station.clear();
            if (m_effects)
                PlaybackChain::playMicClip(false, speaker.source);
        }
        else
            strongest = std::max(strongest, speaker.level);
    }
    if (strongest != m_lastAttenuation)
    {
        m_lastAttenuation = strongest;
        sLog->Debug("Radio %s RX attenuation %f dB", m_name.c_str(), strongest);
    }

    // With no station held, strongest is still -999, so the -100 limit also keeps an idle radio
    // free of noise.
    m_noiseVolumeValue = (m_effects && strongest > -100) ? noiseVolume(strongest) : 0.0;
    SetIfChanged(m_noiseSource, "volume", m_noiseVolumeValue, m_noiseVolumeSet);

    std::vector<std::pair<double, double>> active;
    for (unsigned i = 0; i < kSpeakers; ++i)
    {
        auto& speaker = m_speakers[i];
        if (speaker.key == 0)
        {
            // Only the reported value drops to 0. The volume element keeps its last setting, so
            // the end click is heard as loud as the station was.
            m_speakerVolumes[i] = 0.0;
            continue;
        }
        double v = signalVolume(speaker.level);
        // A weaker station is pushed down further by its distance to the strongest: 20 dB below
        // gives a factor of 10 to the power -1, a tenth of its own volume.
        if (speaker.level < strongest)
            v = MathUtility::Clip(MathUtility::Power(10, (speaker.level - strongest) / 20) * v, 0, 1);
        m_speakerVolumes[i] = v;
        SetIfChanged(speaker.volume, "volume", v, speaker.volumeSet);
        active.emplace_back(speaker.ppm, v);
    }

    m_tones = BeatTones(active, true);
    // Tones are computed with effects off too, but sound only with them on. Sources without a tone
    // go to volume 0 and keep their old frequency. A tone of volume 0.2 plays at 0.06.
    for (unsigned k = 0; k < kTones; ++k)
    {
        if (m_effects && k < m_tones.size())
        {
            SetIfChanged(m_toneSources[k], "freq", m_tones[k].frequency, m_toneFrequencySet[k]);
            SetIfChanged(m_toneSources[k], "volume", 0.3 * m_tones[k].volume, m_toneVolumeSet[k]);
        }
        else
            SetIfChanged(m_toneSources[k], "volume", 0.0, m_toneVolumeSet[k]);
    }
}

// Continues the slot that holds this key, or else claims the first free one. The caller keeps its
// reference to the buffer.
void Radio::enqueueRX(GstBuffer* buffer, const std::string& station, uint64_t key, double level, double ppm, bool end)
{
    s_speaker* slot = nullptr;
    for (auto& speaker : m_speakers)
        if (speaker.key == key && key != 0)
        {
            slot = &speaker;
            break;
        }
    if (!slot)
    {
        for (auto& speaker : m_speakers)
            if (speaker.key == 0)
            {
                slot = &speaker;
                // Set before the first samples go in: the element still has the previous station's
                // volume, and the next tick may come too late.
                SetIfChanged(speaker.volume, "volume", signalVolume(level), speaker.volumeSet);
                break;
            }
    }
    if (!slot)
        return;  // four other stations hold every slot
    // A key of 0 would mark the slot as free, so it is stored as 1.
    slot->key = key == 0 ? 1 : key;
    slot->station = station;
    slot->ppm = ppm;
    slot->level = level;
    const auto now = std::chrono::steady_clock::now();
    slot->last = end ? now - kEndAge : now;
    // The radio places what it plays by its own count of samples, after the silence it filled in
    // while it had nothing. A buffer stamped by another pipeline (the microphone's, for the local
    // test) would otherwise be placed by that pipeline's clock: behind the radio's count after a
    // fill, and the mixer dropped it, a gap each time.
    buffer = gst_buffer_make_writable(gst_buffer_ref(buffer));
    // The extra reference makes the buffer count as shared, so make_writable returned a copy and
    // the caller's stamps stay as they are.
    GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_OFFSET(buffer) = GST_BUFFER_OFFSET_NONE;
    GST_BUFFER_OFFSET_END(buffer) = GST_BUFFER_OFFSET_NONE;
    GstFlowReturn ret;
    // The push-buffer signal takes its own reference, unlike the function of that name, so ours is
    // released afterwards.
    g_signal_emit_by_name(slot->source, "push-buffer", buffer, &ret);
    gst_buffer_unref(buffer);
}

bool Radio::isReceiving() const
{
    return std::any_of(m_speakers.begin(), m_speakers.end(), [](const s_speaker& s) { return s.key != 0; });
}

// Goes by slot order; a station without a name is left out though isReceiving counts it.
std::vector<std::string> Radio::emittingStations() const
{
    std::vector<std::string> names;
    for (const auto& speaker : m_speakers)
        if (speaker.key != 0 && !speaker.station.empty())
            names.push_back(speaker.station);
    return names;
}
