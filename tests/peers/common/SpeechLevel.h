#pragma once
// The loudness of speech in 8 kHz samples: the RMS of the 20 ms frames that carry speech (louder
// than a tenth of the loudest frame), so that the pauses of a transmission do not count.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

inline double SpeechLevel(const std::vector<int16_t>& samples)
{
    std::vector<double> frames;
    for (size_t at = 0; at + 160 <= samples.size(); at += 160)
    {
        double sum = 0;
        for (size_t i = at; i < at + 160; ++i)
            sum += double(samples[i]) * samples[i];
        frames.push_back(std::sqrt(sum / 160));
    }
    if (frames.empty())
        return 0;
    const double floor = *std::max_element(frames.begin(), frames.end()) / 10;
    double sum = 0;
    size_t speech = 0;
    for (double f : frames)
        if (f >= floor)
            sum += f * f, ++speech;
    return speech ? std::sqrt(sum / double(speech)) : 0;
}

// Speech below this level (RMS of 16-bit samples, about -78 dB of full scale) is taken for silence
// and left as it came, so that a transmission of nothing but a digital hiss is not made a roar. A
// quiet microphone lies well above it: at -60 dB its speech has a level of about 33.
inline constexpr double SilenceLevel = 4.0;

// The gain that brings speech at `level` to `target`: speech however quiet (above SilenceLevel) comes
// back as loud as the target, up to 60 dB louder; louder speech is brought down to it.
inline double GainToLevel(double level, double target)
{
    return level > SilenceLevel ? std::clamp(target / level, 1.0 / 1024, 1024.0) : 1.0;
}

inline void Amplify(std::vector<int16_t>& samples, double gain)
{
    for (int16_t& v : samples)
        v = static_cast<int16_t>(std::clamp(std::lround(v * gain), -32768L, 32767L));
}
