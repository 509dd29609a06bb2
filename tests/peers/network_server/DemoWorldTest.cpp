// The demo world's file: the shipped world reads whole, and a faulty line is refused with its
// number and the reason, so that whoever edits the world sees what to mend.

#include "DemoWorld.h"
#include "DemoWorldPlayer.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
DemoWorld Parse(const std::string& text)
{
    std::istringstream in(text);
    return DemoWorld::Parse(in);
}

TEST(DemoWorldTest, TheShippedWorldReadsWhole)
{
    const DemoWorld world = DemoWorld::Load(DEMO_WORLD_FILE);
    ASSERT_GE(world.pilots.size(), 3u);
    EXPECT_TRUE(world.pilots.front().onGround);
    ASSERT_EQ(world.converging.size(), 1u);
    const DemoWorld::Station* tower = world.FindStation("EDDM_TWR");
    ASSERT_NE(tower, nullptr);
    EXPECT_EQ(tower->frequencyKHz, 118700);
    // Its voice channel on a TeamSpeak 2 server: server, then channel in capitals, as the client looks it up.
    EXPECT_EQ(tower->voice, "127.0.0.1/EDDM_TWR");
    EXPECT_EQ(tower->atis.size(), 4u);
    EXPECT_EQ(tower->atis.front(), "Munich information Alpha, time 1020Z.");
    ASSERT_NE(world.FindWeather("EDDM"), nullptr);
    EXPECT_FALSE(world.FindWeather("EDDM")->taf.empty());
    ASSERT_EQ(world.messages.size(), 1u);
    EXPECT_EQ(world.messages[0].afterSeconds, 60);
    EXPECT_EQ(world.messages[0].from, "EDDM_TWR");
    // An IFR plan from the own field (standin/demo/flight.txt), with a route and a cruise level.
    ASSERT_TRUE(world.flightPlan.has_value());
    EXPECT_EQ(world.flightPlan->rules, "I");
    EXPECT_EQ(world.flightPlan->departure, "EDDM");
    EXPECT_EQ(world.flightPlan->level, "FL350");
    EXPECT_FALSE(world.flightPlan->route.empty());
}

TEST(DemoWorldTest, EntriesKeepTheirValuesAndTexts)
{
    const DemoWorld world = Parse("# comment\n\n"
                                  "pilot DLH1 A320 air 48.5 11.5 5000 270 180 -3\n"
                                  "atc EDDM_GND 121.775 3 5 48.35 11.78\n"
                                  "  atis EDDM_GND  Information: Bravo $1  \n"
                                  "metar EDDM EDDM 141020Z\n"
                                  "taf EDDM TAF EDDM\n"
                                  "private 2.5 EDDM_GND hello: there\n");
    ASSERT_EQ(world.pilots.size(), 1u);
    const DemoWorld::Pilot& p = world.pilots[0];
    EXPECT_FALSE(p.onGround);
    EXPECT_EQ(p.turnDegPerSecond, -3);
    EXPECT_EQ(world.stations[0].frequencyKHz, 121775);
    EXPECT_EQ(world.stations[0].atis, std::vector<std::string>{"Information: Bravo $1"});
    EXPECT_EQ(world.FindWeather("EDDM")->metar, "EDDM 141020Z");
    EXPECT_EQ(world.FindWeather("EDDM")->taf, "TAF EDDM");
    EXPECT_EQ(world.messages[0].afterSeconds, 2.5);
    EXPECT_EQ(world.messages[0].text, "hello: there");
    // The network's separator and escape character travel escaped.
    EXPECT_EQ(DemoWorldPlayer::EscapeText(world.stations[0].atis[0]), "Information$C Bravo $$1");
}

TEST(DemoWorldTest, FaultyLinesAreRefusedWithTheirNumberAndReason)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"plane X A320", "line 1: unknown entry 'plane'"},
        {"\npilot DLH1 A320 air 48.5", "line 2: missing longitude"},
        {"pilot DLH1 A320 flying 48.5 11 0 0 0 0", "line 1: expected 'ground' or 'air', not 'flying'"},
        {"pilot DLH:1 A320 air 48.5 11 0 0 0 0",
         "line 1: callsign 'DLH:1' may contain only letters, digits, '_' and '-'"},
        {"pilot DLH1 A320 air 95 11 0 0 0 0", "line 1: latitude must be a number from -89 to 89, not '95'"},
        {"pilot DLH1 A320 air 48.5 11e 0 0 0 0", "line 1: longitude must be a number from -180 to 180, not '11e'"},
        {"pilot DLH1 A320 air 48.5 11 0 0 0 0 7", "line 1: unexpected '7'"},
        {"atc EDDM_TWR 140.000 4 40 48 11", "line 1: frequency must be a number from 118 to 136.975, not '140.000'"},
        {"atis EDDM_TWR Information Alpha", "line 1: no atc entry before for EDDM_TWR"},
        {"atc EDDM_TWR 118.7 4 40 48 11\natc EDDM_TWR 118.7 4 40 48 11", "line 2: station EDDM_TWR is listed twice"},
        {"atc EDDM_TWR 118.7 4 40 48 11\natis EDDM_TWR   ", "line 2: missing ATIS text"},
        {"private 60 EDDM_TWR", "line 1: missing message"},
        {"converging KLM1 B738 0.1 0.3 500 50", "line 1: distance must be a number from 0.5 to 40, not '0.1'"},
        {"converging KLM1 B738 1.5 0.3 500 0", "line 1: closing speed must be a number from 5 to 300, not '0'"},
        {"flightplan Y A320 450 EDDM 0905 FL350 LFPG 0135 LFPO DCT", "line 1: flight rules must be I or V, not 'Y'"},
        {"flightplan I A:320 450 EDDM 0905 FL350 LFPG 0135 LFPO DCT",
         "line 1: aircraft 'A:320' may not contain ':' or '$'"},
        {"flightplan I A320 450 EDDM 0960 FL350 LFPG 0135 LFPO DCT",
         "line 1: departure time must be four digits HHMM, not '0960'"},
        {"flightplan I A320 450 EDDM 0905 FL350 LFPG 0135 LFPO", "line 1: missing route"},
        {"flightplan I A320 450 EDDM 0905 FL350 LFPG 0135 LFPO DCT\nflightplan I A320 450 EDDM 0905 FL350 LFPG 0135 "
         "LFPO DCT",
         "line 2: a second flight plan"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        try
        {
            Parse(c.text);
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    EXPECT_THROW(DemoWorld::Load("/nonexistent/world.txt"), std::runtime_error);
}

// The plan goes out as the network delivers a filed plan: "$FP", the pilot's callsign, the recipient,
// then all twenty fields in the network's order (departure time twice, fuel two hours over the time en
// route, a scheduled flight).
TEST(DemoWorldTest, TheFlightPlanIsDeliveredUnderTheClientsCallsign)
{
    const DemoWorld world = Parse("flightplan I 1/A320/M-SDFG/LB1 450 EDDM 0905 FL350 LFPG 0135 LFPO GIVMI DCT: $X\n");
    ASSERT_TRUE(world.flightPlan.has_value());
    EXPECT_EQ(DemoWorldPlayer::FiledPlanLine("TVL101", *world.flightPlan),
              "$FPTVL101:*A:I:1/A320/M-SDFG/LB1:450:EDDM:0905:0905:FL350:LFPG:1:35:3:35:LFPO:/V/:GIVMI DCT$C $$X:S::");
}

TEST(DemoWorldTest, PositionLinesCarryHeadingAndGroundFlag)
{
    // Heading in the 10 bits above the ground flag, 1024 steps a circle.
    EXPECT_EQ(DemoWorldPlayer::PositionLine("DLH1", 48.5, 11.25, 1487, 90, 12, true),
              "@N:DLH1:2000:1:48.500000:11.250000:1487:12:" + std::to_string((256u << 2) | 2u) + ":0");
    EXPECT_EQ(DemoWorldPlayer::PositionLine("DLH1", 48.5, 11.25, 5000, -90, 200, false),
              "@N:DLH1:2000:1:48.500000:11.250000:5000:200:" + std::to_string(768u << 2) + ":0");
}
}
