/*
 * Packs an aircraft's visible state into one 32-bit word, unpacks it again, and cuts simulator
 * ratios down to the three-bit steps the word holds. ToWord and FromWord share the bit constants
 * and have to change together, or a word would be read as a different state.
 */
#include "vembrel/core/PlaneParams.h"

#include <cmath>

namespace
{
uint8_t CutToStep(double ratio)
{
    // NaN is not caught by `ratio <= 0.0`, so the finite test is needed before the cast. Infinity
    // gives 0 as well, not 7.
    if (!std::isfinite(ratio) || ratio <= 0.0)
        return 0;
    // Cut, not rounded: 0.5 gives 3.5 and so 3, and 0.99 still gives 6.
    const double scaled = std::trunc(ratio * 7.0);
    return scaled >= 7.0 ? 7 : static_cast<uint8_t>(scaled);
}
}  // namespace

uint32_t PlaneParams::ToWord() const
{
    uint32_t word = 0;
    word |= (m_gearDown ? 1u : 0u) << kGearDownBit;
    word |= (m_landingLights ? 1u : 0u) << kLandingLightsBit;
    word |= (m_navLights ? 1u : 0u) << kNavLightsBit;
    word |= (m_strobeLights ? 1u : 0u) << kStrobeLightsBit;
    word |= (m_beacon ? 1u : 0u) << kBeaconBit;
    word |= (m_taxiLight ? 1u : 0u) << kTaxiLightBit;
    for (uint32_t engine = 0; engine < uint32_t(kMaxEngines); ++engine)
        if (m_engineRunning[engine])
            word |= 1u << (kEngine1Bit + engine);
    // The masks keep a step above 7 out of the neighbouring bits. Flaps at 5 add 5 << 10, which is
    // 5120.
    word |= (uint32_t(m_flaps) & 7u) << kFlapsShift;
    word |= (uint32_t(m_speedBrake) & 7u) << kSpeedBrakeShift;
    word |= (uint32_t(m_throttle) & 7u) << kThrottleShift;
    word |= (m_reverser ? 1u : 0u) << kReverserBit;
    return word;
}

// Bits 20 to 31 are ignored, so ToWord does not give them back.
PlaneParams PlaneParams::FromWord(uint32_t word)
{
    PlaneParams p;
    p.m_gearDown = (word >> kGearDownBit) & 1u;
    p.m_landingLights = (word >> kLandingLightsBit) & 1u;
    p.m_navLights = (word >> kNavLightsBit) & 1u;
    p.m_strobeLights = (word >> kStrobeLightsBit) & 1u;
    p.m_beacon = (word >> kBeaconBit) & 1u;
    p.m_taxiLight = (word >> kTaxiLightBit) & 1u;
    for (uint32_t engine = 0; engine < uint32_t(kMaxEngines); ++engine)
        p.m_engineRunning[engine] = (word >> (kEngine1Bit + engine)) & 1u;
    p.m_flaps = (word >> kFlapsShift) & 7u;
    p.m_speedBrake = (word >> kSpeedBrakeShift) & 7u;
    p.m_throttle = (word >> kThrottleShift) & 7u;
    p.m_reverser = (word >> kReverserBit) & 1u;
    return p;
}

uint8_t PlaneParams::FlapsStep(double ratio) { return CutToStep(ratio); }

uint8_t PlaneParams::SpeedBrakeStep(double ratio)
{
    // The simulator's speed-brake ratio can exceed 1 (armed/extended states); only the low three
    // bits of the step go into the word, so nothing spills into the throttle bits.
    if (!std::isfinite(ratio) || ratio <= 0.0)
        return 0;
    const double scaled = std::trunc(ratio * 7.0);
    // Tested before the cast, since converting a double too large for uint32_t is undefined.
    if (scaled >= 1e6)
        return 7;
    return static_cast<uint8_t>(static_cast<uint32_t>(scaled) & 7u);
}

uint8_t PlaneParams::ThrottleStep(const float* ratios, int engineCount)
{
    if (ratios == nullptr || engineCount <= 0)
        return 0;
    // One non-finite ratio makes the whole sum non-finite, and CutToStep then returns 0.
    double sum = 0.0;
    for (int i = 0; i < engineCount; ++i)
        sum += ratios[i];
    return CutToStep(sum / engineCount);
}
