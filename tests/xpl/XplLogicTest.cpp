// The simulator side's pure rules: ramps, console word wrap, the own PlaneParams word, the
// network simulator code, the Kiv livery split and the text colours.

#include "vembrel/xpl/ConsoleText.h"
#include "vembrel/xpl/MovingParam.h"
#include "vembrel/xpl/OwnPlaneParams.h"
#include "vembrel/xpl/SimColours.h"
#include "vembrel/xpl/KivLivery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{

// Given as the start time, it makes a move begin at once, at the time in the third argument.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(MovingParamTest, GearDownThenUpReversesFromTheValueReached)
{
    // The full travel of 1.0 takes 10000 ms, so the value changes by 0.1 a second.
    MovingParam gear(10000.0, 1.0, 0.0, false);
    EXPECT_DOUBLE_EQ(gear.getAt(0.0), 0.0);
    gear.moveToAt(1.0, kNaN, 1000.0);
    // The move began at 1000: (6000 - 1000) / 10000 = 0.5.
    EXPECT_DOUBLE_EQ(gear.getAt(6000.0), 0.5);
    EXPECT_NEAR(gear.getAt(5000.0), 0.4, 1e-9);  // value reached 4 s after the start
    gear.moveToAt(0.0, kNaN, 5000.0);
    // Two seconds back from 0.4 at 0.1 a second.
    EXPECT_NEAR(gear.getAt(7000.0), 0.2, 1e-9);
    EXPECT_DOUBLE_EQ(gear.getAt(9000.0), 0.0);  // 0.4 back to 0 in 4 s
    // moving() takes no time, so it is asked after a getAt that has reached the end of the move.
    EXPECT_FALSE(gear.moving());
}

TEST(MovingParamTest, FlapsHeadForTheNewTargetAndARepeatChangesNothing)
{
    // The whole range of 7 takes 5000 ms and a shorter move takes its share of that, so the speed
    // stays the same.
    MovingParam flaps(5000.0, 7.0, 0.0, false);
    flaps.moveToAt(7.0, kNaN, 0.0);
    EXPECT_NEAR(flaps.getAt(500.0), 0.7, 1e-9);
    flaps.moveToAt(3.0, kNaN, 500.0);  // from 0.7 toward 3: 2.3/7 x 5000 ms
    EXPECT_NEAR(flaps.target(), 3.0, 1e-12);
    flaps.moveToAt(3.0, kNaN, 900.0);  // same target: the programmed move stays
    // 2.3 / 7 x 5000 is about 1643 ms, so the move begun at 500 ends near 2143.
    EXPECT_NEAR(flaps.getAt(500.0 + 2.3 / 7.0 * 5000.0), 3.0, 1e-9);

    MovingParam partial(5000.0, 7.0, 0.0, false);
    partial.moveToAt(3.0, 100.0, 0.0);
    EXPECT_DOUBLE_EQ(partial.getAt(50.0), 0.0);  // a move that starts later keeps the value
    // 3 / 7 of 5000 ms, counted from the start time 100 and not from the time of the call.
    EXPECT_DOUBLE_EQ(partial.getAt(100.0 + 5000.0 * 3.0 / 7.0), 3.0);
}

TEST(MovingParamTest, TargetEqualToTheValueCancelsTheMove)
{
    MovingParam ramp(2000.0, 1.0, 0.0, false);
    ramp.moveToAt(1.0, kNaN, 0.0);
    EXPECT_NEAR(ramp.getAt(1000.0), 0.5, 1e-12);
    // Only 1e-9 away from the value reached, which counts as equal: the move ends and the value
    // becomes exactly the new target.
    ramp.moveToAt(0.500000001, kNaN, 1000.0);
    EXPECT_FALSE(ramp.moving());
    EXPECT_DOUBLE_EQ(ramp.getAt(5000.0), 0.500000001);
    // The tolerance lies between these two: a difference of 0.000009 is equal, 0.00002 is not.
    EXPECT_TRUE(dequal(1.0, 1.000009));
    EXPECT_FALSE(dequal(1.0, 1.00002));
}

TEST(ConsoleTextTest, WrapsAtOneHundredColumns)
{
    const std::string hundred(100, 'a');
    EXPECT_EQ(WrapConsoleText(hundred), (std::vector<std::string>{hundred}));

    std::string blankAt50 = std::string(50, 'b') + " " + std::string(50, 'c');
    // At 101 characters the text is one too long. It breaks at the blank, which is dropped, and
    // the next line is indented by three blanks.
    EXPECT_EQ(WrapConsoleText(blankAt50),
              (std::vector<std::string>{std::string(50, 'b'), "   " + std::string(50, 'c')}));

    std::string noBlanks;
    for (int i = 0; i < 250; ++i)
        noBlanks += static_cast<char>('a' + i % 26);
    const auto lines = WrapConsoleText(noBlanks);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], noBlanks.substr(0, 100));
    // The indent counts towards the 100 columns and leaves 97 for text: 100 + 97 + 53 = 250.
    EXPECT_EQ(lines[1], "   " + noBlanks.substr(100, 97));
    EXPECT_EQ(lines[2], "   " + noBlanks.substr(197));

    std::string blankAt10 = std::string(10, 'd') + " " + std::string(120, 'e');
    // A blank as early as column 10 is not used for the break; the line is filled to its full
    // width instead.
    EXPECT_EQ(WrapConsoleText(blankAt10)[0], blankAt10.substr(0, 100));

    // A trailing blank past the last column gives no extra line.
    EXPECT_EQ(WrapConsoleText(hundred + " "), (std::vector<std::string>{hundred}));
    EXPECT_TRUE(WrapConsoleText("").empty());
    EXPECT_EQ(ConsoleDisplayLine("say \"hi\""), "say 'hi'");
}

TEST(ConsoleTextTest, TopEdgeFollowsTheWindowHeight)
{
    // The top edge is 18 below the height: 700 - 18 = 682. It is held between 15 and 750, so 2000
    // gives 750, and 20 gives 15 instead of 2.
    EXPECT_EQ(ConsoleTopFromWindowHeight(true, 700), 682);
    EXPECT_EQ(ConsoleTopFromWindowHeight(true, 2000), 750);
    EXPECT_EQ(ConsoleTopFromWindowHeight(true, 20), 15);
    EXPECT_EQ(ConsoleTopFromWindowHeight(false, 0), 15);
}

TEST(OwnPlaneParamsTest, BuildsTheWordFromTheSwitches)
{
    OwnAircraftSwitches s;
    s.gearHandle = 1;
    s.landingLights = 1;
    s.beacon = 3;  // bit 0 counts
    s.engineCount = 2;
    s.throttles[0] = 0.5f;
    s.throttles[1] = 1.0f;
    s.running[0] = 1;
    s.running[1] = 1;
    s.running[2] = 1;  // beyond the engine count
    s.flapRatio = 0.5f;
    s.speedBrake = -0.5f;
    const uint32_t word = ApplyOwnPlaneParams(0, s);
    EXPECT_EQ(word & 1u, 1u);
    EXPECT_EQ((word >> 1) & 1u, 1u);
    EXPECT_EQ((word >> 4) & 1u, 1u);
    // The mean of the two throttles is 0.75, and 0.75 x 7 = 5.25 is cut to 5.
    EXPECT_EQ((word >> 16) & 7u, 5u);  // trunc(0.75 x 7)
    // One bit for each running engine; the third is flagged as running but lies beyond
    // engineCount, so 0x3 and not 0x7.
    EXPECT_EQ((word >> 6) & 0xFu, 0x3u);
    // 0.5 x 7 = 3.5 is cut to 3, not rounded to 4.
    EXPECT_EQ((word >> 10) & 7u, 3u);
    EXPECT_EQ((word >> 13) & 7u, 0u);  // armed speed brake
    EXPECT_EQ(word >> 20, 0u);

    OwnAircraftSwitches none;
    none.propMode[0] = 3;
    // Starts with all 20 low bits set, so any old bit that was not rewritten would show. With
    // propMode[0] at 3, bit 19 is the one left.
    EXPECT_EQ(ApplyOwnPlaneParams(0xFFFFFu, none), 1u << 19);  // no engines: throttle and engine bits clear
}

TEST(OwnPlaneParamsTest, SimulatorCodeByVersion)
{
    // Both ends of most version ranges are tried; 13000 lies above them and gets the fallback 11.
    const std::pair<int, int> cases[] = {{8000, 12},  {8999, 12},  {9700, 13},  {10000, 14}, {10999, 14},
                                         {11000, 16}, {11550, 16}, {12000, 17}, {12999, 17}, {13000, 11}};
    for (const auto& [version, code] : cases)
        EXPECT_EQ(FsdSimTypeForXPlaneVersion(version), code) << version;
}

TEST(KivLiveryTest, SplitsAirlineAndLivery)
{
    struct Case
    {
        std::string text, airline, livery;
    };
    const Case cases[] = {
        {"AFR", "AFR", ""}, {"AF", "AF", ""}, {"AFRX", "AFR", "X"}, {"AFR01", "AFR", "01"}, {"", "", ""}};
    for (const auto& c : cases)
    {
        // Filled beforehand, so that an empty result proves both outputs are overwritten even for
        // an empty text.
        std::string airline = "old", livery = "old";
        SplitKivLivery(c.text, airline, livery);
        EXPECT_EQ(airline, c.airline) << c.text;
        EXPECT_EQ(livery, c.livery) << c.text;
    }
}

TEST(SimColoursTest, NamesMatchExactly)
{
    EXPECT_EQ(ColourByName("green"), colGreen);
    EXPECT_EQ(ColourByName("red"), colRed);
    EXPECT_EQ(ColourByName("gray"), colGray);
    EXPECT_EQ(ColourByName("yellow"), colYellow);
    // Letter case counts, and a name that is not known gives white.
    EXPECT_EQ(ColourByName("Green"), colWhite);
    EXPECT_EQ(ColourByName(""), colWhite);
    EXPECT_FLOAT_EQ(colGreen[0], 0.1f);
    EXPECT_FLOAT_EQ(colRed[1], 0.2f);
}

}  // namespace
