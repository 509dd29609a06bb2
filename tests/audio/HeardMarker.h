#pragma once
// A marker said into the microphone around a push-to-talk hold, and the reading of what came of it:
// a tone "before" the key, six distinct steps "during" it and a tone "after" it. Which steps a
// recording holds, and for how long, shows which part of a hold is missing (start, end or middle)
// and whether anything from before the key went out.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace HeardMarker
{
constexpr int kRate = 8000;
constexpr double kBeforeHz = 1000;
constexpr double kAfterHz = 1500;
constexpr double kStepHz[] = {400, 450, 500, 550, 600, 700};
constexpr int kSteps = 6;
constexpr double kBeforeSeconds = 4;
constexpr double kStepSeconds = 0.5;
constexpr double kAfterSeconds = 4;
constexpr double kDuringStart = kBeforeSeconds;  // where the steps begin in the marker
constexpr double kDuringEnd = kBeforeSeconds + kSteps * kStepSeconds;
constexpr double kLength = kDuringEnd + kAfterSeconds;

// The marker at a quarter of full scale, as 16-bit mono PCM.
inline std::vector<int16_t> Samples()
{
    std::vector<int16_t> out;
    double phase = 0;
    auto tone = [&](double hz, double seconds) {
        const int n = static_cast<int>(seconds * kRate);
        for (int i = 0; i < n; ++i)
        {
            out.push_back(static_cast<int16_t>(8192 * std::sin(phase)));
            phase += 2 * M_PI * hz / kRate;  // continuous phase: no click where the tone changes
        }
    };
    tone(kBeforeHz, kBeforeSeconds);
    for (double hz : kStepHz)
        tone(hz, kStepSeconds);
    tone(kAfterHz, kAfterSeconds);
    return out;
}

inline void WriteWav(const std::string& path, const std::vector<int16_t>& pcm)
{
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(bytes);
    f.write(reinterpret_cast<const char*>(pcm.data()), bytes);
}

// Seconds of each tone found in a recording: 40 ms Hann windows every 10 ms; a window counts for
// the frequency that holds more than half of its power (speech, clicks and silence count for none),
// or, where one tone gives way to the next, for the stronger of two that hold more than half together.
struct Found
{
    double before = 0, after = 0, other = 0;  // other: the caller's own tone (a block source's)
    double steps[kSteps] = {};
    double during() const
    {
        double s = 0;
        for (double v : steps)
            s += v;
        return s;
    }
};

inline Found Find(const std::vector<int16_t>& pcm, double otherHz = 0)
{
    constexpr int kWindow = kRate / 25;  // 40 ms
    constexpr int kHop = kRate / 100;    // 10 ms
    constexpr double kQuiet = 200.0;     // RMS below which a window is silence
    std::vector<double> window(kWindow);
    double windowSum = 0;
    for (int i = 0; i < kWindow; ++i)
        windowSum += window[i] = 0.5 - 0.5 * std::cos(2 * M_PI * i / (kWindow - 1));
    auto power = [&](const int16_t* x, double hz) {
        const double c = 2 * std::cos(2 * M_PI * hz / kRate);
        double q1 = 0, q2 = 0;
        for (int i = 0; i < kWindow; ++i)
        {
            const double q0 = c * q1 - q2 + window[i] * x[i];
            q2 = q1;
            q1 = q0;
        }
        const double magnitude = std::sqrt(std::max(0.0, q1 * q1 + q2 * q2 - c * q1 * q2));
        const double amplitude = 2 * magnitude / windowSum;
        return amplitude * amplitude / 2;  // a pure tone's mean power
    };
    Found found;
    for (size_t at = 0; at + kWindow <= pcm.size(); at += kHop)
    {
        const int16_t* x = pcm.data() + at;
        double total = 0;
        for (int i = 0; i < kWindow; ++i)
            total += window[i] * double(x[i]) * x[i];
        total /= windowSum;
        if (total < kQuiet * kQuiet)
            continue;
        // The tone that holds most of the window's power; a window where one tone ends and the next
        // begins counts for the stronger when the two hold most of it together.
        const double seconds = double(kHop) / kRate;
        double* counts[kSteps + 3] = {&found.before, &found.after, &found.other};
        double hz[kSteps + 3] = {kBeforeHz, kAfterHz, otherHz};
        for (int s = 0; s < kSteps; ++s)
        {
            counts[3 + s] = &found.steps[s];
            hz[3 + s] = kStepHz[s];
        }
        double strongest = 0, second = 0;
        double* count = nullptr;
        for (int t = 0; t < kSteps + 3; ++t)
        {
            const double p = hz[t] > 0 ? power(x, hz[t]) : 0;
            if (p > strongest)
            {
                second = strongest;
                strongest = p;
                count = counts[t];
            }
            else if (p > second)
                second = p;
        }
        if (count && (strongest > total / 2 || (strongest + second > total / 2 && strongest > total / 4)))
            *count += seconds;
    }
    return found;
}
}  // namespace HeardMarker
