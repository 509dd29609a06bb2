#pragma once

#include <cstdint>

// The 32-bit summary of the aircraft's visible state (gear, lights, engines, flaps, speed brake,
// throttle, reverser) that the session reports to the network and that network aircraft are
// animated from. Bits 20 to 31 are always 0.
struct PlaneParams
{
    static constexpr uint32_t kGearDownBit = 0;
    static constexpr uint32_t kLandingLightsBit = 1;
    static constexpr uint32_t kNavLightsBit = 2;
    static constexpr uint32_t kStrobeLightsBit = 3;
    static constexpr uint32_t kBeaconBit = 4;
    static constexpr uint32_t kTaxiLightBit = 5;
    static constexpr uint32_t kEngine1Bit = 6;   // engines 1 to 4 in bits 6 to 9
    static constexpr uint32_t kFlapsShift = 10;  // three bits, 0..7
    static constexpr uint32_t kSpeedBrakeShift = 13;
    static constexpr uint32_t kThrottleShift = 16;
    static constexpr uint32_t kReverserBit = 19;
    static constexpr int kMaxEngines = 4;

    bool m_gearDown = false;
    bool m_landingLights = false;
    bool m_navLights = false;
    bool m_strobeLights = false;
    bool m_beacon = false;
    bool m_taxiLight = false;
    bool m_engineRunning[kMaxEngines] = {false, false, false, false};
    uint8_t m_flaps = 0;       // 0 retracted .. 7 fully extended
    uint8_t m_speedBrake = 0;  // 0 retracted .. 7 fully extended
    uint8_t m_throttle = 0;    // 0 idle .. 7 full
    bool m_reverser = false;   // engine 1 in reverse

    uint32_t ToWord() const;
    static PlaneParams FromWord(uint32_t word);

    // Flap ratio 0..1 to 0..7 (times 7, cut); out-of-range and non-finite ratios are kept inside.
    static uint8_t FlapsStep(double ratio);
    // Requested speed-brake ratio to 0..7: negative counts as 0, times 7, cut, low three bits.
    static uint8_t SpeedBrakeStep(double ratio);
    // Mean throttle ratio of the engines to 0..7 (times 7, cut); 0 without engines.
    static uint8_t ThrottleStep(const float* ratios, int engineCount);
};
