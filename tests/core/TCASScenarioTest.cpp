// Encounters flown second by second between two aircraft that both run the TCAS logic and
// exchange their coordination letters the way the traffic thread does: update_track, aural,
// then the letter of the resolution when the intruder is at RA level.
#include "TCASTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
struct Step
{
    int second;
    int levelA, auralA, raA;
    int levelB, auralB, raB;
};

// What a pilot does with a resolution: 1500 fpm for climb or descend, 2500 for the increased
// ones, level flight at most for the limiting ones, nothing for the others.
void Follow(TCAS2::RA_code ra, Flight& f)
{
    switch (ra)
    {
    case 1: f.verticalSpeed = std::max(f.verticalSpeed, 1500.0); break;
    case -1: f.verticalSpeed = std::min(f.verticalSpeed, -1500.0); break;
    case 2: f.verticalSpeed = 2500; break;
    case -2: f.verticalSpeed = -2500; break;
    case 4: f.verticalSpeed = std::max(f.verticalSpeed, 0.0); break;
    case -4: f.verticalSpeed = std::min(f.verticalSpeed, 0.0); break;
    default: break;
    }
}

struct Encounter
{
    std::string callsignA = "AAA";
    std::string callsignB = "BBB";
    Flight a;
    Flight b;
    int reportEvery = 1;
    bool coordinate = true;
    bool followRA = false;  // pilots fly the resolutions
    // Called before each second: lets a scenario change a flight (level-off, manoeuvre).
    std::function<void(int, Flight&, Flight&)> pilot;
    // Called after each second with what the two units decided.
    std::function<void(const Step&, Flight&, Flight&)> react;

    std::vector<Step> Fly(int seconds)
    {
        ManualClock clock;
        TCAS2::tcas_unit unitA(clock.AsClock()), unitB(clock.AsClock());
        std::vector<Step> steps;
        int levelA = 1, levelB = 1;
        for (int s = 0; s < seconds; ++s)
        {
            if (pilot)
                pilot(s, a, b);
            unitA.update_position(callsignA, a.latitude, a.longitude, int(a.altitude));
            unitB.update_position(callsignB, b.latitude, b.longitude, int(b.altitude));
            int auralA = 0, auralB = 0;
            if (s % reportEvery == 0)
            {
                levelA = unitA.update_track(callsignB, b.latitude, b.longitude, int(b.altitude));
                auralA = unitA.aural();
                levelB = unitB.update_track(callsignA, a.latitude, a.longitude, int(a.altitude));
                auralB = unitB.aural();
                if (coordinate && levelA == 4 && !unitA.resolution_code().empty())
                    unitB.update_resolution(callsignA, unitA.resolution_code());
                if (coordinate && levelB == 4 && !unitB.resolution_code().empty())
                    unitA.update_resolution(callsignB, unitB.resolution_code());
            }
            steps.push_back({s, levelA, auralA, unitA.ra, levelB, auralB, unitB.ra});
            if (followRA)
            {
                Follow(unitA.ra, a);
                Follow(unitB.ra, b);
            }
            if (react)
                react(steps.back(), a, b);
            clock.Advance(1);
            a.Fly(1);
            b.Fly(1);
        }
        return steps;
    }
};

int FirstSecondAtLevel(const std::vector<Step>& steps, int level)
{
    for (const auto& s : steps)
        if (s.levelA >= level)
            return s.second;
    return -1;
}

std::vector<int> AuralsA(const std::vector<Step>& steps)
{
    std::vector<int> codes;
    for (const auto& s : steps)
        if (s.auralA != 0)
            codes.push_back(s.auralA);
    return codes;
}

[[maybe_unused]] void Dump(const std::vector<Step>& steps)
{
    for (const auto& s : steps)
        printf("%3d A:L%d a%2d ra%3d  B:L%d a%2d ra%3d\n", s.second, s.levelA, s.auralA, s.raA, s.levelB, s.auralB,
               s.raB);
}

bool IsRAAnnouncement(int code) { return code >= 4 && code <= 15 && code != 13; }

// 1 nm is 1/60 degree of latitude.
constexpr double kNm = 1.0 / 60.0;
}  // namespace

TEST(TCASScenario, HeadOnSameLevel)
{
    Encounter e;
    e.followRA = true;
    e.a = {47, 8, 15000, 0, 300, 0};
    e.b = {47 + 12 * kNm, 8, 15000, 180, 300, 0};
    const auto steps = e.Fly(140);
    if (getenv("TCAS_DUMP"))
        Dump(steps);

    const int ta = FirstSecondAtLevel(steps, 3);
    const int ra = FirstSecondAtLevel(steps, 4);
    ASSERT_GT(ta, 0);
    ASSERT_GT(ra, ta);
    // TA at tau 45 s (7.5 nm, 27 s in), RA at tau 30 s (5 nm, 42 s in), within the re-evaluation steps.
    EXPECT_NEAR(ta, 27, 3);
    EXPECT_NEAR(ra, 42, 3);

    const auto codes = AuralsA(steps);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), 1) << "traffic first";
    const auto firstRA = std::find_if(codes.begin(), codes.end(), IsRAAnnouncement);
    ASSERT_NE(firstRA, codes.end());
    EXPECT_EQ(std::count(codes.begin(), firstRA, 1), 1) << "traffic announced once before the resolution";
    EXPECT_NE(std::find(firstRA, codes.end(), 13), codes.end()) << "weakening as the threat drops to TA";
    EXPECT_EQ(steps.back().raA, 0);
    EXPECT_LE(steps.back().levelA, 2);

    // Coordinated: once both hold a resolution, their senses are opposite, and flying them
    // separates the two aircraft vertically.
    bool bothResolved = false;
    for (const auto& s : steps)
    {
        if (TCAS2::RASense(s.raA) != 0 && TCAS2::RASense(s.raB) != 0)
        {
            bothResolved = true;
            if (s.second > ra + 3)
            {
                EXPECT_NE(TCAS2::RASense(s.raA), TCAS2::RASense(s.raB)) << "second " << s.second;
            }
        }
    }
    EXPECT_TRUE(bothResolved);
    EXPECT_GT(std::fabs(e.a.altitude - e.b.altitude), 600);
}

TEST(TCASScenario, CoordinationLowerCallsignKeepsItsSense)
{
    for (bool aIsLower : {true, false})
    {
        Encounter e;
        e.callsignA = aIsLower ? "AAA" : "ZZZ";
        e.callsignB = "MMM";
        e.followRA = true;
        e.a = {47, 8, 15000, 0, 300, 0};
        e.b = {47 + 12 * kNm, 8, 15000, 180, 300, 0};
        const auto steps = e.Fly(70);
        auto first = std::find_if(steps.begin(), steps.end(), [](const Step& s) { return s.raA != 0 && s.raB != 0; });
        ASSERT_NE(first, steps.end());
        // Both first chose the same sense (the geometry is symmetric).
        ASSERT_EQ(TCAS2::RASense(first->raA), TCAS2::RASense(first->raB));
        const int initialSense = TCAS2::RASense(first->raA);
        // The coordination letters cross in the same second; the re-evaluation follows at once.
        ASSERT_LT(first + 2, steps.end());
        const Step& last = *(first + 2);
        if (aIsLower)
        {
            EXPECT_EQ(TCAS2::RASense(last.raA), initialSense) << "the lower callsign keeps its sense";
            EXPECT_EQ(TCAS2::RASense(last.raB), -initialSense);
        }
        else
        {
            EXPECT_EQ(TCAS2::RASense(last.raB), initialSense) << "the lower callsign keeps its sense";
            EXPECT_EQ(TCAS2::RASense(last.raA), -initialSense);
        }
    }
}

TEST(TCASScenario, WithoutCoordinationBothChooseTheSameSense)
{
    Encounter e;
    e.coordinate = false;
    e.a = {47, 8, 15000, 0, 300, 0};
    e.b = {47 + 12 * kNm, 8, 15000, 180, 300, 0};
    const auto steps = e.Fly(60);
    const Step& last = steps.back();
    ASSERT_NE(last.raA, 0);
    EXPECT_EQ(TCAS2::RASense(last.raA), TCAS2::RASense(last.raB));
}

TEST(TCASScenario, Crossing)
{
    Encounter e;
    // B comes from the east, flying west, and both reach the crossing point after 60 s.
    e.a = {47, 8, 12000, 0, 300, 0};
    e.b = {47 + 5 * kNm, 8 + 5 * kNm / std::cos(47.08 * M_PI / 180), 12200, 270, 300, 0};
    const auto steps = e.Fly(120);
    EXPECT_GT(FirstSecondAtLevel(steps, 3), 0);
    EXPECT_GT(FirstSecondAtLevel(steps, 4), FirstSecondAtLevel(steps, 3));
    EXPECT_EQ(steps.back().raA, 0);
}

TEST(TCASScenario, Overtaking)
{
    Encounter e;
    // B 3 nm behind on the same track, 150 kt faster, 200 ft above.
    e.a = {47, 8, 9000, 90, 250, 0};
    e.b = {47, 8 - 3 * kNm / std::cos(47 * M_PI / 180), 9200, 90, 400, 0};
    const auto steps = e.Fly(150);
    if (getenv("TCAS_DUMP"))
        Dump(steps);
    const int ra = FirstSecondAtLevel(steps, 4);
    ASSERT_GT(ra, 0);
    // Closure 150 kt: RA at tau 25 s (SL 3) when about 1 nm remains, after some 47 s.
    EXPECT_NEAR(ra, 47, 4);
    EXPECT_EQ(steps.back().raA, 0);
}

TEST(TCASScenario, LevelOffAboveGivesNoResolution)
{
    Encounter e;
    // B climbs towards A from 3000 ft below at 1500 fpm and levels off 1000 ft below, head-on.
    e.a = {47, 8, 15000, 0, 250, 0};
    e.b = {47 + 12 * kNm, 8, 12000, 180, 250, 1500};
    e.pilot = [](int, Flight&, Flight& b) {
        if (b.altitude >= 14000)
        {
            b.altitude = 14000;
            b.verticalSpeed = 0;
        }
    };
    const auto steps = e.Fly(160);
    EXPECT_EQ(FirstSecondAtLevel(steps, 4), -1);
    for (const auto& s : steps)
        EXPECT_FALSE(IsRAAnnouncement(s.auralA)) << "second " << s.second;
}

TEST(TCASScenario, ClimbingThroughGivesResolution)
{
    Encounter e;
    // The same, but B keeps climbing through A's level.
    e.a = {47, 8, 15000, 0, 250, 0};
    e.b = {47 + 12 * kNm, 8, 12000, 180, 250, 1500};
    const auto steps = e.Fly(160);
    EXPECT_GT(FirstSecondAtLevel(steps, 4), 0);
}

TEST(TCASScenario, LowLevelGivesTrafficOnly)
{
    Encounter e;
    e.a = {47, 8, 400, 0, 120, 0};
    e.b = {47 + 4 * kNm, 8, 450, 180, 120, 0};
    const auto steps = e.Fly(80);
    EXPECT_GT(FirstSecondAtLevel(steps, 3), 0);
    EXPECT_EQ(FirstSecondAtLevel(steps, 4), -1);
}

TEST(TCASScenario, FiveSecondReportsStillAlert)
{
    Encounter e;
    e.reportEvery = 5;
    e.a = {47, 8, 15000, 0, 300, 0};
    e.b = {47 + 12 * kNm, 8, 15000, 180, 300, 0};
    const auto steps = e.Fly(140);
    EXPECT_GT(FirstSecondAtLevel(steps, 3), 0);
    EXPECT_GT(FirstSecondAtLevel(steps, 4), 0);
    EXPECT_EQ(steps.back().raA, 0);
}

TEST(TCASScenario, DivergingTrafficStaysOther)
{
    Encounter e;
    e.a = {47, 8, 15000, 0, 300, 0};
    e.b = {47 - 3 * kNm, 8, 15000, 180, 300, 0};
    const auto steps = e.Fly(60);
    for (const auto& s : steps)
        EXPECT_LE(s.levelA, 2) << "second " << s.second;
}

// A descends as told; 8 s later the intruder (without TCAS), 300 ft above, dives at 4000 fpm:
// A's descent no longer separates them and its resolution reverses to a climb, announced as
// "climb, climb now".
TEST(TCASScenario, ReversalWhenTheIntruderDescendsToo)
{
    Encounter e;
    e.coordinate = false;
    e.a = {47, 8, 15000, 0, 300, 0};
    e.b = {47 + 12 * kNm, 8, 15300, 180, 300, 0};
    int descentSince = -1;
    e.react = [&](const Step& s, Flight& a, Flight& b) {
        Follow(s.raA, a);
        if (descentSince < 0 && TCAS2::RASense(s.raA) < 0)
            descentSince = s.second;
        if (descentSince >= 0 && s.second == descentSince + 8)
            b.verticalSpeed = -4000;
    };
    const auto steps = e.Fly(100);
    if (getenv("TCAS_DUMP"))
        Dump(steps);
    auto down = std::find_if(steps.begin(), steps.end(), [](const Step& s) { return TCAS2::RASense(s.raA) < 0; });
    ASSERT_NE(down, steps.end());
    auto up = std::find_if(down, steps.end(), [](const Step& s) { return TCAS2::RASense(s.raA) > 0; });
    ASSERT_NE(up, steps.end()) << "no reversal";
    EXPECT_EQ(up->raA, 1);
    EXPECT_EQ(up->auralA, 8);
    // One reversal per encounter: no second change back to a descent.
    EXPECT_EQ(std::find_if(up, steps.end(), [](const Step& s) { return s.raA == -1; }), steps.end());
}

// Traffic that is not closing is "other" or "proximate" by distance and relative altitude alone.
TEST(TCASScenario, ProximateAndOtherTraffic)
{
    struct Case
    {
        double aheadNm, aboveFt;
        int level;
    };
    const Case cases[] = {{4, 0, 2}, {4, 1100, 2}, {4, -1199, 2}, {4, 1300, 1}, {7, 0, 1}, {16, 0, 1}};
    for (const auto& c : cases)
    {
        Encounter e;
        e.a = {47, 8, 15000, 0, 250, 0};
        e.b = {47 + c.aheadNm * kNm, 8, 15000 + c.aboveFt, 0, 400, 0};  // ahead and pulling away
        const auto steps = e.Fly(6);
        EXPECT_EQ(steps.back().levelA, c.level) << c.aheadNm << " nm, " << c.aboveFt << " ft";
    }
}
