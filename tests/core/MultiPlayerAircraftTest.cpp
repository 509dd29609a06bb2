#include "vembrel/core/MultiPlayerAircraft.h"
#include "vembrel/core/SimulatorData.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(MultiPlayerAircraft, ModelStringSplit)
{
    struct Case
    {
        const char* model;
        const char* type;
        const char* livery;
    };
    const Case cases[] = {
        {"B73", "B73", "OLD"},     {" B7", " B7", "OLD"},  {"A320", "A320", ""}, {"A320AFR", "A320", "AFR"},
        {" B73DLH", "B73", "DLH"}, {"C172 ", "C172", " "}, {"", "", "OLD"},
    };
    for (const auto& c : cases)
    {
        MultiPlayerAircraft aircraft;
        aircraft.SetModel("XXXXOLD");
        EXPECT_FALSE(aircraft.SetModel(c.model));
        EXPECT_EQ(aircraft.GetModel(), c.model);
        EXPECT_EQ(aircraft.GetAircraftType(), c.type) << "'" << c.model << "'";
        EXPECT_EQ(aircraft.GetLivery(), c.livery) << "'" << c.model << "'";
        EXPECT_TRUE(aircraft.SetModel(c.model)) << "the same string again";
    }
}

TEST(MultiPlayerAircraft, DistanceFromThePresentPosition)
{
    MultiPlayerAircraft aircraft;
    auto sample = std::make_unique<PlanePosition>(1000u);
    sample->m_latitude = 48;
    sample->m_longitude = 11;
    sample->m_receivedTime = 1000;
    aircraft.m_interpolator.AddPosition(std::move(sample));
    EXPECT_NEAR(aircraft.CalculateDistance(47, 11), 60, 1e-6);
    EXPECT_NEAR(aircraft.m_distance.load(), 60, 1e-6);
}

TEST(MultiPlayerAircraft, InitialState)
{
    MultiPlayerAircraft aircraft;
    EXPECT_FALSE(aircraft.m_removed.load());
    EXPECT_FALSE(aircraft.m_spawned.load());
    EXPECT_EQ(aircraft.m_internalId, 0u);
    EXPECT_EQ(aircraft.GetRenderedPosition().m_longitude, 0);
    PlanePosition p(5u);
    p.m_longitude = 8;
    aircraft.SetRenderedPosition(p);
    EXPECT_EQ(aircraft.GetRenderedPosition().m_longitude, 8);
}

// What the simulator thread draws: the rendered position once there is one (longitude not 0),
// before that the interpolator's present position, which follows the reports.
TEST(MultiPlayerAircraft, DrawnPositionIsTheRenderedOneOrBeforeItThePresentOne)
{
    const auto report = [](double latitude, double longitude, uint32_t time) {
        auto sample = std::make_unique<PlanePosition>(time);
        sample->m_latitude = latitude;
        sample->m_longitude = longitude;
        sample->m_receivedTime = time;
        return sample;
    };
    const auto rendered = [](double latitude, double longitude) {
        PlanePosition p(5u);
        p.m_latitude = latitude;
        p.m_longitude = longitude;
        return p;
    };

    MultiPlayerAircraft aircraft;
    EXPECT_EQ(aircraft.DrawnPosition().m_longitude, 0.0) << "nothing reported yet";

    aircraft.AddPosition(report(48, 11, 1000));
    EXPECT_EQ(aircraft.DrawnPosition().m_latitude, 48.0) << "the first report, nothing rendered yet";
    EXPECT_EQ(aircraft.DrawnPosition().m_longitude, 11.0);

    aircraft.SetRenderedPosition(rendered(47.5, 10.5));
    EXPECT_EQ(aircraft.DrawnPosition().m_latitude, 47.5) << "rendered";

    aircraft.AddPosition(report(49, 12, 6000));
    EXPECT_EQ(aircraft.DrawnPosition().m_latitude, 47.5) << "a report does not move what was rendered";

    aircraft.SetRenderedPosition(rendered(47.6, 0.0));
    EXPECT_EQ(aircraft.DrawnPosition().m_latitude, aircraft.m_interpolator.GetPresentPosition().m_latitude)
        << "a rendered longitude of 0 counts as none";

    // Placed again where it stands, then back at a placement it had before the last one.
    aircraft.SetRenderedPosition(rendered(47.7, 10.5));
    aircraft.SetRenderedPosition(rendered(47.7, 10.5));
    EXPECT_EQ(aircraft.DrawnPosition().m_latitude, 47.7);
    aircraft.SetRenderedPosition(rendered(47.8, 10.5));
    aircraft.SetRenderedPosition(rendered(47.7, 10.5));
    EXPECT_EQ(aircraft.DrawnPosition().m_latitude, 47.7) << "back where it was before the last placement";
}

// What a frame reads of an aircraft lives among every other aircraft's and is handed on when the
// aircraft goes: the next aircraft made must not be drawn where the last one was, nor with its state.
TEST(MultiPlayerAircraft, AnAircraftMadeAfterAnotherWentStartsAfresh)
{
    // Another aircraft stays in the sky: cells go back to the heap only once none is in use.
    const MultiPlayerAircraft staying;
    const DrawnCell* cellOfTheFirst = nullptr;
    {
        MultiPlayerAircraft first;
        PlanePosition p(5u);
        p.m_latitude = 47.5;
        p.m_longitude = 10.5;
        p.m_onGround = true;
        first.SetRenderedPosition(p);
        first.m_planeParams = 0x55;
        first.m_squawk = 7700;
        first.m_transponderOn = true;
        EXPECT_EQ(first.DrawnPosition().m_latitude, 47.5);
        cellOfTheFirst = &first.Drawn();
    }
    MultiPlayerAircraft next;
    EXPECT_EQ(&next.Drawn(), cellOfTheFirst) << "the cell is used again";
    EXPECT_EQ(next.DrawnPosition(), DrawnPlacement{});
    EXPECT_EQ(next.m_planeParams.load(), 0u);
    EXPECT_EQ(next.m_squawk.load(), 0);
    EXPECT_FALSE(next.m_transponderOn.load());

    // Many aircraft at once each have a cell of their own.
    std::vector<std::unique_ptr<MultiPlayerAircraft>> many;
    for (int i = 0; i < 3000; ++i)
    {
        many.push_back(std::make_unique<MultiPlayerAircraft>());
        many.back()->m_squawk = i;
    }
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(many[static_cast<size_t>(i)]->m_squawk.load(), i);
}
