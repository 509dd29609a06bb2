/*
 * Feeds the interpolator hand-written reports under simulated time and checks what it draws from
 * them. The short tests call it directly and look at single values such as the render delay. The
 * flight tests turn a list of reports into a list of drawn states, mostly through Replay, and then
 * check that list for jumps, direction and range. A report has to be added before the tick that is
 * to use it, and within a tick the render delay is stepped before the goal and the position are
 * calculated.
 */
#include "vembrel/core/Interpolator.h"

#include "common/SystemUtility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Large enough that a test can go back from it: kT0 - 60000 is still a positive uint32_t.
constexpr int64_t kT0 = 1'000'000;

// The tests fill this by position in brace lists, so the order of the members matters. Pitch and
// bank come last with defaults so that most lists can leave them out.
struct S
{
    double latitude, longitude, altitude, heading;
    bool onGround;
    uint32_t time;  // reception time, ms
    double pitch = 0, bank = 0;
};

// The one time serves both as the constructor's argument and as the reception time, so a report
// starts out with no lag between the two.
std::unique_ptr<PlanePosition> MakeSample(const S& s)
{
    auto p = std::make_unique<PlanePosition>(s.time);
    p->m_latitude = s.latitude;
    p->m_longitude = s.longitude;
    p->m_altitude = s.altitude;
    p->m_heading = s.heading;
    p->m_pitch = s.pitch;
    p->m_bank = s.bank;
    p->m_onGround = s.onGround;
    p->m_receivedTime = s.time;
    return p;
}

class InterpolatorTest : public ::testing::Test
{
protected:
    // The clock stays at kT0 for the whole test; Tick and Replay move only the time they pass in.
    // TearDown clears it so that the setting does not reach the next test.
    void SetUp() override { SystemUtility::SetTestClock(kT0); }
    void TearDown() override { SystemUtility::ClearTestClock(); }

    // One tick as the traffic thread runs it: the render-delay step, then goal and position.
    static PlanePosition Tick(Interpolator& in, uint32_t now, bool ownOnGround = false)
    {
        const PlanePosition* newest = in.GetPosition(0);
        const PlanePosition* previous = in.GetPosition(1);
        if (newest && previous)
        {
            // Unsigned subtraction read as signed: a report stamped 3000 after one stamped 5000
            // gives -2000, not some four billion. The reception times still hold the real gap
            // where AddPosition has shortened the one between the m_time values.
            const int32_t interval = int32_t(newest->m_receivedTime - previous->m_receivedTime);
            // On the ground the target is the whole interval. With both aircraft in the air it is
            // 100 ms less, 4900 for reports 5000 apart, and -100 for a negative interval.
            int32_t target = interval;
            if (!ownOnGround && !newest->m_onGround)
                target = std::max(interval, 0) - 100;
            // At most 10 ms a tick, so going from 5000 to 4900 takes ten ticks.
            in.SetRenderDelay(target, 10);
        }
        PlanePosition* out = in.GetInterpolatedPosition();
        // Without a goal the position is not recalculated, and the state returned is the one
        // already there.
        if (in.CalculateGoal(now))
            in.CalculatePosition(out, now);
        // Returned by value: the caller keeps this tick's state whatever later ticks do to the
        // interpolator's own.
        return *out;
    }

    // Feeds samples at their reception times and ticks every 16 ms in between and after; returns
    // every drawn state.
    static std::vector<PlanePosition> Replay(Interpolator& in, const std::vector<S>& samples, uint32_t end,
                                             bool ownOnGround = false)
    {
        // Holds nothing from before the second report, as one sample is not usable. With reports
        // 5000 ms apart the first entry is from tick 313, at 5008 ms.
        std::vector<PlanePosition> drawn;
        size_t next = 0;
        // The list must not be empty, since the first report sets the starting time.
        for (uint32_t now = samples.front().time; now <= end; now += 16)
        {
            // A loop, because several reports can fall due in the same tick. They go in before the
            // tick is drawn.
            while (next < samples.size() && samples[next].time <= now)
                in.AddPosition(MakeSample(samples[next++]));
            if (in.Usable())
                drawn.push_back(Tick(in, now, ownOnGround));
        }
        return drawn;
    }

    // Plain difference with no wrap, so 359 to 1 would count as 358: fit for latitude and
    // altitude, not for angles. Fewer than two states give 0.
    static double MaxStep(const std::vector<PlanePosition>& drawn, double PlanePosition::*field)
    {
        double worst = 0;
        for (size_t i = 1; i < drawn.size(); ++i)
            worst = std::max(worst, std::fabs(drawn[i].*field - drawn[i - 1].*field));
        return worst;
    }
};
}  // namespace

TEST_F(InterpolatorTest, RenderDelayFollowsTheReportInterval)
{
    // Up to 5200 ms the delay equals the interval. Beyond that both the delay and the gap between
    // the stored times become 5000, so 12000 ms between reports is replayed in 5000.
    struct Case
    {
        uint32_t interval;
        int delay;
        uint32_t previousTimeBeforeNew;
    };
    const Case cases[] = {
        {5000, 5000, 5000}, {5200, 5200, 5200}, {5201, 5000, 5000}, {12000, 5000, 5000}, {100, 100, 100}};
    for (const auto& c : cases)
    {
        // A new interpolator for each case, so that no delay or report carries over.
        Interpolator in;
        in.AddPosition(MakeSample({47, 8, 1000, 0, false, 2'000'000}));
        in.AddPosition(MakeSample({47.01, 8, 1000, 0, false, 2'000'000 + c.interval}));
        EXPECT_EQ(in.GetRenderDelay(), c.delay) << c.interval;
        EXPECT_EQ(in.GetPosition(0)->m_time - in.GetPosition(1)->m_time, c.previousTimeBeforeNew) << c.interval;
    }
}

// The delay starts at 5000 and moves towards the target by no more than the step: 5000 to 4990,
// then exactly onto 4985 as only 5 are left, then up to 4995, where an equal target changes
// nothing.
TEST_F(InterpolatorTest, SetRenderDelaySteps)
{
    Interpolator in;
    EXPECT_EQ(in.GetRenderDelay(), 5000);
    in.SetRenderDelay(4900, 10);
    EXPECT_EQ(in.GetRenderDelay(), 4990);
    in.SetRenderDelay(4985, 10);
    EXPECT_EQ(in.GetRenderDelay(), 4985);
    in.SetRenderDelay(6000, 10);
    EXPECT_EQ(in.GetRenderDelay(), 4995);
    in.SetRenderDelay(4995, 10);
    EXPECT_EQ(in.GetRenderDelay(), 4995);
}

TEST_F(InterpolatorTest, OneSampleIsNotUsable)
{
    Interpolator in;
    EXPECT_EQ(in.GetPosition(0), nullptr);
    in.AddPosition(MakeSample({47, 8, 1000, 90, false, 1000}));
    EXPECT_NE(in.GetPosition(0), nullptr);
    EXPECT_EQ(in.GetPosition(1), nullptr);
    // An index below zero gives null, like one past the reports held.
    EXPECT_EQ(in.GetPosition(-1), nullptr);
    EXPECT_FALSE(in.Usable());
    EXPECT_FALSE(in.CalculateGoal(2000));
    EXPECT_EQ(in.GetInterpolatedPosition()->m_latitude, 47);  // held at the sample
    EXPECT_EQ(in.InterpolationGoal(Interpolator::Latitude, 2000), 0);
}

TEST_F(InterpolatorTest, StraightFlightReachesEachReportOneDelayLater)
{
    // Reports every 5 s, 0.01 degrees north each, climbing 100 ft each.
    std::vector<S> samples;
    // The sixth and last report comes at 25 s; the replay runs 2 s longer to see the flight go on
    // without one.
    for (int i = 0; i < 6; ++i)
        samples.push_back({47 + 0.01 * i, 8, 5000 + 100.0 * i, 0, false, uint32_t(kT0 + 5000 * i)});
    Interpolator in;
    const auto drawn = Replay(in, samples, uint32_t(kT0 + 27000));
    // The loop below would pass on an empty list, and the later indexing needs entries.
    ASSERT_FALSE(drawn.empty());
    // Never moves backwards, never jumps (0.01 degrees per 5 s is 3.2e-5 per tick).
    for (size_t i = 1; i < drawn.size(); ++i)
        EXPECT_GE(drawn[i].m_latitude, drawn[i - 1].m_latitude - 1e-9) << i;
    // The limits are about three times the even step: 3.2e-5 degrees, and 100 ft in 5000 ms, which
    // is 0.32 ft per tick.
    EXPECT_LT(MaxStep(drawn, &PlanePosition::m_latitude), 1e-4);
    EXPECT_LT(MaxStep(drawn, &PlanePosition::m_altitude), 1.0);
    // Around the arrival of the sixth report (25 s) the drawn aircraft is near the fifth one.
    const size_t at25 = (25000 - 5000) / 16;
    // Entry 0 is from 5008 ms, so entry 1250 is from 25008 ms. The fifth report, 47.04, was made
    // at 20 s; the tolerance of 0.002 is one second of flight.
    EXPECT_NEAR(drawn[at25].m_latitude, 47.04, 0.002);
    // After the reports stop it flies on along the line.
    EXPECT_GT(drawn.back().m_latitude, 47.042);
}

struct AngleCase
{
    const char* what;
    double from, to;
    int field;  // 3 pitch, 4 bank, 5 heading
    double middleLow, middleHigh;
};

// The first two reports share the starting angle and only the third has the new one, so the whole
// turn lies in the second segment.
TEST_F(InterpolatorTest, AnglesTurnTheShortWay)
{
    const AngleCase cases[] = {
        {"heading 350 to 10 through north", 350, 10, 5, -1, 361},
        {"heading 10 to 350 through north", 10, 350, 5, -1, 361},
        {"bank 170 to -170 through 180", 170, -170, 4, -181, 181},
        {"pitch -10 to 10", -10, 10, 3, -10, 10},
    };
    for (const auto& c : cases)
    {
        Interpolator in;
        S a{47, 8, 5000, 0, false, uint32_t(kT0)};
        S b{47.01, 8, 5000, 0, false, uint32_t(kT0 + 5000)};
        // Picks the member to vary, so that one body serves all three angles; the pointer into
        // PlanePosition further down must pick the matching one.
        double S::*field = c.field == 5 ? &S::heading : (c.field == 4 ? &S::bank : &S::pitch);
        a.*field = c.from;
        b.*field = c.from;
        S cSample = b;
        cSample.time = uint32_t(kT0 + 10000);
        cSample.*field = c.to;
        const auto drawn = Replay(in, {a, b, cSample}, uint32_t(kT0 + 16000));
        double PlanePosition::*out = c.field == 5 ? &PlanePosition::m_heading
                                                  : (c.field == 4 ? &PlanePosition::m_bank : &PlanePosition::m_pitch);
        // Each step is a small turn (modulo a full circle), never a sweep through the far side.
        for (size_t i = 1; i < drawn.size(); ++i)
        {
            // 359.9 to 0.1 differs by 359.8, and the smaller way round is 0.2. An even turn of 20
            // degrees in 5000 ms is 0.064 per tick, well under the limit.
            double step = std::fabs(drawn[i].*out - drawn[i - 1].*out);
            step = std::min(step, 360 - step);
            EXPECT_LT(step, 1.0) << c.what << " tick " << i;
        }
        for (const auto& p : drawn)
        {
            if (c.field == 5)
            {
                const double h = p.*out;
                // The turn runs at 4 degrees a second, so flying on for a second past the report
                // gives 14, still within 15 of north. A turn through south would leave this band.
                EXPECT_TRUE(h <= 15 || h >= 345) << c.what << " drawn " << h;
            }
            else if (c.field == 4)
            {
                // Through 180 the size of the bank stays near 170 or above; the long way round
                // would pass through 0.
                EXPECT_TRUE(std::fabs(p.*out) >= 165) << c.what << " drawn " << p.*out;
            }
        }
        // The drawn angle reaches the last report's (and then extrapolates beyond it).
        const double target = std::fmod(c.to + 360, 360);
        // Any tick may match, since the last one is already beyond the target. Both sides are
        // brought to 0 to 360 first: -170 becomes 190 and -10 becomes 350.
        EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const PlanePosition& p) {
            return std::fabs(std::fmod(p.*out + 360, 360) - target) < 0.5;
        })) << c.what;
    }
}

TEST_F(InterpolatorTest, Antimeridian)
{
    Interpolator in;
    const auto drawn = Replay(in,
                              {{0, 179.9, 30000, 90, false, uint32_t(kT0)},
                               {0, 179.95, 30000, 90, false, uint32_t(kT0 + 5000)},
                               {0, -179.9, 30000, 90, false, uint32_t(kT0 + 10000)}},
                              uint32_t(kT0 + 20000));
    bool crossed = false;
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        EXPECT_GE(drawn[i].m_longitude, -180);
        EXPECT_LE(drawn[i].m_longitude, 180);
        // Eastward all the time: never swings back across the globe.
        const double lon = drawn[i].m_longitude;
        // West of the line there is more room, since the replay ends 10 s after the last report
        // and the aircraft flies on past -179.9.
        EXPECT_TRUE(lon > 0 ? lon >= 179.85 : lon <= -179.5) << i << " " << lon;
        if (i > 0)
        {
            double step = lon - drawn[i - 1].m_longitude;
            // From 179.9999 to -179.9996 the difference is -359.9995; adding 360 gives the true
            // eastward step of 0.0005.
            if (step < -180)
                step += 360;
            EXPECT_GE(step, -1e-9) << i;
            EXPECT_LT(step, 0.01) << i;
        }
        crossed = crossed || drawn[i].m_longitude < 0;
    }
    // Without this a track that stopped short of the line would pass all the checks above.
    EXPECT_TRUE(crossed);
}

TEST_F(InterpolatorTest, SameSampleTimeKeepsTheSegment)
{
    Interpolator in;
    in.AddPosition(MakeSample({47, 8, 1000, 0, false, uint32_t(kT0)}));
    in.AddPosition(MakeSample({47.01, 8, 1000, 0, false, uint32_t(kT0 + 5000)}));
    ASSERT_TRUE(in.CalculateGoal(uint32_t(kT0 + 5016)));
    const double goal = in.InterpolationGoal(Interpolator::Latitude, uint32_t(kT0 + 10000));
    in.AddPosition(MakeSample({47.02, 8, 1000, 0, false, uint32_t(kT0 + 5000)}));  // same time
    EXPECT_EQ(in.GetRenderDelay(), 0);
    EXPECT_TRUE(in.CalculateGoal(uint32_t(kT0 + 5032)));
    // Equal times leave no interval to interpolate over; the goal is then the earlier report's
    // 47.01, not the 47.02 just added.
    EXPECT_EQ(in.InterpolationGoal(Interpolator::Latitude, uint32_t(kT0 + 10000)), 47.01);  // equal times
    (void)goal;
}

TEST_F(InterpolatorTest, TakeOffAndLanding)
{
    {
        Interpolator in;
        const auto drawn = Replay(in,
                                  {{47, 8, 1000, 90, true, uint32_t(kT0)},
                                   {47, 8.01, 1000, 90, true, uint32_t(kT0 + 5000)},
                                   {47, 8.03, 1500, 90, false, uint32_t(kT0 + 10000)}},
                                  uint32_t(kT0 + 16000));
        // The ground flag must drop as the climb starts. 500 ft in 5 s is 1.6 ft per tick, so the
        // margin of 1 ft is less than one tick of climb.
        for (const auto& p : drawn)
            EXPECT_EQ(p.m_onGround, p.m_altitude <= 1001) << p.m_altitude;
        EXPECT_FALSE(drawn.back().m_onGround);
    }
    {
        Interpolator in;
        const auto drawn = Replay(in,
                                  {{47, 8, 1500, 90, false, uint32_t(kT0)},
                                   {47, 8.01, 1500, 90, false, uint32_t(kT0 + 5000)},
                                   {47, 8.03, 1000, 90, true, uint32_t(kT0 + 10000)}},
                                  uint32_t(kT0 + 16000), true);
        bool landed = false;
        for (const auto& p : drawn)
        {
            // The other way round: the flag may come only once the descent has reached the field's
            // 1000 ft, not when the landing report arrives.
            EXPECT_EQ(p.m_onGround, std::fabs(p.m_altitude - 1000) < 1) << p.m_altitude;
            landed = landed || p.m_onGround;
        }
        EXPECT_TRUE(landed);
    }
}

// Reports that stop for 8 s and then resume: the aircraft flies on along its line, the late
// report's gap is replayed in 5 s, and the drawn track never jumps.
TEST_F(InterpolatorTest, GapLongerThanFiveTwoSeconds)
{
    Interpolator in;
    // The speed is the same throughout, 0.002 degrees a second: the 8 s gap covers 0.016.
    const std::vector<S> samples = {{47.00, 8, 5000, 0, false, uint32_t(kT0)},
                                    {47.01, 8, 5000, 0, false, uint32_t(kT0 + 5000)},
                                    {47.02, 8, 5000, 0, false, uint32_t(kT0 + 10000)},
                                    {47.036, 8, 5000, 0, false, uint32_t(kT0 + 18000)},
                                    {47.046, 8, 5000, 0, false, uint32_t(kT0 + 23000)}};
    const auto drawn = Replay(in, samples, uint32_t(kT0 + 30000), true);
    EXPECT_LT(MaxStep(drawn, &PlanePosition::m_latitude), 2e-4);
    for (size_t i = 1; i < drawn.size(); ++i)
        EXPECT_GE(drawn[i].m_latitude, drawn[i - 1].m_latitude - 1e-9) << i;
    // The line reaches 47.06 at 30 s; drawn some 5 s late that is 47.05.
    EXPECT_NEAR(drawn.back().m_latitude, 47.05, 0.01);
}

// The render delay is raised by the tick right after a long gap (5000 to the interval, in steps
// of 10 ms), which puts the render time before the new segment's start: the elapsed time is
// clamped at 0, so the aircraft waits a tick instead of being thrown far along its line.
TEST_F(InterpolatorTest, RenderTimeBeforeSegmentStartHolds)
{
    Interpolator in;
    in.AddPosition(MakeSample({47.00, 8, 5000, 0, true, uint32_t(kT0)}));
    in.AddPosition(MakeSample({47.01, 8, 5000, 0, true, uint32_t(kT0 + 6000)}));
    ASSERT_EQ(in.GetRenderDelay(), 5000);
    // Both reports are on the ground, so the target is the full 6000 and one step makes the delay
    // 5010. That is 10 ms longer than the shortened segment of 5000, hence the hold at its first
    // report.
    const PlanePosition p = Tick(in, uint32_t(kT0 + 6000), true);
    EXPECT_EQ(in.GetRenderDelay(), 5010);
    EXPECT_NEAR(p.m_latitude, 47.00, 1e-6);
    EXPECT_NEAR(p.m_altitude, 5000, 1e-6);
}

TEST_F(InterpolatorTest, ClockStepBackwardsHolds)
{
    Interpolator in;
    in.AddPosition(MakeSample({47.00, 8, 5000, 0, false, uint32_t(kT0)}));
    in.AddPosition(MakeSample({47.01, 8, 5000, 0, false, uint32_t(kT0 + 5000)}));
    const PlanePosition before = Tick(in, uint32_t(kT0 + 7000));
    // A time before both reports. Taken as plain unsigned, the elapsed time would wrap to over
    // four billion ms and throw the aircraft far off.
    const PlanePosition after = Tick(in, uint32_t(kT0 - 60000));
    EXPECT_NEAR(after.m_latitude, 47.0, 0.011);
    EXPECT_LE(after.m_latitude, before.m_latitude + 1e-9);
    EXPECT_TRUE(after.IsFinite());
}

TEST_F(InterpolatorTest, OutOfOrderReportsStayNearTheTrack)
{
    Interpolator in;
    const std::vector<S> samples = {{47.00, 8, 5000, 10, false, uint32_t(kT0 + 0)},
                                    {47.01, 8, 5100, 10, false, uint32_t(kT0 + 5000)},
                                    {47.005, 8, 5050, 10, false, uint32_t(kT0 + 3000)},  // late, older
                                    {47.02, 8, 5200, 10, false, uint32_t(kT0 + 10000)},
                                    {47.03, 8, 5300, 10, false, uint32_t(kT0 + 15000)}};
    // Replay in arrival order, with the third arriving 6.5 s in although stamped earlier.
    std::vector<PlanePosition> drawn;
    size_t next = 0;
    // Runs parallel to samples and is read with the same index, so it needs one ascending entry
    // per report. Replay would go by the stamp and add the late report together with the second
    // one.
    const uint32_t arrivals[] = {uint32_t(kT0), uint32_t(kT0 + 5000), uint32_t(kT0 + 6500), uint32_t(kT0 + 10000),
                                 uint32_t(kT0 + 15000)};
    for (uint32_t now = uint32_t(kT0); now <= uint32_t(kT0 + 22000); now += 16)
    {
        while (next < samples.size() && arrivals[next] <= now)
            in.AddPosition(MakeSample(samples[next++]));
        if (in.Usable())
            drawn.push_back(Tick(in, now));
    }
    for (const auto& p : drawn)
    {
        // Checked for each state because MaxStep passes over a NaN: std::max keeps the old value
        // when compared with one.
        ASSERT_TRUE(p.IsFinite());
        // The reports span 47.00 to 47.03 and 5000 to 5300 ft; the bands leave some room on either
        // side for flying past a report.
        EXPECT_GT(p.m_latitude, 46.98);
        EXPECT_LT(p.m_latitude, 47.06);
        EXPECT_GT(p.m_altitude, 4800);
        EXPECT_LT(p.m_altitude, 5600);
    }
    // Ten times the limit for straight flight, as the late report bends the track.
    EXPECT_LT(MaxStep(drawn, &PlanePosition::m_latitude), 1e-3);
}

TEST_F(InterpolatorTest, NonFiniteSamplesDoNotHang)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Interpolator in;
    // 1e300 is finite, but subtracting 360 from it changes nothing, so an angle brought into range
    // by repeated subtraction would loop forever.
    in.AddPosition(MakeSample({47, 8, 5000, 1e300, false, uint32_t(kT0)}));
    in.AddPosition(MakeSample({nan, 8, inf, -1e300, false, uint32_t(kT0 + 5000)}));
    const PlanePosition p = Tick(in, uint32_t(kT0 + 6000));
    // The drawn coordinates fall back to the newest report's where they leave their range.
    EXPECT_TRUE(std::isnan(p.m_latitude) || (p.m_latitude >= -90 && p.m_latitude <= 90));
    in.AddPosition(MakeSample({47, 8, 5000, 90, false, uint32_t(kT0 + 10000)}));
    // Nothing is expected of the result: the tick only has to return, now with a finite report
    // following the non-finite one.
    Tick(in, uint32_t(kT0 + 11000));
}
