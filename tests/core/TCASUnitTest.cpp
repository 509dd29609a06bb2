/*
 * Drives a tcas_unit with hand-made traffic and a manually advanced clock, and checks its vertical
 * speed band, resolutions, spoken codes and track upkeep. Tests of the decision logic write the
 * unit's fields and tracks directly, then call find_vs, resolution or aural. The position and
 * track tests build a unit of their own and feed it reports, because speed, level and tracks have
 * to come out of those. Results depend on time: a repeated call in the same second or within a
 * hold period can return the earlier answer.
 */
#include "TCASTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using TCAS2::tcas_unit;

namespace
{
class TCASUnitTest : public ::testing::Test
{
protected:
    TCASUnitTest() : unit(clock.AsClock())
    {
        unit.altitude = 10000;
        unit.sensitivity_level = 3;
    }
    // emplace does not replace an entry, so a second track with a callsign already present is
    // silently dropped; clear the tracks before reusing one.
    void AddTrack(const TCAS2::TCAS2_priv::tcas_track& t) { unit.tracks.emplace(t.callsign, t); }
    // Only traffic above and below at these vertical speeds (none where 0), each blocking the way to it.
    void PlaceBlockingTraffic(int aboveVs, int belowVs)
    {
        unit.tracks.clear();
        if (aboveVs != 0)
            AddTrack(BlockingTrack("ABOVE", true, aboveVs, unit.altitude));
        if (belowVs != 0)
            AddTrack(BlockingTrack("BELOW", false, belowVs, unit.altitude));
    }

    // Must stay declared before unit: members are initialised in this order, and the unit's
    // constructor takes its time source from the clock.
    ManualClock clock;
    tcas_unit unit;
};
}  // namespace

TEST_F(TCASUnitTest, SafeBandGaps)
{
    struct Case
    {
        const char* what;
        int aboveVs;  // blocks from aboveVs - 500 up
        int belowVs;  // blocks up to belowVs + 500
        int ownVs;
        // These are the blocked speeds next to the gap, not the first free ones: 3000 above and
        // -4000 below give 3000 - 500 = 2500 and -4000 + 500 = -3500.
        int lower, upper;
    };
    // The first two rows sit on either side of the smallest usable gap, in steps of 100 fpm.
    // Blocked up to 0 and from 500 leaves 100 to 400, four steps, and both bounds come back as
    // -4200. Blocked up to -100 leaves 0 to 400, five steps, which is enough.
    const Case cases[] = {
        {"400 fpm gap is not usable", 1000, -500, 0, -4200, -4200},
        {"500 fpm gap is usable", 1000, -600, 0, -100, 500},
        {"free above", 3000, -4000, 0, -3500, 2500},
        {"own speed above the top bin searches downward only", 3000, -4000, 5000, -3500, 2500},
        {"own speed below the bottom", 3000, -4000, -9000, -3500, 2500},
    };
    for (const auto& c : cases)
    {
        unit.tracks.clear();
        unit.vertical_speed = c.ownVs;
        AddTrack(BlockingTrack("ABOVE", true, c.aboveVs, unit.altitude));
        AddTrack(BlockingTrack("BELOW", false, c.belowVs, unit.altitude));
        int lower = 1, upper = 1;
        unit.find_vs(lower, upper);
        EXPECT_EQ(lower, c.lower) << c.what;
        EXPECT_EQ(upper, c.upper) << c.what;
    }
}

TEST_F(TCASUnitTest, CoordinationMarksFreedWhenTooLittleIsLeft)
{
    unit.vertical_speed = 0;
    auto below = BlockingTrack("BELOW", false, -500, unit.altitude);  // blocks up to 0 fpm
    below.ra_code = 1;                                                // and it climbs
    AddTrack(below);
    int lower = 0, upper = 0;
    unit.find_vs(lower, upper);
    // 100..400 fpm is too narrow; the climb band blocked only by coordination is freed again.
    EXPECT_EQ(lower, 400);
    // No intruder is above, so once the climb band is freed the upper bound is 4200. The lower
    // bound is 400, not the 0 fpm up to which BELOW blocks.
    EXPECT_EQ(upper, 4200);

    // With room left, the coordination marks hold: the intruder climbs, so the own aircraft
    // must not.
    unit.tracks.clear();
    auto far = BlockingTrack("FAR", false, -3000, unit.altitude);  // blocks up to -2500
    far.ra_code = 1;
    AddTrack(far);
    unit.find_vs(lower, upper);
    EXPECT_EQ(lower, -2500);
    EXPECT_EQ(upper, 500);
}

TEST_F(TCASUnitTest, NoOwnLevelUsesAMarginWithoutLeavingTheTable)
{
    unit.sensitivity_level = -1;
    TCAS2::TCAS2_priv::tcas_track t("X", 0, 0, 10100, 0);
    t.level = 4;
    t.range_tau = 20;
    t.tau = 20;
    AddTrack(t);
    int lower = 0, upper = 0;
    unit.find_vs(lower, upper);
    EXPECT_LE(lower, upper);
}

struct ResolutionCase
{
    const char* what;
    int aboveVs, belowVs;  // 0 = no such intruder
    int ownVs;
    // The sign gives the sense: 1 climb, 2 increase climb, 3 keep climbing, 4 limit descent, and
    // the same downward when negative, so -4 limits the climb. 0 is no resolution, 50 keeps the
    // vertical speed.
    TCAS2::RA_code current;
    bool reversalDone, pending;
    TCAS2::RA_code expected;
    bool reversalAfter;
};

TEST_F(TCASUnitTest, ResolutionRules)
{
    // The outcome follows from where the own speed lies against the band. Traffic below at -500
    // blocks up to 0: -1000 is inside and gives a climb, 0 is on the edge and gives 50. At -1500
    // it blocks up to -1000, so 0 is free and only the descent is limited. The resolution in force
    // matters too: the same -1000 gives 2 after a climb and a reversal to 1 after a descend.
    const ResolutionCase cases[] = {
        {"below: climb", 0, -500, -1000, 0, false, false, 1, false},
        {"above: descend", 500, 0, 1000, 0, false, false, -1, false},
        {"on the edge keeps", 0, -500, 0, 0, false, false, 50, false},
        {"limit descent", 0, -1500, 0, 0, false, false, 4, false},
        {"limit climb", 1500, 0, 0, 0, false, false, -4, false},
        {"bounded band keeps", 1500, -1500, 0, 0, false, false, 50, false},
        {"bounded, corrective, fast climb kept", 1500, -1500, 900, 1, false, false, 3, false},
        {"bounded, corrective, fast descent kept", 1500, -1500, -900, -1, false, false, -3, false},
        {"climbing too little: increase climb", 0, -500, -1000, 1, false, false, 2, false},
        {"descend reversed to climb", 0, -500, -1000, -1, false, false, 1, true},
        {"second reversal refused", 0, -500, -1000, -1, true, false, -2, true},
        {"second reversal on coordination", 0, -500, -1000, -1, true, true, 1, true},
        {"climb reversed to descend", 500, 0, 1000, 1, false, false, -1, true},
        {"descending too little: increase descent", 500, 0, 1000, -2, false, false, -2, false},
        {"limit climb follows a corrective", 1500, 0, 0, 1, false, false, -4, false},
    };
    for (const auto& c : cases)
    {
        PlaceBlockingTraffic(c.aboveVs, c.belowVs);
        unit.vertical_speed = c.ownVs;
        unit.ra = c.current;
        unit.reversal_done = c.reversalDone;
        unit.coordination_pending = c.pending;
        // Makes the last resolution old enough to be replaced. The clock does not move in this
        // loop, so otherwise the hold time could keep the standing code.
        unit.last_resolution = 0;
        EXPECT_EQ(unit.resolution(), c.expected) << c.what;
        EXPECT_EQ(unit.reversal_done, c.reversalAfter) << c.what;
        // The flag permits one more reversal and is used up by the call, whether or not the case
        // needed it.
        EXPECT_FALSE(unit.coordination_pending) << c.what;
    }
}

TEST_F(TCASUnitTest, ResolutionIsHeldAndEndsWithTheThreat)
{
    AddTrack(BlockingTrack("BELOW", false, -500, unit.altitude));
    unit.vertical_speed = -1000;
    EXPECT_EQ(unit.resolution(), 1);
    unit.vertical_speed = 2000;
    // 3 s is still within the hold, and one more second ends it. BELOW blocks up to 0 fpm, so 2000
    // fpm is clear of it and the climb gives way to 50.
    clock.Advance(3);
    EXPECT_EQ(unit.resolution(), 1);  // held for more than 3 s
    clock.Advance(1);
    EXPECT_EQ(unit.resolution(), 50);
    unit.tracks.begin()->second.level = 3;
    unit.reversal_done = true;
    clock.Advance(4);
    EXPECT_EQ(unit.resolution(), 0);
    EXPECT_FALSE(unit.reversal_done);
}

TEST_F(TCASUnitTest, AuralCodes)
{
    // A traffic advisory is announced once.
    auto ta = BlockingTrack("TA", true, 0, unit.altitude);
    ta.level = 3;
    AddTrack(ta);
    EXPECT_EQ(unit.aural(), 1);
    EXPECT_EQ(unit.aural(), 1);  // same second: the stored code
    clock.Advance(1);
    EXPECT_EQ(unit.aural(), 0);
    clock.Advance(1);
    EXPECT_EQ(unit.aural(), 0);
    // The TA ends without a resolution: nothing to clear.
    unit.tracks.begin()->second.level = 1;
    clock.Advance(1);
    EXPECT_EQ(unit.aural(), 0);

    // A resolution: climb while below the intruder is a crossing climb.
    unit.tracks.clear();
    AddTrack(BlockingTrack("RA", false, -500, unit.altitude));
    // 200 ft above the own 10000 ft, which makes this climb a crossing one;
    // AuralFollowsTheResolutionChange sets both altitudes equal to rule that out.
    unit.ra_altitude = unit.altitude + 200;
    unit.vertical_speed = -1000;
    clock.Advance(2);
    EXPECT_EQ(unit.aural(), 14);
    EXPECT_EQ(unit.resolution_code(), "C");
    // The threat drops to TA: weakening; then it is gone: clear of conflict, once.
    unit.tracks.begin()->second.level = 3;
    clock.Advance(1);
    EXPECT_EQ(unit.aural(), 13);
    unit.tracks.begin()->second.level = 1;
    clock.Advance(1);
    EXPECT_EQ(unit.aural(), 3);
    clock.Advance(1);
    EXPECT_EQ(unit.aural(), 0);
}

TEST_F(TCASUnitTest, AuralFollowsTheResolutionChange)
{
    struct Case
    {
        const char* what;
        int aboveVs, belowVs, ownVs;
        TCAS2::RA_code previous;
        TCAS2::RA_code ra;
        int aural;
    };
    // The spoken code depends on the change, not just on the new resolution: limiting the climb
    // gives 6 from none but 13 after a climb, where it is a weakening.
    const Case cases[] = {
        {"limit descent from none", 0, -1500, 0, 0, 4, 7},
        {"limit climb from none", 1500, 0, 0, 0, -4, 6},
        {"limit climb after a climb weakens", 1500, 0, 0, 1, -4, 13},
        {"limit descent after keep-vs", 0, -1500, 0, 50, 4, 7},
        {"reversal to climb", 0, -500, -1000, -1, 1, 8},
        {"reversal to descend", 500, 0, 1000, 1, -1, 9},
        {"increase climb", 0, -500, -1000, 1, 2, 10},
        {"increase descent", 500, 0, 1000, -1, -2, 11},
        {"keep climbing", 1500, -1500, 900, 1, 3, 12},
        {"keep vertical speed", 1500, -1500, 0, 0, 50, 12},
    };
    for (const auto& c : cases)
    {
        PlaceBlockingTraffic(c.aboveVs, c.belowVs);
        unit.vertical_speed = c.ownVs;
        unit.ra = c.previous;
        unit.reversal_done = false;
        unit.aural_code = 0;
        unit.ra_altitude = unit.altitude;
        clock.Advance(1);
        unit.last_resolution = *clock.now - 10;  // due for a new resolution
        EXPECT_EQ(unit.aural(), c.aural) << c.what;
        EXPECT_EQ(unit.ra, c.ra) << c.what;
    }
}

TEST_F(TCASUnitTest, CoordinationTieBreak)
{
    AddTrack(BlockingTrack("BBB", true, 0, unit.altitude));
    unit.callsign = "AAA";
    unit.ra = -1;
    // When both aircraft apply this rule to the same two callsigns, just one of them gives way.
    // AAA sorts before BBB and keeps its descent, and the received sense is not stored.
    unit.update_resolution("BBB", "D");  // same sense; own callsign sorts first: keep
    EXPECT_FALSE(unit.coordination_pending);
    EXPECT_EQ(unit.tracks.at("BBB").ra_code, 0);

    unit.callsign = "CCC";
    unit.update_resolution("BBB", "D");  // own callsign sorts after: re-evaluate
    EXPECT_TRUE(unit.coordination_pending);
    EXPECT_EQ(unit.tracks.at("BBB").ra_code, -1);

    unit.coordination_pending = false;
    unit.update_resolution("BBB", "C");  // opposite sense: stored only
    EXPECT_FALSE(unit.coordination_pending);
    EXPECT_EQ(unit.tracks.at("BBB").ra_code, 1);

    unit.update_resolution("NOBODY", "C");  // unknown sender: ignored
    EXPECT_EQ(unit.tracks.count("NOBODY"), 0u);
}

TEST_F(TCASUnitTest, OwnPositionAndSensitivity)
{
    tcas_unit own(clock.AsClock());
    own.update_position("OWN", 47, 8, 5000);
    clock.Advance(1);
    // One knot is about one minute of latitude per hour, so one second at 250 kt is 250 / 3600
    // minutes, divided by 60 for degrees. 20 ft in that second is 1200 fpm.
    own.update_position("OWN", 47 + 250.0 / 3600 / 60, 8, 5020);  // 250 kt north, climbing 1200 fpm
    EXPECT_EQ(own.ground_speed, 250);
    EXPECT_EQ(own.vertical_speed, 1200);
    EXPECT_EQ(own.track, 0);
    EXPECT_EQ(own.sensitivity_level, 3);
    EXPECT_EQ(own.callsign, "OWN");

    // During a resolution the level only rises.
    own.ra = 1;
    clock.Advance(1);
    own.update_position("OWN", 47 + 500.0 / 3600 / 60, 8, 2000);
    EXPECT_EQ(own.sensitivity_level, 3);
    clock.Advance(1);
    own.update_position("OWN", 47 + 750.0 / 3600 / 60, 8, 20500);
    EXPECT_EQ(own.sensitivity_level, 5);

    // Standing still: no level and no resolution; the still aircraft is taken every 4 s.
    own.aural_code = 4;
    const double lat = own.latitude;
    clock.Advance(1);
    own.update_position("OWN", lat, 8, 20500);
    EXPECT_EQ(own.sensitivity_level, 5);  // not taken: same place within 4 s
    clock.Advance(4);
    own.update_position("OWN", lat, 8, 20500);
    // 5 s have passed since the last position taken, and the speed is now 0. Losing the level also
    // ends the resolution, so the rule that the level only rises does not apply here.
    EXPECT_EQ(own.sensitivity_level, -1);
    EXPECT_EQ(own.ra, 0);
    EXPECT_EQ(own.aural_code, 0);
}

TEST_F(TCASUnitTest, TrackLifecycle)
{
    tcas_unit own(clock.AsClock());
    // Own aircraft flying east at 250 kt, 10000 ft.
    Flight me{47, 8, 10000, 90, 250, 0};
    own.update_position("OWN", me.latitude, me.longitude, 10000);
    clock.Advance(1);
    me.Fly(1);
    own.update_position("OWN", me.latitude, me.longitude, 10000);

    EXPECT_EQ(own.update_track("X", 47.1, 8, 10000), 1);  // first report
    EXPECT_EQ(own.tracks.at("X").distance, -1);
    EXPECT_EQ(own.update_track("X", 47.2, 8, 10000), 1);  // same second: nothing changes
    EXPECT_EQ(own.tracks.at("X").latitude, 47.1);
    clock.Advance(5);
    own.update_track("X", 47.1, 8, 10000);  // same place within 10 s: ignored
    EXPECT_EQ(own.tracks.at("X").distance, -1);
    clock.Advance(6);
    own.update_track("X", 47.1, 8, 10000);  // after more than 10 s: evaluated
    EXPECT_GT(own.tracks.at("X").distance, 0);
    EXPECT_EQ(own.get_vspeed("X"), 0);
    EXPECT_EQ(own.get_vspeed("NOBODY"), 0);

    // A track not heard is removed by the cleanup 11 to 22 s after its last report.
    for (int i = 0; i < 25; ++i)
    {
        // 25 s outlast the 22 s limit. The loop sends nothing but own positions, so the cleanup
        // has to run from update_position.
        clock.Advance(1);
        me.Fly(1);
        own.update_position("OWN", me.latitude, me.longitude, 10000);
    }
    EXPECT_EQ(own.tracks.count("X"), 0u);
}

TEST_F(TCASUnitTest, HighVerticalRateIsBelievedAfterThreeSeconds)
{
    tcas_unit own(clock.AsClock());
    Flight me{47, 8, 10000, 0, 250, 0};
    // 3 nm ahead and head-on: 250 + 250 = 500 kt closes that in about 22 s, while it climbs from
    // 2000 ft below. 2600 fpm is 43.3 ft a second, so the whole-foot altitudes rise by 43 or 44
    // ft.
    Flight it{47 + 3.0 / 60, 8, 8000, 180, 250, 2600};
    own.update_position("OWN", me.latitude, me.longitude, 10000);
    own.update_track("IT", it.latitude, it.longitude, int(it.altitude));
    std::vector<int> levels;
    for (int s = 1; s <= 6; ++s)
    {
        clock.Advance(1);
        me.Fly(1);
        it.Fly(1);
        own.update_position("OWN", me.latitude, me.longitude, 10000);
        levels.push_back(own.update_track("IT", it.latitude, it.longitude, int(it.altitude)));
        // The start of the high rate is on record by now, while last_tau stays 0 until the rate
        // has lasted.
        if (s == 2)
        {
            EXPECT_NE(own.tracks.at("IT").high_vs_since, 0);
        }
        if (s <= 3)
        {
            EXPECT_EQ(own.tracks.at("IT").last_tau, 0) << "evaluated at second " << s;
        }
    }
    EXPECT_NE(own.tracks.at("IT").last_tau, 0);
}

TEST_F(TCASUnitTest, NonFinitePositionsAreIgnored)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    tcas_unit own(clock.AsClock());
    own.update_position("OWN", 47, 8, 10000);
    clock.Advance(1);
    own.update_position("OWN", nan, 8, 10000);
    EXPECT_EQ(own.latitude, 47);
    EXPECT_EQ(own.update_track("X", nan, 8, 10000), 1);
    EXPECT_EQ(own.tracks.count("X"), 0u);
    own.update_track("X", 47.1, 8, 10000);
    // A second report in the same second is ignored anyway; moving the clock makes the infinite
    // longitude the reason for the refusal.
    clock.Advance(1);
    EXPECT_EQ(own.update_track("X", 47.1, std::numeric_limits<double>::infinity(), 10000), 1);
    EXPECT_EQ(own.tracks.at("X").longitude, 8);
}
