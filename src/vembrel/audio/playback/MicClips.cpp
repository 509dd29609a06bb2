/*
 * Synthesises the clicks instead of loading recordings. Clip builds the whole set through Make on
 * its first call, and callers share references to it.
 */
#include "vembrel/audio/playback/MicClips.h"

#include <array>
#include <cmath>

namespace MicClips
{
namespace
{
// A short squelch-tail click: a burst of noise with a falling tone, decaying fast.
std::vector<uint8_t> Make(unsigned index)
{
    const unsigned samples = kBytes[index] / 2;
    std::vector<uint8_t> bytes(kBytes[index], 0);
    // A xorshift state of 0 would stay 0; these seeds are non-zero and differ for each clip.
    uint32_t noise = 2463534242u + index * 7919u;
    const double tone = 1400.0 - 150.0 * index;
    for (unsigned i = 0; i < samples; ++i)
    {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const double t = i / 8000.0;
        const double envelope = std::exp(-t * (index == 0 ? 90.0 : 60.0));
        const double white = (static_cast<double>(noise & 0xFFFF) / 32768.0) - 1.0;
        // The weights add up to 1 and the envelope never exceeds 1, so samples stay within 12000
        // either way and fit int16_t. The pitch falls as 1 - 8t, still positive at the longest
        // clip's end (670 samples, 84 ms).
        const double value = envelope * (0.55 * white + 0.45 * std::sin(2 * M_PI * tone * t * (1.0 - t * 4)));
        const auto sample = static_cast<int16_t>(std::lround(value * 12000.0));
        bytes[2 * i] = static_cast<uint8_t>(sample & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>((static_cast<uint16_t>(sample) >> 8) & 0xFF);
    }
    return bytes;
}
}  // namespace

const std::vector<uint8_t>& Clip(unsigned index)
{
    static const std::array<std::vector<uint8_t>, kCount> clips = [] {
        std::array<std::vector<uint8_t>, kCount> all;
        for (unsigned i = 0; i < kCount; ++i)
            all[i] = Make(i);
        return all;
    }();
    // An index past the last wraps: 7 gives clip 1.
    return clips[index % kCount];
}
}  // namespace MicClips
