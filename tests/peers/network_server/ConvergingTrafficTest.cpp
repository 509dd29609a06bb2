// The demo world's converging aircraft against the plugin's own TCAS logic, on a clock the test
// moves: the own aircraft reports its position every 5 s as the plugin does, the world places the
// converging aircraft every second, and the TCAS sees both. Whenever a pilot connects in the air, a
// traffic advisory comes within a few minutes, lasts long enough to be seen, comes again after it
// has passed, and never turns into a resolution advisory.

#include "ConvergingTraffic.h"
#include "DemoWorld.h"
#include "vembrel/core/TCASUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kTrafficAdvisory = 3, kResolutionAdvisory = 4;

struct OwnFlight
{
    double latitude = 48.3538, longitude = 11.7861, altitudeFt, trackDeg, speedKt, climbFpm;

    void Fly(double seconds)
    {
        const double nm = speedKt * seconds / 3600.0, rad = trackDeg * M_PI / 180.0;
        latitude += std::cos(rad) * nm / 60.0;
        longitude += std::sin(rad) * nm / 60.0 / std::cos(latitude * M_PI / 180.0);
        altitudeFt += climbFpm * seconds / 60.0;
    }
};

// The TCAS level of the converging aircraft at every second of a flight of `seconds`.
std::vector<int> Levels(const DemoWorld::Converging& entry, OwnFlight own, int seconds, int* announced = nullptr,
                        double startSeconds = 0)
{
    auto now = std::make_shared<time_t>(1'700'000'000);
    TCAS2::tcas_unit tcas([now] { return *now; });
    ConvergingTraffic traffic(entry, startSeconds);
    std::vector<int> levels;
    for (int t = 0; t < seconds; ++t)
    {
        own.Fly(1);
        ++*now;
        tcas.update_position("TVL101", own.latitude, own.longitude, static_cast<int>(own.altitudeFt));
        if (t % 5 == 0)
            traffic.OwnReport(t, own.latitude, own.longitude, own.altitudeFt, false);
        int level = 0;
        if (const auto at = traffic.At(t))
        {
            level = tcas.update_track(entry.callsign, at->latitude, at->longitude, static_cast<int>(at->altitudeFt));
            if (tcas.aural() == 1 && announced)
                ++*announced;
        }
        levels.push_back(level);
    }
    return levels;
}

struct Advisory
{
    int from, seconds;
};

std::vector<Advisory> Advisories(const std::vector<int>& levels)
{
    std::vector<Advisory> out;
    for (int t = 0; t < int(levels.size()); ++t)
        if (levels[t] == kTrafficAdvisory && (t == 0 || levels[t - 1] != kTrafficAdvisory))
            out.push_back({t, 1});
        else if (levels[t] == kTrafficAdvisory)
            ++out.back().seconds;
    return out;
}

TEST(ConvergingTrafficTest, TheDemoWorldsAircraftGivesATrafficAdvisorySoonAndAgainNeverAResolution)
{
    const DemoWorld world = DemoWorld::Load(DEMO_WORLD_FILE);
    ASSERT_EQ(world.converging.size(), 1u);
    const struct
    {
        const char* what;
        OwnFlight own;
    } flights[] = {
        {"cruising as the demo flight does", {.altitudeFt = 5237, .trackDeg = 200, .speedKt = 250, .climbFpm = 0}},
        {"climbing out", {.altitudeFt = 1700, .trackDeg = 260, .speedKt = 160, .climbFpm = 1800}},
        {"eastwards at 3000 ft", {.altitudeFt = 3000, .trackDeg = 80, .speedKt = 250, .climbFpm = 0}},
        {"slow, northwards", {.altitudeFt = 4000, .trackDeg = 0, .speedKt = 120, .climbFpm = 0}},
    };
    for (const auto& f : flights)
    {
        SCOPED_TRACE(f.what);
        int announced = 0;
        const std::vector<int> levels = Levels(world.converging[0], f.own, 600, &announced);
        const std::vector<Advisory> advisories = Advisories(levels);
        ASSERT_GE(advisories.size(), 2u);
        EXPECT_LE(advisories[0].from, 120) << "the first advisory comes within two minutes of the connect";
        for (const Advisory& a : advisories)
            EXPECT_GE(a.seconds, 30) << "an advisory at " << a.from << " s lasts long enough to be seen";
        EXPECT_LE(advisories[1].from - advisories[0].from, 300) << "and comes again within five minutes";
        EXPECT_EQ(announced, int(advisories.size())) << "each one announced once";
        for (int level : levels)
            ASSERT_LT(level, kResolutionAdvisory);
    }
}

// Started some way into its path (as tests do, to wait less) it still shows behind first, below an
// advisory, and the advisory comes as much sooner.
TEST(ConvergingTrafficTest, StartedIntoItsPathItStillComesUpFromBehindAndTheAdvisoryComesSooner)
{
    const DemoWorld world = DemoWorld::Load(DEMO_WORLD_FILE);
    ASSERT_EQ(world.converging.size(), 1u);
    const OwnFlight own{.altitudeFt = 3000, .trackDeg = 80, .speedKt = 250, .climbFpm = 0};
    const std::vector<Advisory> whole = Advisories(Levels(world.converging[0], own, 300));
    ASSERT_FALSE(whole.empty());
    const std::vector<int> levels = Levels(world.converging[0], own, 300, nullptr, 40);
    const std::vector<Advisory> started = Advisories(levels);
    ASSERT_FALSE(started.empty());
    EXPECT_NEAR(started[0].from, whole[0].from - 40, 5);
    const auto seen = std::find_if(levels.begin(), levels.end(), [](int level) { return level > 0; });
    ASSERT_NE(seen, levels.end());
    EXPECT_LT(*seen, kTrafficAdvisory) << "first seen as traffic, not yet an advisory";
    EXPECT_GE(started[0].from - int(seen - levels.begin()), 10) << "seen long enough before its advisory";
    for (int level : levels)
        ASSERT_LT(level, kResolutionAdvisory);
}

// On the ground there is no converging aircraft; once in the air it comes after two reports.
TEST(ConvergingTrafficTest, OnlyWhileTheOwnAircraftFlies)
{
    DemoWorld::Converging entry{"KLM9X", "B738", 1.5, 0.3, 500, 50};
    ConvergingTraffic traffic(entry);
    traffic.OwnReport(0, 48.35, 11.78, 1487, true);
    traffic.OwnReport(5, 48.35, 11.77, 1487, true);
    EXPECT_FALSE(traffic.At(6));
    traffic.OwnReport(10, 48.35, 11.76, 1600, false);
    EXPECT_FALSE(traffic.At(11));
    traffic.OwnReport(15, 48.35, 11.75, 1700, false);
    const auto at = traffic.At(16);
    ASSERT_TRUE(at);
    // Behind a westbound aircraft (east of it), 500 ft above where it is now, on its track.
    EXPECT_GT(at->longitude, 11.75);
    EXPECT_NEAR(at->altitudeFt, 1720 + 500, 1);
    EXPECT_NEAR(at->heading, 270, 1);
    traffic.OwnReport(20, 48.35, 11.74, 1487, true);
    EXPECT_FALSE(traffic.At(21));
}
}  // namespace
