/*
 * Checks the flat-earth geometry behind the traffic logic, then the small helpers for resolution
 * codes, sensitivity levels and rounding. Distances are in nautical miles, with 60 to a degree of
 * latitude, and angles are in degrees. Much of it pins down the answers for input without a real
 * result: a bearing of 0.0, a time of 9999 or a null row.
 */
#include "vembrel/core/TCASTrack.h"
#include "vembrel/core/TCASTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using TCAS2::TCAS2_priv::tcas_track;

TEST(TCASGeometry, Distance)
{
    struct Case
    {
        double lat1, lon1, lat2, lon2, nm;
    };
    // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees it is 60 * 0.5
    // = 30 nm. The tolerance is tight enough to hold the function to this flat formula, as the
    // great-circle distance there is about 0.0003 nm shorter.
    const Case cases[] = {
        {0, 0, 1, 0, 60},       {10, 20, 10, 20, 0},  {0, 0, 0, 1, 60},
        {60, 0, 60, 1, 30},     {-60, 0, -60, 1, 30}, {0, 179.9, 0, -179.9, 12},  // across the antimeridian
        {45, 10, 45.5, 10, 30},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(tcas_track::calc_distance(c.lat1, c.lon1, c.lat2, c.lon2), c.nm, 1e-6)
            << c.lat1 << "," << c.lon1 << " -> " << c.lat2 << "," << c.lon2;
}

TEST(TCASGeometry, Bearing)
{
    struct Case
    {
        double lat1, lon1, lat2, lon2, bearing;
    };
    const Case cases[] = {
        {10, 10, 11, 10, 0},  {10, 10, 10, 11, 90},   {10, 10, 9, 10, 180},    {10, 10, 10, 9, 270},
        {-10, 10, -9, 10, 0}, {-10, 10, -10, 11, 90}, {-10, 10, -11, 10, 180}, {-10, 10, -10, 9, 270},
        {-1, 0, 1, 0, 0},     {1, 0, -1, 0, 180},  // symmetric about the equator
        {0, 0, 0, 1, 90},     {0, 1, 0, 0, 270},   // on the equator
        {0, 0, 1, 1, 45},
    };
    for (const auto& c : cases)
    {
        const double b = tcas_track::headingto(c.lat1, c.lon1, c.lat2, c.lon2);
        ASSERT_TRUE(std::isfinite(b)) << c.lat1 << "," << c.lon1 << " -> " << c.lat2 << "," << c.lon2;
        // The comparison doesn't wrap around: a result of 359.9 would fail against 0, though it is
        // only 0.1 degrees away.
        EXPECT_NEAR(b, c.bearing, 0.5) << c.lat1 << "," << c.lon1 << " -> " << c.lat2 << "," << c.lon2;
    }
}

TEST(TCASGeometry, DegenerateBearingsStayFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Equal points and a NaN latitude give exactly 0.0, which a caller can't tell from due north.
    EXPECT_EQ(tcas_track::headingto(47, 8, 47, 8), 0.0);  // same point
    EXPECT_EQ(tcas_track::headingto(-33, 151, -33, 151), 0.0);
    EXPECT_EQ(tcas_track::headingto(nan, 8, 47, 8), 0.0);
    EXPECT_TRUE(std::isfinite(tcas_track::headingto(90, 0, 89, 0)));
    EXPECT_TRUE(std::isfinite(tcas_track::headingto(0, 0, 0, 180)));  // antipodal midpoint
    EXPECT_TRUE(std::isfinite(tcas_track::headingto(1e-12, 0, 1e-12, 1e-12)));
    // Points so close that rounding pushes the cosine past 1.
    for (double d = 1e-9; d < 1e-3; d *= 7)
        EXPECT_TRUE(std::isfinite(tcas_track::headingto(45, 7, 45 + d, 7))) << d;
}

TEST(TCASGeometry, NextPosition)
{
    auto p = tcas_track::posnext(10, 20, 0, 60);
    // 60 nm on heading 0 is one degree of latitude, so 10 becomes 11.
    EXPECT_NEAR(p.latitude, 11, 1e-9);
    EXPECT_NEAR(p.longitude, 20, 1e-9);
    p = tcas_track::posnext(60, 20, 90, 30);  // half a degree of latitude's worth east at 60N
    EXPECT_NEAR(p.longitude, 21, 1e-9);
    p = tcas_track::posnext(0, 179.9, 90, 12);  // brought back into -180..180
    // 12 nm on the equator is 0.2 degrees: 179.9 becomes 180.1, which wraps to -179.9.
    EXPECT_NEAR(p.longitude, -179.9, 1e-9);
    p = tcas_track::posnext(10, 20, -270, 60);  // heading normalised
    // Heading -270 is 90, due east, so the 60 nm become one degree divided by the cosine of
    // latitude 10.
    EXPECT_NEAR(p.longitude, 20 + 1 / std::cos(10 * M_PI / 180), 1e-9);
    p = tcas_track::posnext(90, 0, 90, 1);  // at the pole the east step stays finite
    EXPECT_TRUE(std::isfinite(p.longitude));
    EXPECT_GE(p.longitude, -180);
    EXPECT_LE(p.longitude, 180);
}

TEST(TCASGeometry, TimeToClosestApproach)
{
    // Intruder 5 nm north of the own aircraft, head-on at 300 kt each: 600 kt closure.
    tcas_track t("X", 47 + 5.0 / 60, 8, 10000, 0);
    t.track = 180;
    t.ground_speed = 300;
    EXPECT_NEAR(t.t2cpa(47, 8, 0, 300), 30, 1);
    // Predicted distance after those 30 s. At 600 kt the 0.05 nm allowed is 0.3 s of flight.
    EXPECT_NEAR(t.tau_distance(30, 47, 8, 0, 300), 0, 0.05);
    // Same track, same speed: no relative motion.
    t.track = 0;
    // With no relative speed the 5 nm gap stays constant, and 9999 stands for no closest approach.
    EXPECT_EQ(t.t2cpa(47, 8, 0, 300), 9999);
    // Both at the same point and standing still.
    tcas_track same("Y", 47, 8, 10000, 0);
    EXPECT_EQ(same.t2cpa(47, 8, 0, 0), 9999);
}

TEST(TCASTypes, LettersAndSenses)
{
    struct Case
    {
        TCAS2::RA_code code;
        const char* letter;
        int sense;
    };
    const Case cases[] = {{0, "", 0},    {1, "C", 1},   {2, "C", 1},   {3, "C", 1},   {4, "C", 1},
                          {-1, "D", -1}, {-2, "D", -1}, {-3, "D", -1}, {-4, "D", -1}, {50, "M", 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(TCAS2::RALetter(c.code), c.letter) << c.code;
        EXPECT_EQ(TCAS2::RASense(c.code), c.sense) << c.code;
    }
    // Not an inverse of RALetter, since several codes share a letter: 3 gives "C", which reads
    // back as 1.
    EXPECT_EQ(TCAS2::RAFromLetter("C"), 1);
    EXPECT_EQ(TCAS2::RAFromLetter("D"), -1);
    EXPECT_EQ(TCAS2::RAFromLetter("M"), 50);
    EXPECT_EQ(TCAS2::RAFromLetter("X"), 0);
    EXPECT_EQ(TCAS2::RAFromLetter(""), 0);
    EXPECT_EQ(TCAS2::RAFromLetter("Climb"), 1);
}

TEST(TCASTypes, SensitivityLevelsAndRounding)
{
    // Paired by index with the levels below, so both arrays must grow together. Each limit is
    // tested at its last altitude and one above: 512 is still level 0, 513 is level 1.
    const int altitudes[] = {0, 512, 513, 1256, 1257, 2560, 2561, 10000, 10001, 20000, 20001, 42000, 42001};
    const int levels[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6};
    for (size_t i = 0; i < std::size(altitudes); ++i)
        EXPECT_EQ(TCAS2::SensitivityLevelForAltitude(altitudes[i]), levels[i]) << altitudes[i];
    // Rows exist for levels up to 6; beyond either end the result is null and must be checked
    // before use.
    EXPECT_EQ(TCAS2::SLRowFor(-1), nullptr);
    EXPECT_EQ(TCAS2::SLRowFor(7), nullptr);
    EXPECT_EQ(TCAS2::SLRowFor(6)->ALIM, 700);
    EXPECT_EQ(TCAS2::RoundToInt(2.5), 2);  // halves to even
    EXPECT_EQ(TCAS2::RoundToInt(3.5), 4);
    // Too large for an int, so the result stops at the largest value instead of overflowing.
    EXPECT_EQ(TCAS2::RoundToInt(1e300), INT32_MAX);
    // The second argument is what NaN turns into.
    EXPECT_EQ(TCAS2::RoundToInt(std::nan(""), 9999), 9999);
}
