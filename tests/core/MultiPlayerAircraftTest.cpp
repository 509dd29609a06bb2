#include "vembrel/core/MultiPlayerAircraft.h"
#include "vembrel/core/SimulatorData.h"

#include <gtest/gtest.h>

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
