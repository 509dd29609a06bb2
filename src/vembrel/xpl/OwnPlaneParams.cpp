/*
 * Packs switch states, lights and 3-bit levels into one word, and maps simulator versions to
 * network codes. The word passes through SetBit and SetField, which change only their own bits.
 */
#include "vembrel/xpl/OwnPlaneParams.h"

#include <algorithm>

namespace
{

uint32_t SetBit(uint32_t word, int bit, bool on) { return on ? (word | (1u << bit)) : (word & ~(1u << bit)); }

uint32_t SetField(uint32_t word, int shift, uint32_t value)
{
    return (word & ~(7u << shift)) | ((value & 7u) << shift);
}

}  // namespace

uint32_t ApplyOwnPlaneParams(uint32_t word, const OwnAircraftSwitches& s)
{
    word = SetBit(word, 0, s.gearHandle & 1);
    word = SetBit(word, 4, s.beacon & 1);
    word = SetBit(word, 1, s.landingLights & 1);
    word = SetBit(word, 2, s.navLights & 1);
    word = SetBit(word, 3, s.strobes & 1);
    word = SetBit(word, 5, s.taxiLight & 1);
    word = SetBit(word, 19, s.propMode[0] == 3);
    // Clears all four engine bits first, so engines beyond the count read as stopped.
    for (int bit = 6; bit <= 9; ++bit)
        word = SetBit(word, bit, false);

    // The arrays hold eight engines: up to eight throttles are averaged, but only the first four
    // have a running bit.
    const int n = std::min(s.engineCount, 8);
    if (n <= 0)
    {
        word = SetField(word, 16, 0);
    }
    else
    {
        float sum = 0.0f;
        for (int i = 0; i < n; ++i)
            sum += s.throttles[i];
        const float mean = sum / static_cast<float>(n);
        // The fraction is cut off: a mean of 0.5 gives 3, and only full throttle gives 7.
        word = SetField(word, 16, static_cast<uint32_t>(static_cast<int>(mean * 7.0f)));
        for (int i = 0; i < std::min(n, 4); ++i)
            word = SetBit(word, 6 + i, s.running[i] & 1);
    }
    word = SetField(word, 10, static_cast<uint32_t>(static_cast<int>(s.flapRatio * 7.0f)));
    // Negative positions count as zero.
    word = SetField(word, 13, static_cast<uint32_t>(static_cast<int>(std::max(s.speedBrake, 0.0f) * 7.0f)));
    return word & 0x000FFFFFu;
}

int FsdSimTypeForXPlaneVersion(int version)
{
    if (version >= 8000 && version <= 8999)
        return 12;
    // Catches versions below 8000 as well as the 9000s: 7000 and 9500 both give 13, while 8500 has
    // already returned 12.
    if (version < 10000)
        return 13;
    if (version <= 10999)
        return 14;
    if (version <= 11999)
        return 16;
    if (version <= 12999)
        return 17;
    return 11;
}
