/*
 * Checks the simulator state that threads share through atomic fields, above all its request
 * slots. One side stores a request in a slot; the matching Take call returns it once and puts the
 * slot back to its idle value, so a second Take finds nothing. A slot holds one request, not a
 * queue. The idle value differs by slot: -1 for the volumes, 0 for the transponder mode and the
 * COM1 frequency.
 */
#include "vembrel/core/SimulatorData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using vembrel::SimulatorData;

TEST(SimulatorData, StartValues)
{
    SimulatorData data;
    EXPECT_TRUE(data.m_onGround.load());
    EXPECT_EQ(data.m_xpdrCodeA.load(), 1200);
    EXPECT_EQ(data.m_radioActive.load(), 1);
    EXPECT_EQ(data.m_radioCom1Volume.load(), 50);
    EXPECT_EQ(data.m_radioCom2Volume.load(), 50);
    EXPECT_EQ(data.m_requestRadioCom1Volume.load(), -1);
    EXPECT_EQ(data.m_requestRadioCom2Volume.load(), -1);
    EXPECT_FALSE(data.TakeRequestXpdrCodeA());
    EXPECT_FALSE(data.TakeRequestRadioCom1Volume());
    EXPECT_FALSE(data.TakeRequestXpdrIdent());
}

struct PositionCase
{
    double latitude, longitude, altitude;
    bool valid;
};

TEST(SimulatorData, PositionValidity)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The rows fit one rule: all three values are finite, and either a coordinate is at least 1
    // degree from zero or the altitude is at least 100. {0.99, -0.99, 99.9} misses each limit,
    // while {0.5, 0.5, 100} passes by altitude alone.
    const PositionCase cases[] = {
        {0, 0, 0, false},           {0.5, 0.5, 150, true},   {1.0, 0, 0, true},        {0, -1.0, 0, true},
        {0.99, -0.99, 99.9, false}, {0.5, 0.5, 100, true},   {nan, 0, 0, false},       {48, nan, 1000, false},
        {48, 11, inf, false},       {-inf, 11, 1000, false}, {48.1, 11.5, 1500, true},
    };
    for (const auto& c : cases)
    {
        SimulatorData data;
        data.m_latitude = c.latitude;
        data.m_longitude = c.longitude;
        data.m_altitude = c.altitude;
        EXPECT_EQ(data.isPositionValid(), c.valid) << c.latitude << " " << c.longitude << " " << c.altitude;
    }
}

TEST(SimulatorData, SquawkZeroIsARealRequest)
{
    SimulatorData data;
    data.m_requestXpdrCodeA = 0;
    auto code = data.TakeRequestXpdrCodeA();
    // Stops the test here if nothing was returned, since the next line dereferences the result.
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    EXPECT_FALSE(data.TakeRequestXpdrCodeA());
}

TEST(SimulatorData, NewerRequestReplacesOlder)
{
    SimulatorData data;
    data.m_requestXpdrCodeA = 7000;
    data.m_requestXpdrCodeA = 2000;
    EXPECT_EQ(data.TakeRequestXpdrCodeA().value_or(9999), 2000);
    EXPECT_FALSE(data.TakeRequestXpdrCodeA());
}

TEST(SimulatorData, VolumeAndModeRequests)
{
    SimulatorData data;
    data.m_requestRadioCom1Volume = 0;  // mute is a request
    // The fallback must differ from the expected 0, or an empty result would pass as a mute
    // request.
    EXPECT_EQ(data.TakeRequestRadioCom1Volume().value_or(255), 0);
    EXPECT_EQ(data.m_requestRadioCom1Volume.load(), -1);
    data.m_requestRadioCom2Volume = -7;  // any negative value is idle
    EXPECT_FALSE(data.TakeRequestRadioCom2Volume());
    // Taking resets the slot even when it yields nothing: -7 becomes -1.
    EXPECT_EQ(data.m_requestRadioCom2Volume.load(), -1);

    data.m_requestXpdrMode = 3;  // dropped, and reset
    EXPECT_FALSE(data.TakeRequestXpdrMode());
    EXPECT_EQ(data.m_requestXpdrMode.load(), 0);
    data.m_requestXpdrMode = 2;
    EXPECT_EQ(data.TakeRequestXpdrMode().value_or(0), 2);

    data.m_requestRadioCom1Freq = 122800;
    EXPECT_EQ(data.TakeRequestRadioCom1Freq().value_or(0), 122800u);
    EXPECT_FALSE(data.TakeRequestRadioCom1Freq());
}

// Requests made by other threads while the consumer takes them are never lost nor doubled.
TEST(SimulatorData, NoRequestLostBetweenReadAndReset)
{
    SimulatorData data;
    constexpr int kRequests = 20000;
    std::atomic<bool> producerDone{false};
    int taken = 0;
    std::thread producer([&] {
        for (int i = 0; i < kRequests; ++i)
        {
            // Waits until the slot is empty, because a newer request replaces an older one and
            // storing early would lose a request by design.
            while (data.m_requestRadioCom1Freq.load() != 0)
                std::this_thread::yield();
            // Runs from 118000 to 118999, so a request can't be mistaken for the idle 0.
            data.m_requestRadioCom1Freq = 118000 + static_cast<uint32_t>(i % 1000);
        }
        // Set after the last store. The consumer reads this flag before the slot, so true followed
        // by an empty slot means nothing is left to take.
        producerDone = true;
    });
    // Both sides give their core away while they wait: on a busy machine the two threads often
    // share one core, and a side that spun would hold it for its whole time slice at every hand-over.
    while (!producerDone.load() || data.m_requestRadioCom1Freq.load() != 0)
    {
        if (data.TakeRequestRadioCom1Freq())
            ++taken;
        else
            std::this_thread::yield();
    }
    producer.join();
    // A lost request would make the count too low, one taken twice too high.
    EXPECT_EQ(taken, kRequests);
}

TEST(SimulatorData, LatLonPair)
{
    SimulatorData data;
    data.SetLatLon(48.5, 11.25);
    auto [lat, lon] = data.GetLatLon();
    EXPECT_EQ(lat, 48.5);
    EXPECT_EQ(lon, 11.25);
}
