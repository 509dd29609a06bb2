#pragma once
// One aviation radio in the playback pipeline: up to four received stations mixed at their
// levels and, with effects on, shaped like an AM receiver (band filter, noise that rises as the
// signal weakens, beat tones between stations on different carrier offsets, end clicks).

#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gst/gst.h>

class PlaybackChain;

class Radio
{
public:
    static constexpr unsigned kSpeakers = 4;
    static constexpr unsigned kTones = 3;
    static constexpr double kNotSet = std::numeric_limits<double>::quiet_NaN();

    struct Band
    {
        float freq;
        float bandwidth;
        float gain;
    };

    struct s_speaker
    {
        uint64_t key = 0;  // 0: slot free
        std::string station;
        double ppm = 0.0;
        double level = 0.0;
        std::chrono::steady_clock::time_point last{};
        GstElement* source = nullptr;
        GstElement* volume = nullptr;
        double volumeSet = kNotSet;  // what `volume` was last given
        GstElement* equaliser = nullptr;
    };

    // A beat tone found between two stations.
    struct Tone
    {
        double volume;
        double frequency;
    };

    // Its elements join the playback chain's pipeline, its output the chain's mixer.
    Radio(const PlaybackChain* playback, const std::string& name);

    const std::string& name() const { return m_name; }
    uint32_t frequency() const { return m_frequency; }
    void setFrequency(uint32_t kHz) { m_frequency = kHz; }
    double volume() const { return m_volume; }
    void setVolume(double volume) { m_volume = volume; }
    bool receive() const { return m_receive; }
    void setReceive(bool on) { m_receive = on; }
    bool effects() const { return m_effects; }

    void setEffects(bool on);
    void tick(bool muted);
    void enqueueRX(GstBuffer* buffer, const std::string& station, uint64_t key, double level, double ppm, bool end);
    bool isReceiving() const;
    std::vector<std::string> emittingStations() const;

    // What the last tick set, for tests and diagnostics.
    double outputVolume() const { return m_outputVolumeValue; }
    double noiseVolume() const { return m_noiseVolumeValue; }
    const std::vector<Tone>& tones() const { return m_tones; }
    double speakerVolume(unsigned slot) const { return m_speakerVolumes[slot]; }
    const s_speaker& speaker(unsigned slot) const { return m_speakers[slot]; }
    GstElement* equaliser(unsigned slot) const { return m_speakers[slot].equaliser; }

    static double noiseVolume(double level);
    static double signalVolume(double level);
    // The beat tones of the active slots' (ppm, volume) pairs: at most three, 100 to 1500 Hz.
    static std::vector<Tone> BeatTones(const std::vector<std::pair<double, double>>& slots, bool log = false);

private:
    std::string m_name;
    uint32_t m_frequency = 0;
    double m_lastAttenuation = -1024.0;
    double m_volume = 0.5;
    bool m_effects = true;
    bool m_receive = true;
    std::vector<Band> m_bands{{150.0f, 150.0f, -24.0f}, {3000.0f, 600.0f, -24.0f}};
    std::array<s_speaker, kSpeakers> m_speakers;
    std::array<GstElement*, kTones> m_toneSources{};
    GstElement* m_noiseSource = nullptr;
    GstElement* m_outputVolume = nullptr;

    double m_outputVolumeValue = 0.0;
    double m_noiseVolumeValue = 0.0;
    std::array<double, kSpeakers> m_speakerVolumes{};
    std::vector<Tone> m_tones;
    // The element properties as last set: the tick sets only what changed.
    double m_outputVolumeSet = kNotSet;
    double m_noiseVolumeSet = kNotSet;
    std::array<double, kTones> m_toneFrequencySet{kNotSet, kNotSet, kNotSet};
    std::array<double, kTones> m_toneVolumeSet{kNotSet, kNotSet, kNotSet};
};
