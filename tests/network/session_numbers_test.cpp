// Numbers in the network's lines that no sound peer sends (a place off the earth, an altitude far
// beyond an int, a code that is no transponder code): the session's reader drops them before they
// reach the traffic manager, the TCAS unit and the user interfaces' TCAS picture. Run in the
// sanitizer tree, an out-of-range value that got through to an integer conversion ends the test.
#include "vembrel/core/ATCList.h"
#include "vembrel/core/IUIBroadcaster.h"
#include "vembrel/core/MultiPlayerManager.h"
#include "vembrel/core/NetworkTrafficEvents.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/TCASUnit.h"
#include "vembrel/core/TextMessageManager.h"
#include "vembrel/core/VoiceRequests.h"
#include "vembrel/network/ZARNConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace
{
// Counts the broadcasts by name.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class CountingBroadcaster final : public IUIBroadcaster
{
public:
#define TARVELIN_UI_BROADCAST(NAME, PARAMETERS, ARGUMENTS) \
    void Broadcast_##NAME PARAMETERS override { Count(#NAME); }
    TARVELIN_UI_BROADCASTS
#undef TARVELIN_UI_BROADCAST

    int Of(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_counts[name];
    }

private:
    void Count(const char* name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts[name];
    }
    std::mutex m_mutex;
    std::map<std::string, int> m_counts;
};
#pragma GCC diagnostic pop

// The own aircraft at 48.35 N 11.78 E; a session whose traffic goes to the real traffic manager,
// a TCAS unit and the counting user interfaces.
class SessionNumbers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        simulator.SetLatLon(48.35, 11.78);
        simulator.m_altitude = 2000.0;
        manager.Start();
        session->SetTrafficSink(traffic);
        session->SetCallsign("ABC123");
    }
    void TearDown() override { manager.Shutdown(); }

    // Hands one line to the session and waits until the traffic thread has done what it asked.
    void Receive(const std::string& line)
    {
        session->OnMessage(line);
        auto done = std::make_shared<std::promise<void>>();
        ASSERT_TRUE(manager.Post([done] { done->set_value(); }));
        ASSERT_EQ(done->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }

    vembrel::SimulatorData simulator;
    ATCList atc{simulator};
    TextMessageManager text;
    VoiceRequests voice;
    MultiPlayerManager manager{simulator};
    TCAS2::tcas_unit tcas;
    CountingBroadcaster ui;
    std::shared_ptr<NetworkTrafficEvents> traffic =
        std::make_shared<NetworkTrafficEvents>(manager, simulator, &tcas, &ui);
    std::shared_ptr<ZARNConnection> session =
        std::make_shared<ZARNConnection>(SessionParts{&simulator, &atc, &text, &voice});
};
}  // namespace

TEST_F(SessionNumbers, PositionsOffTheEarthOrBeyondAnyAltitudeAreDropped)
{
    // Latitudes and longitudes a whole turn away read as the own aircraft's place to the distance
    // check, so only the range check keeps them out.
    const struct
    {
        const char* callsign;
        const char* latitude;
        const char* longitude;
        const char* altitude;
    } dropped[] = {
        {"HIGH1", "48.35", "11.78", "99999999999999999999999"},
        {"LOW1", "48.35", "11.78", "-99999999999999999999999"},
        {"HIGH2", "48.35", "11.78", "200001"},
        {"HIGH3", "48.35", "11.78", "3e9"},
        {"LOW2", "48.35", "11.78", "-2001"},
        {"LAT1", "408.35", "11.78", "2500"},
        {"LAT2", "-311.65", "11.78", "2500"},
        {"LAT3", "1e300", "11.78", "2500"},
        {"LON1", "48.35", "371.78", "2500"},
        {"LON2", "48.35", "-348.22", "2500"},
        {"NAN1", "48.35", "11.78", "nan"},
    };
    for (const auto& c : dropped)
    {
        Receive(std::string("@N:") + c.callsign + ":2000:1:" + c.latitude + ":" + c.longitude + ":" + c.altitude +
                ":250:4194304:0");
        EXPECT_EQ(manager.FindAircraft(c.callsign), nullptr) << c.callsign;
        EXPECT_EQ(tcas.tracks.count(c.callsign), 0u) << c.callsign;
    }
    EXPECT_EQ(ui.Of("DATUM_TCAS_TRAFFIC"), 0);

    // The edges of the ranges still count as places and altitudes.
    const struct
    {
        double ownLatitude, ownLongitude;
        const char *callsign, *latitude, *longitude, *altitude;
        int expectedAltitude;
    } kept[] = {
        {48.35, 11.78, "EDGE1", "48.35", "11.78", "200000", 200000},
        {48.35, 11.78, "EDGE2", "48.35", "11.78", "-2000", -2000},
        {89.9, 179.9, "EDGE3", "90", "180", "1000", 1000},
        {-89.9, -179.9, "EDGE4", "-90", "-180", "1000", 1000},
    };
    int shown = 0;
    for (const auto& c : kept)
    {
        simulator.SetLatLon(c.ownLatitude, c.ownLongitude);
        Receive(std::string("@N:") + c.callsign + ":2000:1:" + c.latitude + ":" + c.longitude + ":" + c.altitude +
                ":250:4194304:0");
        EXPECT_NE(manager.FindAircraft(c.callsign), nullptr) << c.callsign;
        ASSERT_EQ(tcas.tracks.count(c.callsign), 1u) << c.callsign;
        EXPECT_EQ(tcas.tracks.at(c.callsign).altitude, c.expectedAltitude) << c.callsign;
        EXPECT_EQ(ui.Of("DATUM_TCAS_TRAFFIC"), ++shown) << c.callsign;
    }
}

TEST_F(SessionNumbers, ASquawkOrSpeedOutOfRangeIsDroppedAndThePositionKept)
{
    const struct
    {
        const char *callsign, *squawk, *groundSpeed;
        int expectedSquawk, expectedSpeed;
    } cases[] = {
        {"SQ1", "7777", "250", 7777, 250},   {"SQ2", "8000", "250", 0, 250},  {"SQ3", "1298", "250", 0, 250},
        {"SQ4", "-1", "250", 0, 250},        {"SQ5", "77777", "250", 0, 250}, {"GS1", "2000", "0", 2000, 0},
        {"GS2", "2000", "5000", 2000, 5000}, {"GS3", "2000", "-5", 2000, 0},  {"GS4", "2000", "2147483647", 2000, 0},
    };
    for (const auto& c : cases)
    {
        Receive(std::string("@N:") + c.callsign + ":" + c.squawk + ":1:48.35:11.78:2500:" + c.groundSpeed +
                ":4194304:0");
        const auto aircraft = manager.FindAircraft(c.callsign);
        ASSERT_NE(aircraft, nullptr) << c.callsign;
        EXPECT_EQ(aircraft->m_squawk, c.expectedSquawk) << c.callsign;
        EXPECT_EQ(aircraft->m_groundSpeed, c.expectedSpeed) << c.callsign;
        EXPECT_EQ(tcas.tracks.count(c.callsign), 1u) << c.callsign;
    }
}

TEST_F(SessionNumbers, StationsOffTheEarthOrWithoutAFrequencyOfTheNetworkAreDropped)
{
    for (const char* line : {
             "%EDDM_TWR:18700:4:15:5:408.35:11.78:0",     // latitude a turn away
             "%EDDM_APP:18700:4:15:5:48.35:371.78:0",     // longitude a turn away
             "%EDDM_GND:18700:4:-1:5:48.0:11.0:0",        // a negative range reaches round the earth
             "%EDDM_DEL:18700:4:99999:5:48.0:11.0:0",     // so does one beyond half the earth
             "%EDDM_CTR:123456789:4:15:5:48.35:11.78:0",  // no frequency of the network's form
             "%LOWW_TWR:18700:99999:15:5:48.35:11.78:0",  // a facility no byte holds
             "%LOWW_APP:18700:4:15:256:48.35:11.78:0",    // a rating no byte holds
         })
        session->OnMessage(line);
    EXPECT_EQ(atc.atcList(false).size(), 1u) << "only UNICOM";
    for (const char* dropped : {"EDDM_TWR", "EDDM_APP", "EDDM_GND", "EDDM_DEL", "EDDM_CTR", "LOWW_TWR", "LOWW_APP"})
        EXPECT_FALSE(atc.getAtcStationbyCallsign(dropped)) << dropped;

    session->OnMessage("%EDDM_TWR:18700:4:15:5:48.35:11.78:0");
    session->OnMessage("%EDDM_FSS:99998:4:10800:5:48.35:11.78:0");
    const auto tower = atc.getAtcStationbyCallsign("EDDM_TWR");
    const auto service = atc.getAtcStationbyCallsign("EDDM_FSS");
    ASSERT_TRUE(tower && service);
    EXPECT_EQ(tower->frequency, 118700u);
    EXPECT_EQ(service->frequency, 199998u);
}
