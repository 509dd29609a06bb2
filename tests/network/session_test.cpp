// The network session end to end: plugin core, test network server and a user interface on
// loopback.
#include "CoreHarness.h"
#include "common/TarvelinVersion.h"

#include <fstream>

namespace
{
std::vector<std::string> Texts(const std::vector<TestNetworkServer::ReceivedLine>& lines)
{
    std::vector<std::string> out;
    for (auto& l : lines)
        out.push_back(l.text);
    return out;
}

std::string Line(const std::vector<std::string>& fields) { return UILinkText::Join(fields); }
}

class SessionTest : public CoreHarness
{
};

TEST_F(SessionTest, PilotLoginAnswersTheChallengeAndStartsTheReports)
{
    sim().m_planeParams = 5;
    const auto beforeLogin = std::chrono::steady_clock::now();
    LogIn();
    EXPECT_EQ(server.Login().loginLine, "#APABC123:SERVER:123456:secret:11:B:17:Test Pilot");
    ASSERT_TRUE(server.WaitForPrefix("-MD", 5s));
    auto lines = Texts(server.Lines());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "#APABC123:SERVER:123456:secret:11:B:17:Test Pilot");
    EXPECT_EQ(lines[1].rfind("!CABC123:SERVER:3:", 0), 0u);
    EXPECT_NE(lines[1].find(std::string(":Tarvelin/lin:") + TarvelinVersion + ":"), std::string::npos);
    EXPECT_EQ(lines[2], "-PDABC123:SERVER:B738");
    EXPECT_EQ(lines[3], "$NVABC123:SERVER:ABC123:0");
    EXPECT_EQ(lines[4], "-MDABC123:SERVER:5");

    // Reports keep coming at their periods; the first position goes out at once.
    ASSERT_TRUE(server.WaitForPrefixCount("@S:ABC123:", 6, 5s));
    ASSERT_TRUE(server.WaitForPrefixCount("$CQABC123:SERVER:FP:ABC123", 2, 5s));
    const auto positions = server.LinesStartingWith("@S:");
    EXPECT_EQ(positions[0].text, "@S:ABC123:1200:1:51.500000:-0.250000:3500.000000:0.000000:2:-3500.000000");
    // No more than one position per period (150 ms) since the login. Counted against the test's
    // own clock: the server's arrival times say when its thread got to read, not when a line was sent.
    const auto elapsed = std::chrono::steady_clock::now() - beforeLogin;
    EXPECT_LE(positions.size(), 1u + static_cast<size_t>(elapsed / 150ms));

    // A changed parameters word is reported once.
    EXPECT_EQ(server.LinesStartingWith("-MD").size(), 1u);
    sim().m_planeParams = 9;
    ASSERT_TRUE(server.WaitForPrefix("-MDABC123:SERVER:9", 5s));

    // Without a plan, connecting asked the simulator for UNICOM and squawk 2000.
    EXPECT_EQ(sim().m_requestRadioCom1Freq.load(), 122800u);
    EXPECT_EQ(sim().m_requestRadioActive.load(), 1);
    EXPECT_EQ(sim().m_requestXpdrCodeA.load(), 2000);
    EXPECT_TRUE(ui->WaitForLine("DATUM DATUM_ZARN_NETWORK_STATUS 2"));
    EXPECT_TRUE(voice->WaitForCall("setCredentials 123456 ABC123", 1s));
}

TEST_F(SessionTest, WrongServerProofEndsTheSession)
{
    server.SetWrongProof(true);
    SendCredentials();
    ui->Send_CL_NETWORK_CONTROL(true);
    ASSERT_TRUE(
        ui->WaitForLine(Line({"SV_ACTIVE_FREQ_TEXT_MESSAGE",
                              "The server you are connecting to isn't an ZARN network server", "ZARN_SERVER"})));
    EXPECT_TRUE(ui->WaitForLine("DATUM DATUM_ZARN_NETWORK_STATUS 0"));
    EXPECT_TRUE(server.WaitForOpenCount(0, 5s));
    EXPECT_TRUE(server.Login().answerCorrect);
    EXPECT_TRUE(server.LinesStartingWith("-PD").empty());
    EXPECT_EQ(session->GetState(), ConnectionState::Disconnected);
}

TEST_F(SessionTest, ObserverLogsInWithItsOwnLineAndReportsOnlyItsPosition)
{
    LogIn(true);
    EXPECT_EQ(server.Login().loginLine, "#AAABC123:SERVER:Test Pilot:123456:secret:12:B");
    ASSERT_TRUE(server.WaitForPrefixCount("%ABC123:", 2, 5s));
    EXPECT_EQ(server.LinesStartingWith("%ABC123:")[0].text, "%ABC123:99999:0:50:12:51.500000:-0.250000:0");
    EXPECT_TRUE(server.LinesStartingWith("-PD").empty());
    EXPECT_TRUE(server.LinesStartingWith("$NV").empty());
    EXPECT_TRUE(server.LinesStartingWith("$CQ").empty());
    EXPECT_EQ(sim().m_requestRadioCom1Freq.load(), 0u);

    // An observer does not see itself among the pilots: positions of a callsign it starts with are
    // dropped (ABC123 observes as ABC123; ABC12 is its prefix, ABC1234 is not).
    server.Send("@N:ABC12:2000:1:51.5:-0.25:3500.0:250:0:0");
    server.Send("@N:ABC1234:2000:1:51.5:-0.25:3500.0:250:0:0");
    EXPECT_TRUE(sink->WaitFor("position ABC1234 51.5000 -0.2500 3500.0 0.0000 0.0000 0.0000 250 0 1 2000"));
    for (const auto& e : sink->Events())
        EXPECT_EQ(e.rfind("position ABC12 ", 0), std::string::npos) << e;
}

TEST_F(SessionTest, AReportThreadNeverSendsHalfOfCredentialsBeingReplaced)
{
    // The observer's position line carries the callsign and the rating text of one credentials set;
    // reported every millisecond while the user interface replaces the set again and again, a line
    // mixing the two sets is a report that read the credentials half replaced.
    SessionTiming timing;
    timing.observerPositionPeriod = 1ms;
    session->SetTiming(timing);
    LogIn(true);
    const auto sendOther = [&] {
        ui->Send_DATUM_ZARN_CREDENTIALS("XYZ789", "654321", "other", "Other Pilot", "A320", true, true, false,
                                        "127.0.0.1", server.Port());
    };
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (server.LinesStartingWith("%").size() < 1500 && std::chrono::steady_clock::now() < deadline)
    {
        for (int i = 0; i < 20; ++i)
        {
            sendOther();
            SendCredentials(true);
        }
        std::this_thread::sleep_for(2ms);
    }
    const auto positions = server.LinesStartingWith("%");
    ASSERT_GE(positions.size(), 1500u);
    EXPECT_FALSE(server.LinesStartingWith("%XYZ789:").empty());
    for (const auto& line : positions)
    {
        const bool first = line.text.rfind("%ABC123:99999:0:50:12:", 0) == 0;
        const bool second = line.text.rfind("%XYZ789:99999:0:50:1:", 0) == 0;
        ASSERT_TRUE(first || second) << line.text;
    }
}

TEST_F(SessionTest, ReconnectingQuicklyNeverDoublesTheReportThreads)
{
    LogIn();
    // Position, parameters, flight plan and the watch on the server's answers.
    EXPECT_EQ(session->RunningReportThreads(), 4);
    for (int i = 0; i < 3; ++i)
    {
        ui->Send_CL_NETWORK_CONTROL(false);
        ASSERT_TRUE(server.WaitForOpenCount(0, 5s));
        ui->Send_CL_NETWORK_CONTROL(true);
        ASSERT_TRUE(server.WaitForAccepted(i + 2, 5s));
        ASSERT_TRUE(server.WaitForLoginComplete(5s, i + 2));
        ASSERT_TRUE(server.WaitForLine(
            [&](const TestNetworkServer::ReceivedLine& l) {
                return l.connection == i + 2 && l.text.rfind("@S:", 0) == 0;
            },
            5s));
    }
    // Threads of the earlier logins end as soon as their session is gone.
    for (int wait = 0; wait < 100 && session->RunningReportThreads() != 4; ++wait)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(session->RunningReportThreads(), 4);
    // After a disconnect no report follows.
    ui->Send_CL_NETWORK_CONTROL(false);
    ASSERT_TRUE(server.WaitForOpenCount(0, 5s));
    for (int wait = 0; wait < 100 && session->RunningReportThreads() != 0; ++wait)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(session->RunningReportThreads(), 0);
}

TEST_F(SessionTest, TrafficPacketsReachTheTrafficSink)
{
    LogIn();
    // Pitch bits all ones (-1/k degrees), on ground.
    const uint32_t word = (0x3FFu << 22) | 0x2u;
    server.Send("@N:AB123:2000:1:51.5:-0.25:3500.0:250:" + std::to_string(word) + ":0");
    EXPECT_TRUE(sink->WaitFor("position AB123 51.5000 -0.2500 3500.0 -0.3516 0.0000 0.0000 250 1 1 2000"));
    server.Send("@S:AB124:2000:1:51.5:-0.25:3500.0:250:0:0");
    EXPECT_TRUE(sink->WaitFor("position AB124 51.5000 -0.2500 3500.0 0.0000 0.0000 0.0000 250 0 0 2000"));
    server.Send("@N:BAD1:2000:1:nan:-0.25:3500.0:250:0:0");
    server.Send("@N:BAD2:2000:1:51.5:-0.25:3500.0:250");      // six arguments
    server.Send("@N:BAD3:2000:x:51.5:-0.25:3500.0:250:0:0");  // rating not a number
    server.Send("-PDAB123:ABC123:B738SWA");
    server.Send("-MDAB123:ABC123:4294967295");
    server.Send("#DPAB123:123");
    server.Send("$CRAB_TWR:ABC123:T2:C");
    EXPECT_TRUE(sink->WaitFor("tcas AB_TWR C"));
    auto events = sink->Events();
    for (const auto& e : events)
        EXPECT_EQ(e.find("BAD"), std::string::npos) << e;
    EXPECT_NE(std::find(events.begin(), events.end(), "info AB123 B738SWA"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "params AB123 4294967295"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "delete AB123"), events.end());
}

TEST_F(SessionTest, LinesSplitAtAnyByteAreReassembled)
{
    LogIn();
    const std::string bytes = "$PIAB_TWR:ABC123:42\r\n  \n\n$PIAB_TWR:ABC123:43\n";
    std::vector<size_t> cuts;
    for (size_t i = 1; i < bytes.size(); i += 3)
        cuts.push_back(i);
    server.SendSplit(bytes, cuts);
    EXPECT_TRUE(server.WaitForPrefix("$POABC123:AB_TWR:43", 5s));
    EXPECT_EQ(server.LinesStartingWith("$PO").size(), 2u);
    EXPECT_EQ(server.LinesStartingWith("$PO")[0].text, "$POABC123:AB_TWR:42");
}

TEST_F(SessionTest, AnOverlongLineWithoutLineEndClosesTheSession)
{
    LogIn();
    ui->ClearLines();
    server.SendRaw(std::string(1024 * 1024, 'x'));
    // The pilot is told why, once, before the status goes to offline, as for every other ending.
    const std::string why = Line({"SV_ERROR_MESSAGE",
                                  "The network server sent a line longer than 64 KB, which is not the network's "
                                  "protocol. You are disconnected.",
                                  "#!"});
    ASSERT_TRUE(ui->WaitForLine("DATUM DATUM_ZARN_NETWORK_STATUS 0"));
    EXPECT_TRUE(server.WaitForOpenCount(0, 5s));
    const auto lines = ui->Lines();
    const auto told = std::find(lines.begin(), lines.end(), why);
    EXPECT_LT(told, std::find(lines.begin(), lines.end(), "DATUM DATUM_ZARN_NETWORK_STATUS 0"));
    EXPECT_EQ(ui->LinesWith("SV_ERROR_MESSAGE").size(), 1u);
}

TEST_F(SessionTest, TextMessagesAreRoutedByFrequencyAndKind)
{
    LogIn();
    // COM1 active on 122.800.
    server.Send("#TMAB_TWR:@22800:ABC123, hello$Cthere");
    EXPECT_TRUE(ui->WaitForLine(Line({"SV_ACTIVE_FREQ_TEXT_MESSAGE", "ABC123, hello:there", "AB_TWR"})));
    EXPECT_TRUE(display.WaitFor("green|(122.800:AB_TWR)> ABC123, hello:there"));
    server.Send("#TMAB_TWR:@22805:plus five");
    EXPECT_TRUE(display.WaitFor("|(122.805:AB_TWR)> plus five"));
    server.Send("#TMAB_TWR:@22795:minus five");
    server.Send("#TMAB_TWR:@21500:com2 not active");
    server.Send("#TMSERVER:ABC123:welcome");
    EXPECT_TRUE(ui->WaitForLine(Line({"SV_ACTIVE_FREQ_TEXT_MESSAGE", "welcome", "#!"})));
    EXPECT_TRUE(display.WaitFor("|(SERVER)> welcome"));
    server.Send("#TMSUP1:*S:wallop text");
    EXPECT_TRUE(ui->WaitForLine(Line({"SV_WALLOP_MESSAGE", "wallop text", "SUP1"})));
    EXPECT_TRUE(display.WaitFor("gray|(WALLOP from SUP1)> wallop text"));
    server.Send("#TMADM1:*:to all");
    EXPECT_TRUE(ui->WaitForLine(Line({"SV_BROADCAST_MESSAGE", "to all", "ADM1"})));
    EXPECT_TRUE(display.WaitFor("red|(BROADCAST from ADM1)> to all"));
    server.Send("#TMA.B_CTR:ABC123:Good day, please contact A.B_CTR on 121.500");
    EXPECT_TRUE(display.WaitFor("yellow|(A.B_CTR)> Good day, please contact A.B_CTR on 121.500"));
    server.Send("#TMAXB_CTR:ABC123:Good day, please contact A.B_CTR on 121.500");  // '.' is literal
    EXPECT_TRUE(display.WaitFor("gray|(AXB_CTR)> Good day, please contact A.B_CTR on 121.500"));
    server.Send("#TM(((:ABC123:Contact (((, 121.500");  // pattern syntax in a callsign cannot fail
    EXPECT_TRUE(display.WaitFor("yellow|(((()> Contact (((, 121.500"));
    server.Send("#TMXYZ:OTHER:not for us");
    server.Send("#TMAB_TWR:@22800:last");
    EXPECT_TRUE(display.WaitFor("|(122.800:AB_TWR)> last"));
    for (const auto& l : display.Lines())
    {
        EXPECT_EQ(l.find("minus five"), std::string::npos);
        EXPECT_EQ(l.find("com2 not active"), std::string::npos);
        EXPECT_EQ(l.find("not for us"), std::string::npos);
    }

    // With dual receive the sender names the frequency.
    sim().m_radioDualReceive = true;
    server.Send("#TMAB_APP:@21500:on two");
    EXPECT_TRUE(ui->WaitForLine(Line({"SV_ACTIVE_FREQ_TEXT_MESSAGE", "on two", "AB_APP on 121.500"})));
}

TEST_F(SessionTest, AtisWeatherErrorsQueriesAndPings)
{
    LogIn();
    server.Send("#ATEDDF_ATIS:ABC123:Information A$Cwind calm");
    EXPECT_TRUE(ui->WaitForLine(Line({"SV_ATIS_MESSAGE", "Information A:wind calm"})));
    server.Send("&DSERVER:ABC123:0:EDDF 121220Z");
    EXPECT_TRUE(ui->WaitForLine(Line({"SV_ACTIVE_FREQ_TEXT_MESSAGE", "EDDF 121220Z", "METAR"})));
    server.Send("&DSERVER:ABC123:1:TAF EDDF");
    EXPECT_TRUE(ui->WaitForLine(Line({"SV_ACTIVE_FREQ_TEXT_MESSAGE", "TAF EDDF", "TAF"})));
    server.Send("&DSERVER:ABC123:7:odd");
    EXPECT_TRUE(ui->WaitForLine(Line({"SV_ACTIVE_FREQ_TEXT_MESSAGE", "odd", "#!"})));
    server.Send("$ERSERVER:ABC123:013:first:second");
    EXPECT_TRUE(ui->WaitForLine(Line({"SV_ACTIVE_FREQ_TEXT_MESSAGE", "second", "ZARN_SERVER"})));
    EXPECT_TRUE(ui->WaitForLine(Line({"SV_ACTIVE_FREQ_TEXT_MESSAGE", "first", "ZARN_SERVER"})));
    server.Send("$ERSERVER:ABC123:008:ABC123:no plan");
    EXPECT_TRUE(ui->WaitForLine("DATUM DATUM_FLIGHT_PLAN \"\""));

    sim().m_radioActive = 2;
    sim().m_radioCom2Freq = 118050;
    server.Send("$CQAB_TWR:ABC123:C?");
    EXPECT_TRUE(server.WaitForPrefix("$CRABC123:AB_TWR:C?:118.050", 5s));
    server.Send("$CQAB_TWR:ABC123:INF");
    TestNetworkServer::ReceivedLine info;
    ASSERT_TRUE(server.WaitForPrefix("#TMABC123:AB_TWR:", 5s, &info));
    EXPECT_EQ(info.text, std::string("#TMABC123:AB_TWR:Tarvelin/lin version ") + TarvelinVersion +
                             " - Simulator X-Plane 12 - Test Pilot "
                             "(123456) - PubIP 127.0.0.1 - Weather off - Autopilot off - KIV B738 - Tuned to 118.050");
    server.Send("$PIAB_TWR:SOMEONE:77");
    EXPECT_TRUE(server.WaitForPrefix("$POABC123:AB_TWR:77", 5s));
    server.Send("$CRSERVER:ABC123:ATC:EDDF_TWR");
    server.Send("$CRSERVER:ABC123:ATC:EDDF_ATIS");
    EXPECT_TRUE(ui->WaitForLine(Line({"SV_AIRPORT_ATC", "EDDF_TWR"})));
    EXPECT_TRUE(ui->LinesWith("SV_AIRPORT_ATC EDDF_ATIS").empty());
}

TEST_F(SessionTest, FlightPlanAndSelcalFromTheTunedStation)
{
    server.SetFlightPlan("ABC123", "ABC123:SERVER:I:H/B738/L:450:EDDF:1200::350:KJFK:8:30:0:0:EDDK:SEL/ACFH:DCT:S::");
    server.SetVoiceAddress("AB_TWR", "ts.example/ab_twr");
    LogIn();
    ASSERT_TRUE(ui->WaitForPrefix("DATUM DATUM_FLIGHT_PLAN ABC123:SERVER:I:"));
    EXPECT_EQ(session->GetFlightPlan().selcalCode(), "ACFH");

    sim().m_radioCom1Freq = 118700;
    server.Send("#AAAB_TWR:SERVER:Jane Doe:998877:5");
    server.Send("%AB_TWR:18700:4:50:5:51.51:-0.25:0");
    ASSERT_TRUE(server.WaitForPrefix("$CQABC123:SERVER:VOICE:AB_TWR", 5s));
    for (int wait = 0; wait < 200 && atc().getAtcStationbyCallsign("AB_TWR")->voiceChannel.empty(); ++wait)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(atc().getAtcStationbyCallsign("AB_TWR")->voiceChannel, "ab_twr");
    EXPECT_EQ(atc().getAtcStationbyCallsign("AB_TWR")->userId, 998877u);

    server.Send("$CRAB_TWR:ABC123:SEL:ABCD");  // another code
    server.Send("$CRAB_TWR:ABC123:SEL:ACFH");
    ASSERT_TRUE(ui->WaitForLine(Line({"SV_SELCAL", "ACFH", "AB_TWR", "118700"})));
    EXPECT_EQ(ui->LinesWith("SV_SELCAL").size(), 1u);
    for (int wait = 0; wait < 200 && sim().m_requestSelcalIndicator == 0; ++wait)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(sim().m_requestSelcalIndicator.load(), 1);

    // Airborne, a lost plan is filed again.
    sim().m_onGround = false;
    server.Send("$ERSERVER:ABC123:008:ABC123:no plan");
    EXPECT_TRUE(server.WaitForPrefix("$FPABC123:SERVER:I:H/B738/L:450:EDDF:1200::350:KJFK", 5s));
}

TEST_F(SessionTest, KickShowsTheReasonAndDisconnects)
{
    LogIn();
    server.Send("$!!SERVER:SOMEONE:Go away");
    EXPECT_TRUE(ui->WaitForLine(Line({"SV_ACTIVE_FREQ_TEXT_MESSAGE", "Go away", "ZARN_SERVER"})));
    EXPECT_TRUE(ui->WaitForLine("DATUM DATUM_ZARN_NETWORK_STATUS 0"));
    EXPECT_TRUE(server.WaitForOpenCount(0, 5s));
}

TEST_F(SessionTest, RequestsAndMessagesFromTheUserInterface)
{
    LogIn();
    ui->Send_CL_TEXT_MESSAGE("XYZ789", "a:b$c\nd");
    ui->Send_CL_WALLOP("hello");
    ui->Send_CL_BROADCAST_MESSAGE("hello");
    ui->Send_CL_KILL("XYZ789", "spam");
    ui->Send_CL_REQUEST_METAR("EGLL");
    ui->Send_CL_REQUEST_TAF("EGLL");
    ui->Send_CL_REQUEST_ATIS("EGLL_ATIS");
    ui->Send_CL_REQUEST_INFO("XYZ789");
    ui->Send_CL_REQUEST_AIRPORT_ATC("EGLL");
    ui->Send_CL_TEXT_MESSAGE("EVIL:FIELD", "refused");  // ':' in an address
    ui->Send_DATUM_ZARN_KIV("A320");
    ASSERT_TRUE(server.WaitForPrefix("-PDABC123:SERVER:A320", 5s));
    const auto texts = Texts(server.Lines());
    for (const char* expected :
         {"#TMABC123:XYZ789:a$Cb$$c$Nd", "#TMABC123:*S:hello", "#TMABC123:*:hello",
          "$!!ABC123:XYZ789:You were kicked by ABC123. Reason spam", "&DABC123:SERVER:0:EGLL", "&DABC123:SERVER:1:EGLL",
          "$CQABC123:EGLL_ATIS:ATIS", "$CQABC123:XYZ789:INF", "$CQABC123:SERVER:ATC:EGLL"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    for (const auto& t : texts)
        EXPECT_EQ(t.find("refused"), std::string::npos);

    // "@" goes to the station found near the active frequency.
    sim().m_radioCom1Freq = 118700;
    server.Send("%AB_TWR:18705:4:50:5:51.51:-0.25:0");
    ASSERT_TRUE(server.WaitForPrefix("$CQABC123:SERVER:VOICE:AB_TWR", 5s));
    ui->Send_CL_TEXT_MESSAGE("@", "on frequency");
    EXPECT_TRUE(server.WaitForPrefix("#TMABC123:@18705:on frequency", 5s));

    // Without a station the tuned frequency, in the network's form without the leading 1.
    sim().m_radioCom1Freq = 122800;
    ui->Send_CL_TEXT_MESSAGE("@", "unicom");
    EXPECT_TRUE(server.WaitForPrefix("#TMABC123:@22800:unicom", 5s));
}

TEST_F(SessionTest, LastUserInterfaceLeavingClosesTheSession)
{
    LogIn();
    auto second = ConnectUi();
    second->Close();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server.OpenCount(), 1);
    ui->Close();
    ui.reset();
    EXPECT_TRUE(server.WaitForOpenCount(0, 5s));
    EXPECT_TRUE(display.WaitFor("red|Lost communication with UI. Closing ZARN connection."));
    EXPECT_TRUE(voice->WaitForCall("disconnect", 1s));
}

// A loopback port where nothing listens (the listener that owned it is closed again).
uint16_t ClosedPort()
{
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

TEST_F(SessionTest, AFailedConnectTellsThePilotWhyOnceAndVoiceStaysAway)
{
    ui->Send_DATUM_ZARN_CREDENTIALS("ABC123", "123456", "secret", "Test Pilot", "B738", false, false, false,
                                    "127.0.0.1", ClosedPort());
    ui->Send_DATUM_ZARN_USE_VOICE(1);
    ui->Send_CL_VOICE_SERVER("127.0.0.1:6900");
    ui->Send_CL_NETWORK_CONTROL(true);
    const std::string failed = Line({"SV_ERROR_MESSAGE", "Failed to connect to the network: Connection refused", "#!"});
    ASSERT_TRUE(ui->WaitForLine(failed));
    EXPECT_TRUE(ui->WaitForLine("DATUM DATUM_ZARN_NETWORK_STATUS 0"));
    ui->Send_CL_PING();  // answered after everything the failure caused
    ASSERT_TRUE(ui->WaitForPrefix("CL_PONG"));
    EXPECT_EQ(ui->LinesWith("SV_ERROR_MESSAGE").size(), 1u);
    EXPECT_EQ(voice->CountCalls("connect"), 0u);

    // The next attempt, to a server that answers, reaches voice only once the login holds.
    ui->ClearLines();
    LogIn();
    EXPECT_TRUE(voice->WaitForCall("connect 127.0.0.1:6900", 1s));
    EXPECT_TRUE(ui->LinesWith("SV_ERROR_MESSAGE").empty());
}

TEST_F(SessionTest, VoiceJoinsAfterTheLoginAndLeavesWhenTheSessionEnds)
{
    ui->Send_DATUM_ZARN_USE_VOICE(1);
    ui->Send_CL_VOICE_SERVER("127.0.0.1:6900");
    // Connected but not logged in: voice waits.
    server.SetAnswerChallenges(false);
    SendCredentials();
    ui->Send_CL_NETWORK_CONTROL(true);
    ASSERT_TRUE(server.WaitForPrefix("#APABC123", 5s));
    ui->Send_CL_PING();
    ASSERT_TRUE(ui->WaitForPrefix("CL_PONG"));
    EXPECT_EQ(voice->CountCalls("connect"), 0u);
    ui->Send_CL_NETWORK_CONTROL(false);
    ASSERT_TRUE(server.WaitForOpenCount(0, 5s));

    // The server ends a logged-in session: voice leaves with it, and joins again with the next login.
    server.SetAnswerChallenges(true);
    ui->Send_CL_VOICE_SERVER("127.0.0.1:6900");
    LogIn();
    ASSERT_TRUE(voice->WaitForCall("connect 127.0.0.1:6900", 1s));
    voice->ClearCalls();
    const size_t errorsBefore = ui->LinesWith("SV_ERROR_MESSAGE").size();
    server.CloseConnection();
    EXPECT_TRUE(ui->WaitForLine("DATUM DATUM_ZARN_NETWORK_STATUS 0"));
    EXPECT_TRUE(voice->WaitForCall("disconnect", 1s));
    // The pilot is told why, once (the system's reason: the server's close or its reset).
    ASSERT_TRUE(ui->WaitForPrefix("SV_ERROR_MESSAGE", errorsBefore + 1));
    const std::vector<std::string> told = ui->LinesWith("SV_ERROR_MESSAGE");
    ASSERT_EQ(told.size(), errorsBefore + 1);
    EXPECT_NE(told.back().find("Disconnected from the network: "), std::string::npos) << told.back();
    ui->Send_CL_VOICE_SERVER("127.0.0.1:6900");
    ui->Send_CL_PING();
    ASSERT_TRUE(ui->WaitForPrefix("CL_PONG", 2));
    EXPECT_EQ(voice->CountCalls("connect"), 0u);
}

// The login secrets and the UI link key are read-only settings.
class CustomSecretsTest : public CoreHarness
{
protected:
    static FsdAuthSettings Custom()
    {
        FsdAuthSettings auth;
        auth.SetConstant("ZYXWVUTSRQPONMLKJIHG");
        auth.ParseModuli("3,5,7,11,13,17,19,23");
        auth.SetRandomModulus("1234567");
        return auth;
    }
    FsdAuthSettings ServerAuth() override { return Custom(); }
    void PrepareSettings() override
    {
        m_key = "zq7T";
        std::ofstream(m_dir / "ZARN_Pilot_Client.conf")
            << "[Network]\nUILinkKey=zq7T\nServerAuthConstant=ZYXWVUTSRQPONMLKJIHG\n"
               "ServerAuthModuli=3,5,7,11,13,17,19,23\nClientRandomModulus=1234567\n";
    }
};

TEST_F(CustomSecretsTest, SettingsReplaceTheBuiltInKeyAndLoginSecrets)
{
    auto stranger = ConnectUi(false);
    stranger->Send_CL_AUTHENTICATION(std::string(UILinkDefaults::AuthenticationKey));
    ASSERT_TRUE(stranger->WaitForPrefix("SV_AUTHENTICATION_RESPONSE 0"));
    LogIn();  // the server checks the answer with the custom secrets
    EXPECT_TRUE(server.WaitForPrefix("-PDABC123:SERVER:B738", 5s));
}

// A server that accepts the connection and never answers the login. The limit leaves room for a loaded
// machine to hold the session's threads up for a second while a server that answers logs in.
class SilentServerTest : public CoreHarness
{
protected:
    void PrepareSettings() override
    {
        std::ofstream(m_dir / "ZARN_Pilot_Client.conf") << "[Network]\nLoginTimeoutMs=2000\n";
    }
};

TEST_F(SilentServerTest, AnUnansweredLoginEndsTheSessionWithAnError)
{
    server.SetAnswerChallenges(false);
    SendCredentials();
    ui->Send_CL_NETWORK_CONTROL(true);
    ASSERT_TRUE(server.WaitForPrefix("#APABC123", 5s));
    ASSERT_TRUE(ui->WaitForLine("DATUM DATUM_ZARN_NETWORK_STATUS 2"));
    ASSERT_TRUE(ui->WaitForLine(Line({"SV_ERROR_MESSAGE",
                                      "The network server did not answer the login within 2 seconds. You are "
                                      "disconnected.",
                                      "#!"})));
    EXPECT_TRUE(ui->WaitForLine("DATUM DATUM_ZARN_NETWORK_STATUS 0"));
    EXPECT_TRUE(server.WaitForOpenCount(0, 5s));
    EXPECT_EQ(session->GetState(), ConnectionState::Disconnected);

    // The next connection gets its own full wait: an answer in time keeps it.
    server.SetAnswerChallenges(true);
    ui->ClearLines();
    ui->Send_CL_NETWORK_CONTROL(true);
    ASSERT_TRUE(server.WaitForLoginComplete(5s, 2));
    ASSERT_TRUE(server.WaitForPrefixCount("@S:ABC123:", 5, 5s));  // well past the login time-out
    EXPECT_EQ(session->GetState(), ConnectionState::Connected);
    EXPECT_TRUE(ui->LinesWith("SV_ERROR_MESSAGE").empty());
}

// A server that stops answering after the login: the session pings it and gives up after a
// setting's time. The limit leaves room for a loaded machine to hold the session's threads up for
// a second without the server being taken for silent.
class FrozenServerTest : public CoreHarness
{
protected:
    void PrepareSettings() override
    {
        std::ofstream(m_dir / "ZARN_Pilot_Client.conf") << "[Network]\nServerSilenceTimeoutMs=2000\n";
    }
};

TEST_F(FrozenServerTest, ASilentServerEndsTheSessionWithAnError)
{
    // An observer asks nothing of the server: only the answers to its pings keep it.
    LogIn(true);
    ASSERT_TRUE(server.WaitForPrefixCount("$PIABC123:SERVER:", 8, 15s));  // twice the limit
    EXPECT_EQ(session->GetState(), ConnectionState::Connected);
    EXPECT_TRUE(ui->LinesWith("SV_ERROR_MESSAGE").empty());

    const std::string silent =
        Line({"SV_ERROR_MESSAGE",
              "The network server stopped answering (nothing received for 1.5 seconds). You are disconnected.", "#!"});
    server.SetFrozen(true);
    ASSERT_TRUE(ui->WaitForLine(silent));
    EXPECT_TRUE(ui->WaitForLine("DATUM DATUM_ZARN_NETWORK_STATUS 0"));
    EXPECT_TRUE(server.WaitForOpenCount(0, 5s));
    EXPECT_EQ(session->GetState(), ConnectionState::Disconnected);
    EXPECT_EQ(ui->LinesWith("SV_ERROR_MESSAGE").size(), 1u) << "the session's own ending is told once";

    // A pilot's next session gets its own watch.
    server.SetFrozen(false);
    ui->ClearLines();
    SendCredentials();
    ui->Send_CL_NETWORK_CONTROL(true);
    ASSERT_TRUE(server.WaitForLoginComplete(5s, 2));
    ASSERT_TRUE(ui->WaitForLine("DATUM DATUM_NETWORK_CALLSIGN ABC123"));
    server.SetFrozen(true);
    ASSERT_TRUE(ui->WaitForLine(silent));
    EXPECT_TRUE(server.WaitForOpenCount(0, 5s));
}
