/*
 * Checks how aircraft state is packed into a 32-bit word and back, and how lever positions become
 * the three-bit steps stored in it.
 */
#include "vembrel/core/PlaneParams.h"

#include <gtest/gtest.h>

#include <limits>

// Each case changes a default object, so the expected word also proves that the other fields start
// at zero. The last case sets neighbouring fields together, 0x400, 0x4000 and 0x30000, to show
// that they do not overlap.
TEST(PlaneParams, BitLayout)
{
    struct Case
    {
        void (*set)(PlaneParams&);
        uint32_t word;
    };
    const Case cases[] = {
        {[](PlaneParams& p) { p.m_gearDown = true; }, 0x1},
        {[](PlaneParams& p) { p.m_landingLights = true; }, 0x2},
        {[](PlaneParams& p) { p.m_navLights = true; }, 0x4},
        {[](PlaneParams& p) { p.m_strobeLights = true; }, 0x8},
        {[](PlaneParams& p) { p.m_beacon = true; }, 0x10},
        {[](PlaneParams& p) { p.m_taxiLight = true; }, 0x20},
        {[](PlaneParams& p) { p.m_engineRunning[0] = true; }, 0x40},
        {[](PlaneParams& p) { p.m_engineRunning[3] = true; }, 0x200},
        {[](PlaneParams& p) { p.m_flaps = 7; }, 0x1C00},
        {[](PlaneParams& p) { p.m_speedBrake = 7; }, 0xE000},
        {[](PlaneParams& p) { p.m_throttle = 7; }, 0x70000},
        {[](PlaneParams& p) { p.m_reverser = true; }, 0x80000},
        {[](PlaneParams& p) {
             p.m_flaps = 1;
             p.m_speedBrake = 2;
             p.m_throttle = 3;
         },
         (1u << 10) | (2u << 13) | (3u << 16)},
    };
    for (const auto& c : cases)
    {
        PlaneParams p;
        c.set(p);
        EXPECT_EQ(p.ToWord(), c.word);
        EXPECT_EQ(PlaneParams::FromWord(c.word).ToWord(), c.word);
    }
    // Bits 20 to 31 are never read nor written.
    EXPECT_EQ(PlaneParams::FromWord(0xFFFFFFFFu).ToWord(), 0x000FFFFFu);
}

TEST(PlaneParams, Steps)
{
    EXPECT_EQ(PlaneParams::FlapsStep(0.0), 0);
    // 0.5 times 7 is 3.5, and the fraction is cut off, not rounded.
    EXPECT_EQ(PlaneParams::FlapsStep(0.5), 3);
    EXPECT_EQ(PlaneParams::FlapsStep(1.0), 7);
    EXPECT_EQ(PlaneParams::FlapsStep(1.3), 7);
    // NaN needs its own handling, since converting it to an integer is undefined.
    EXPECT_EQ(PlaneParams::FlapsStep(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(PlaneParams::SpeedBrakeStep(-0.5), 0);  // armed
    EXPECT_EQ(PlaneParams::SpeedBrakeStep(1.0), 7);
    // 1.5 times 7 gives 10, whose low three bits are 2. Flaps stop at 7 instead.
    EXPECT_EQ(PlaneParams::SpeedBrakeStep(1.5), 10 & 7);  // low three bits only
    const float throttles[] = {1.0f, 0.0f};
    EXPECT_EQ(PlaneParams::ThrottleStep(throttles, 2), 3);
    // No engines gives 0, without dividing by the count.
    EXPECT_EQ(PlaneParams::ThrottleStep(throttles, 0), 0);
}
