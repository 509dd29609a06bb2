// The built plugin in the stand-in host, logged in to the test network server through a UI link:
// other pilots become multiplayer aircraft, TCAS traffic reaches the user interface, a quick
// reconnect keeps the AI aircraft, replay ends the session, network text reaches the windows.

#include "PluginHost.h"
#include "TestNetworkServer.h"
#include "TestUiClient.h"

#include "common/ASIOCore.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;
using xpltest::PluginHost;

namespace
{

// Runs the built plugin between a test network server and a UI client and checks what passes from
// one side to the other. SetUp starts the server, loads and enables the plugin, waits for the UI
// link's auth record and hands over credentials; a test then calls ConnectToNetwork to log in.
// Network lines are sent with server.Send, frames run through the host, and results are read from
// the host's snapshot, the client's received records or the server's connections. Network and
// ramps run in real time, so the tests poll with a time limit instead of counting frames.
constexpr uint16_t kTcasTrafficDatum = 0xDDE2;
// Its text is "0" when the session is disconnected, which the reconnect test waits for.
constexpr uint16_t kNetworkStatusDatum = 0xDD00;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Accepts both shapes a dataref has in the snapshot, an object with a value member or a bare
// number.
int PublishedValue(const standin::JsonValue& snapshot, const std::string& name)
{
    const auto& v = snapshot["datarefs"][name];
    if (v.kind == standin::JsonValue::Kind::Object)
        return static_cast<int>(v["value"].Num());
    return static_cast<int>(v.Num());
}

class PluginTrafficTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASIOCore_Initialize(); }
    static void TearDownTestSuite() { ASIOCore_Shutdown(); }

    void SetUp() override
    {
        // Started first, because the credentials sent at the end of SetUp need its port.
        server.Start();
        xpltest::PluginHostOptions options;
        options.aiReleaseDelayMs = 3000;  // a reconnect surely falls inside it
        host = std::make_unique<PluginHost>(VEMBREL_XPL_400_PATH, options);
        ASSERT_GE(host->id, 0) << host->loadError;
        ASSERT_TRUE(host->Enable());
        ui = TestUiClient::Connect("127.0.0.1", host->uiPort);
        ASSERT_TRUE(host->RunUntil([&] { return ui->WaitFor([](const auto& r) { return r.kind == "auth"; }, 0ms); }));
        // This does not log in yet. Tests can still set models and parameters on the server before
        // ConnectToNetwork starts the session.
        ui->Send_DATUM_ZARN_CREDENTIALS("OWN1", "1000001", "secret", "Test Pilot", "B738", false, false, false,
                                        "127.0.0.1", server.Port());
    }

    void TearDown() override
    {
        // The client goes first, then the host, whose destructor stops the plugin, and the server
        // last, so the plugin can end its session while the server is still there.
        ui.reset();
        host.reset();
        server.Stop();
    }

    // The server numbers its connections from 1, so a test that reconnects passes 2 the second
    // time. Returns once the server has seen that login's proof.
    void ConnectToNetwork(int connection)
    {
        ui->Send_CL_NETWORK_CONTROL(true);
        ASSERT_TRUE(host->RunUntil([&] { return server.Login(connection).proofSent; }, 10s));
    }

    void SendPosition(const std::string& callsign, double latitude, double longitude)
    {
        // std::to_string writes six decimals, so 50.0101 goes out as 50.010100. Altitude is 3000
        // and ground speed 250, the same in every report.
        server.Send("@N:" + callsign + ":1000:1:" + std::to_string(latitude) + ":" + std::to_string(longitude) +
                    ":3000:250:0:0");
    }

    // Runs frames and reports a position of `callsign` every 100 ms until pred holds.
    bool FlyUntil(const std::string& callsign, const std::function<bool()>& pred, std::chrono::milliseconds timeout)
    {
        // Starting at the present moment makes the first frame send a report at once.
        auto nextReport = std::chrono::steady_clock::now();
        double latitude = 50.01;
        return host->RunUntil(
            [&] {
                if (std::chrono::steady_clock::now() >= nextReport)
                {
                    // 0.0001 degree is about 11 m, which every 100 ms makes some 111 m/s or 216 kt
                    // north. The count restarts with each call, so the first report is 50.0101
                    // again.
                    latitude += 0.0001;
                    SendPosition(callsign, latitude, 8.01);
                    // Added to the planned time, not to the present one, so a slow frame is made
                    // up for by the next ones and the average rate holds.
                    nextReport += 100ms;
                }
                return pred();
            },
            timeout);
    }

    TestNetworkServer server;
    std::unique_ptr<PluginHost> host;
    std::shared_ptr<TestUiClient> ui;
};

TEST_F(PluginTrafficTest, PilotBecomesOneAircraftChangesModelAndTimesOut)
{
    server.SetAircraftModel("DLH123", "A320DLH");
    // 7u << 10 is 7168 and sets bits 10 to 12; with bit 0 for the gear the word is 7169.
    server.SetAircraftParams("DLH123", 1u | (7u << 10));  // gear down, full flaps
    ConnectToNetwork(1);
    ASSERT_TRUE(host->RunUntil([&] { return PublishedValue(host->Snapshot(), "zarnpilot/online") == 1; }));
    EXPECT_EQ(host->Snapshot()["ai"]["controller"].Num(), host->id);
    EXPECT_EQ(standin::SimGet("sim/atc/atis_enabled").value_or(0), 0);  // the simulator's ATIS is silenced

    ASSERT_TRUE(FlyUntil(
        "DLH123", [&] { return host->AircraftCount() == 1; }, 20s))
        << standin::SnapshotJson();
    auto plane = host->Snapshot()["aircraft"][0];
    EXPECT_TRUE(Contains(plane["object"].Str(), "a320_dlh.obj")) << plane["object"].Str();
    // The latitude moves by 0.0001 per report, so 0.01 leaves room for about 100 reports or ten
    // seconds of flight. The longitude stays fixed and gets the tighter limit.
    EXPECT_NEAR(plane["lat"].Num(), 50.01, 0.01);
    EXPECT_NEAR(plane["lon"].Num(), 8.01, 1e-3);
    EXPECT_NEAR(plane["alt_ft"].Num(), 3000.0, 1.0);
    // No waiting is needed: the aircraft is already drawn with the model the server knows for it,
    // so the query must have gone out. Either form of it counts.
    EXPECT_TRUE(server.WaitForPrefix("-PRDLH123", 0ms) || server.WaitForPrefix("-PROWN1:DLH123", 0ms));
    EXPECT_TRUE(ui->WaitFor(
        [](const auto& r) { return r.kind == "datum" && r.datum == kTcasTrafficDatum && Contains(r.text, "DLH123|"); },
        0ms));

    // Gear and flaps ramp to the reported state.
    EXPECT_TRUE(FlyUntil(
        "DLH123",
        [&] {
            const auto s = host->Snapshot();
            // The flaps move gradually, so passing 0.2 is enough to show they are on their way.
            return s["aircraft"].Size() == 1 &&
                   s["aircraft"][0]["values"]["libxplanemp/controls/flap_ratio"].Num() > 0.2;
        },
        10s));

    // A new model text from the network changes the drawn model, still one aircraft.
    server.Send("-PDDLH123:OWN1:B738");
    // Reports go on while the model changes; more than 1500 ms of silence, the limit PluginHost
    // sets, would remove the aircraft.
    EXPECT_TRUE(FlyUntil(
        "DLH123",
        [&] {
            const auto s = host->Snapshot();
            return s["aircraft"].Size() == 1 && Contains(s["aircraft"][0]["object"].Str(), "b738.obj");
        },
        10s))
        << standin::SnapshotJson();

    // Silence: the aircraft goes (the silence limit is shortened for tests).
    EXPECT_TRUE(host->RunUntil([&] { return host->AircraftCount() == 0; }, 10s));
}

TEST_F(PluginTrafficTest, TrafficOnTheGroundSitsOnTheTerrain)
{
    // In metres, while the snapshot gives feet: 100 / 0.3048 is about 328 ft.
    standin::SetTerrainElevation(100.0);
    server.SetAircraftModel("AFR7", "A320AFR");
    server.SetAircraftParams("AFR7", 1u);
    ConnectToNetwork(1);
    ASSERT_TRUE(host->RunUntil([&] { return server.OpenCount() == 1; }));
    auto nextReport = std::chrono::steady_clock::now();
    const bool shown = host->RunUntil(
        [&] {
            if (std::chrono::steady_clock::now() >= nextReport)
            {
                // The reported altitude is 500 ft, some 172 ft above the terrain, so the check
                // below passes only when the aircraft is put on the ground.
                server.Send("@N:AFR7:1000:1:50.010000:8.010000:500:0:2:0");  // packed word: on the ground
                nextReport += 100ms;
            }
            const auto s = host->Snapshot();
            return s["aircraft"].Size() == 1 && std::abs(s["aircraft"][0]["alt_ft"].Num() - 100.0 / 0.3048) < 1.0;
        },
        20s);
    EXPECT_TRUE(shown) << standin::SnapshotJson();
}

TEST_F(PluginTrafficTest, QuickReconnectKeepsAiControlAndTheOnlineFlag)
{
    ConnectToNetwork(1);
    ASSERT_TRUE(host->RunUntil([&] { return PublishedValue(host->Snapshot(), "zarnpilot/online") == 1; }));
    ASSERT_EQ(host->Snapshot()["ai"]["controller"].Num(), host->id);

    // Remembers how many records have arrived, so the wait below skips an older "0" from before
    // the first login.
    const size_t mark = ui->Count();
    server.CloseConnection(1);
    // The session reports itself disconnected to the user interface before it can connect again.
    ASSERT_TRUE(host->RunUntil([&] {
        return ui->WaitFor(
            [](const auto& r) { return r.kind == "datum" && r.datum == kNetworkStatusDatum && r.text == "0"; }, 0ms,
            nullptr, mark);
    }));
    ConnectToNetwork(2);
    // The release is delayed by 3000 ms in SetUp. If the reconnect had not called it off, it would
    // have struck by now, and the two checks below would fail.
    host->RunFor(3500ms);  // past the delayed release of the first disconnect
    const auto snapshot = host->Snapshot();
    EXPECT_EQ(PublishedValue(snapshot, "zarnpilot/online"), 1);
    EXPECT_EQ(snapshot["ai"]["controller"].Num(), host->id);

    // A disconnect without a reconnect hands the AI aircraft back after the delay.
    ui->Send_CL_NETWORK_CONTROL(false);
    // Eight seconds leave room for the 3000 ms delay. The controller is read right after the flag
    // drops, so both must be given up together.
    EXPECT_TRUE(host->RunUntil([&] { return PublishedValue(host->Snapshot(), "zarnpilot/online") == 0; }, 8s));
    EXPECT_NE(host->Snapshot()["ai"]["controller"].Num(), host->id);
}

TEST_F(PluginTrafficTest, ReplayModeEndsTheSession)
{
    ConnectToNetwork(1);
    ASSERT_TRUE(host->RunUntil([&] { return server.OpenCount() == 1; }));
    standin::SimSetNumber("sim/operation/prefs/replay_mode", 1);
    TestUiClient::Received r;
    // The matching record is copied to r, so its text and sender can be compared afterwards.
    EXPECT_TRUE(host->RunUntil([&] { return ui->WaitFor([](const auto& m) { return m.kind == "error"; }, 0ms, &r); }));
    EXPECT_EQ(r.text, "You have been disconnected because you switched to replay mode.");
    EXPECT_EQ(r.sender, "#!");
    EXPECT_TRUE(host->RunUntil([&] { return server.OpenCount() == 0; }));
}

TEST_F(PluginTrafficTest, NetworkTextIsShownLiterallyInConsoleAndAlertWindow)
{
    ConnectToNetwork(1);
    ASSERT_TRUE(host->RunUntil([&] { return server.OpenCount() == 1; }));
    // The percent signs would be replaced or dropped if the text were used as a format string on
    // its way to the screen.
    server.Send("#TMSERVER:OWN1:hello %s %n %d");
    EXPECT_TRUE(host->RunUntil([&] {
        const std::string shown = standin::SnapshotJson();
        // Console and alert window both draw the line.
        const size_t first = shown.find("(SERVER)> hello %s %n %d");
        // Searching again from first + 1 asks for a second copy, since one window alone would
        // already satisfy a single search.
        return first != std::string::npos && shown.find("(SERVER)> hello %s %n %d", first + 1) != std::string::npos;
    })) << standin::SnapshotJson();
}

TEST_F(PluginTrafficTest, HeadOnTrafficRaisesAlertsAndSendsTheCoordination)
{
    constexpr uint16_t kTcasAlertDatum = 0xDDE3;
    ConnectToNetwork(1);
    ASSERT_TRUE(host->RunUntil([&] { return server.OpenCount() == 1; }));

    // Own aircraft flying north at 200 kt, 5000 ft; the intruder head-on from 2.5 nm, same level.
    standin::SimSetNumber("sim/flightmodel/failures/onground_any", 0);
    // This dataref is in metres, so 5000 ft becomes 1524; pressure altitude is in feet, and ground
    // speed in m/s, 200 kt being about 102.9.
    standin::SimSetNumber("sim/flightmodel/position/elevation", 5000 * 0.3048);
    standin::SimSetNumber("sim/flightmodel2/position/pressure_altitude", 5000);
    standin::SimSetNumber("sim/flightmodel/position/groundspeed", 200 * 0.514444);
    standin::SimSetNumber("sim/flightmodel/position/psi", 0);
    // 200 kt is 200 / 3600 nautical miles a second, and a minute of latitude is one nautical mile,
    // which gives about 0.000926 degree a second.
    const double degreesPerSecond = 200.0 / 3600.0 / 60.0;
    const auto start = std::chrono::steady_clock::now();
    auto nextReport = start;
    const bool coordinated = host->RunUntil(
        [&] {
            // Both aircraft are placed from the same elapsed time, so their distance does not
            // depend on how fast frames run.
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double own = 50.0 + degreesPerSecond * t;
            standin::SimSetNumber("sim/flightmodel/position/latitude", own);
            if (std::chrono::steady_clock::now() >= nextReport)
            {
                // The two close at 400 kt, so the 2.5 nm are used up after 22.5 seconds, well
                // inside the 40 second limit.
                const double intruder = 50.0 + 2.5 / 60.0 - degreesPerSecond * t;
                server.Send("@N:KLM9:1000:1:" + std::to_string(intruder) + ":8.000000:5000:200:2048:0");
                nextReport += 500ms;
            }
            return server.WaitForPrefix("$CR", 0ms);
        },
        40s);
    EXPECT_TRUE(coordinated);
    // The UI link sends the alert on its own tick, which may come after the network's coordination.
    EXPECT_TRUE(ui->WaitFor([](const auto& r) { return r.kind == "datum" && r.datum == kTcasAlertDatum; }, 5s));
    EXPECT_TRUE(ui->WaitFor(
        [](const auto& r) {
            // Contains is tested before the last character is taken, so the text is not empty and
            // size() - 1 cannot wrap around.
            return r.kind == "datum" && r.datum == kTcasTrafficDatum && Contains(r.text, "KLM9|") &&
                   r.text.substr(r.text.size() - 1) == "4";
        },
        5s));
}

}  // namespace
