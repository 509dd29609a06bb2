// The built plugin in the stand-in host without a network: start lines, menu, published datarefs,
// the DataRefEditor announcement, the per-frame exchange, windows, and disable / enable again.

#include "PluginHost.h"
#include "TestUiClient.h"

#include "common/ASIOCore.h"
#include "common/TarvelinVersion.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace std::chrono_literals;
using xpltest::PluginHost;
using xpltest::PluginHostOptions;

namespace
{

// Loads the built plugin into the simulated host and checks what starting and stopping it changes
// in the host's log, snapshot, events and settings folder. Each test builds a PluginHost, whose
// constructor resets the host and picks a free UI link port, then enables the plugin and runs
// frames until the expected state shows. Tests that talk to the plugin connect a TestUiClient to
// that port and wait for its auth record before they send requests. The helpers at the top turn
// files, events and published datarefs into text and numbers to compare.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Joins the events taken from the host, one per line. The first test relies on the taking: it
// calls this once and drops the result, so that the next call holds just what the frames in
// between produced.
std::string AllEvents()
{
    std::string all;
    for (const auto& e : standin::TakeEvents())
        all += e + "\n";
    return all;
}

// A dataref stands in the snapshot either as an object with a value member or as a bare number;
// both end up as an int, with fractions cut off.
int PublishedValue(const standin::JsonValue& snapshot, const std::string& name)
{
    const auto& v = snapshot["datarefs"][name];
    if (v.kind == standin::JsonValue::Kind::Object)
        return static_cast<int>(v["value"].Num());
    return static_cast<int>(v.Num());
}

class PluginLifecycleTest : public ::testing::Test
{
protected:
    // Runs once around the whole suite, so every PluginHost and TestUiClient, being local to a
    // test, is created and destroyed while the ASIO core is up.
    static void SetUpTestSuite() { ASIOCore_Initialize(); }
    static void TearDownTestSuite() { ASIOCore_Shutdown(); }
};

TEST_F(PluginLifecycleTest, EnableWritesStartLinesMenuAndPublishedDataRefs)
{
    PluginHost host(VEMBREL_XPL_400_PATH);
    ASSERT_GE(host.id, 0) << host.loadError;
    // Added after the PluginHost constructor, which resets the host, and before Enable, so the
    // editor is already present when the announcement falls due.
    const int dre = standin::AddFakePlugin("xplanesdk.examples.DataRefEditor", "DataRefEditor");
    ASSERT_TRUE(host.Enable());
    host.Frame();

    const std::string log = standin::DebugLogText();
    EXPECT_TRUE(Contains(log, "Vembrel started.\n"));
    EXPECT_TRUE(Contains(log, std::string("Tarvelin/lin v") + TarvelinVersion + " started\n"));
    EXPECT_TRUE(Contains(log, "Vembrel log file created in "));

    const auto snapshot = host.Snapshot();
    const std::string menus = standin::SnapshotJson();
    for (const char* title :
         {"ZARN Pilot Client", "Toggle message window", "Toggle alert window", "Toggle plane label"})
        EXPECT_TRUE(Contains(menus, title)) << title;
    for (const char* name : {"zarnpilot/selcal", "zarnpilot/online", "zarnpilot/ptt", "zarnpilot/audio/com1_rx",
                             "zarnpilot/audio/com2_rx", "zarnpilot/audio/com1_volume", "zarnpilot/audio/com2_volume"})
        EXPECT_TRUE(snapshot["datarefs"].Has(name)) << name;
    EXPECT_EQ(PublishedValue(snapshot, "zarnpilot/online"), 0);

    // The announcement to the dataref editor, one second after enable: five names.
    AllEvents();
    // Jumps the simulated clock instead of waiting: one frame has run, so now goes from 0.02 to
    // 1.52 and the next frame comes at 1.54, past the one second.
    host.now += 1.5;
    host.Frames(3);
    const std::string events = AllEvents();
    for (const char* name : {"zarnpilot/selcal", "zarnpilot/online", "zarnpilot/ptt", "zarnpilot/audio/com1_rx",
                             "zarnpilot/audio/com2_rx"})
        EXPECT_TRUE(Contains(events, name)) << events;
    // The volume datarefs are published, as checked above, but are not among the announced names.
    EXPECT_FALSE(Contains(events, "com1_volume"));
    (void)dre;

    // The log file beside the executable (the test program here) starts with the start line.
    bool found = false;
    // The log's full name is not known here, so a file counts by its prefix, its extension and the
    // start line inside it.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::canonical("/proc/self/exe").parent_path()))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind("zarn_vembrel_xpl_", 0) == 0 && entry.path().extension() == ".log" &&
            Contains(ReadFile(entry.path()),
                     std::string("Starting ZARN Vembrel for X-Plane v") + TarvelinVersion + " (X-Plane SDK v4) ..."))
            found = true;
    }
    EXPECT_TRUE(found);

    // The seams the host set are named in this run's log file, one line each; an unset one is not.
    const std::string marker = "Vembrel log file created in ";
    // The last marker is taken, so the path is that of the newest log created. It runs from the
    // end of the marker to the end of that line.
    const size_t at = log.rfind(marker);
    ASSERT_NE(at, std::string::npos);
    const size_t start = at + marker.size();
    const std::string pluginLog = ReadFile(log.substr(start, log.find('\n', start) - start));
    EXPECT_TRUE(Contains(pluginLog, "Test seam active: TARVELIN_XPL_UILINK_PORT=" + std::to_string(host.uiPort) + "\n"))
        << pluginLog;
    EXPECT_TRUE(Contains(pluginLog, "Test seam active: TARVELIN_XPL_UILINK_ADDRESS=127.0.0.1\n"));
    EXPECT_TRUE(Contains(pluginLog, "Test seam active: TARVELIN_XPL_SETTINGS_DIR=" + host.simDir.string() + "\n"));
    EXPECT_TRUE(Contains(pluginLog, "Test seam active: TARVELIN_XPL_VOICE=recording\n"));
    EXPECT_TRUE(Contains(pluginLog, "Test seam active: TARVELIN_XPL_TRAFFIC_SILENCE_MS=1500\n"));
    EXPECT_FALSE(Contains(pluginLog, "TARVELIN_XPL_POSITION_PERIOD_MS"));
}

TEST_F(PluginLifecycleTest, ConsoleShowsGreetingAndMenuTogglesIt)
{
    // The settings file lands in the host's own folder through TARVELIN_XPL_SETTINGS_DIR, so each
    // test begins with a new folder and default settings: window shown, label off.
    PluginHost host(VEMBREL_XPL_400_PATH);
    ASSERT_TRUE(host.Enable());
    host.Frame();
    const std::string shown = standin::SnapshotJson();
    EXPECT_TRUE(Contains(shown, "ZARN Vembrel message window ready."));
    EXPECT_TRUE(Contains(shown, "You can disable it in the Plugins > ZARN Pilot Client menu."));

    ASSERT_TRUE(standin::ClickMenu({"ZARN Pilot Client", "Toggle message window"}));
    host.Frame();
    EXPECT_TRUE(Contains(ReadFile(host.simDir / "ZARN_Pilot_Client.conf"), "DISPLAYMESSAGEWINDOW=0"));
    // No frame runs between these clicks and the reads, so the menu handler itself must have
    // written the file by the time ClickMenu returns.
    ASSERT_TRUE(standin::ClickMenu({"ZARN Pilot Client", "Toggle plane label"}));
    EXPECT_TRUE(Contains(ReadFile(host.simDir / "ZARN_Pilot_Client.conf"), "AIRCRAFTLABEL=1"));
    ASSERT_TRUE(standin::ClickMenu({"ZARN Pilot Client", "Toggle plane label"}));
    EXPECT_TRUE(Contains(ReadFile(host.simDir / "ZARN_Pilot_Client.conf"), "AIRCRAFTLABEL=0"));

    // With the plugin disabled the console is gone: a click does nothing and breaks nothing.
    host.Disable();
    // ClickMenu still has to find the entry: the menu outlives Disable, although the window it
    // toggles does not.
    EXPECT_TRUE(standin::ClickMenu({"ZARN Pilot Client", "Toggle message window"}));
    host.Frame();
}

TEST_F(PluginLifecycleTest, RequestsFromTheUiLinkReachTheSimulatorDataRefs)
{
    struct Case
    {
        int version;
        const char* com1;
        double expected;
    };
    // The X-Plane version decides which dataref is written. The newer one holds kHz, so 118505
    // arrives unchanged; the older one counts in steps of 10 kHz, so 118505 / 10 gives 11850 and
    // the last digit is dropped.
    const Case cases[] = {{12100, "sim/cockpit2/radios/actuators/com1_frequency_hz_833", 118505},
                          {10200, "sim/cockpit/radios/com1_freq_hz", 11850}};
    for (const auto& c : cases)
    {
        PluginHostOptions options;
        options.xplaneVersion = c.version;
        // A new host for each case, because the version is part of the configuration given to
        // Reset. The previous host is destroyed at the end of its round, which stops the plugin
        // first.
        PluginHost host(VEMBREL_XPL_400_PATH, options);
        ASSERT_TRUE(host.Enable());
        auto ui = TestUiClient::Connect("127.0.0.1", host.uiPort);
        // WaitFor gets 0 ms so that it just looks at what has arrived. The waiting is left to
        // RunUntil, which keeps running frames; blocking inside WaitFor would hold up the
        // simulator loop that the plugin is driven by.
        ASSERT_TRUE(host.RunUntil([&] { return ui->WaitFor([](const auto& r) { return r.kind == "auth"; }, 0ms); }))
            << c.version;
        ui->Send_CL_RADIO_TUNE_FREQ(1, 118505);
        ui->Send_DATUM_XPDR_CODE_A(4711);
        // A dataref that does not exist reads as 0 here, which differs from both expected values,
        // so the wait goes on until the right one is written.
        EXPECT_TRUE(host.RunUntil([&] { return standin::SimGet(c.com1).value_or(0) == c.expected; }))
            << c.version << " " << standin::SimGet(c.com1).value_or(0);
        EXPECT_TRUE(
            host.RunUntil([&] { return standin::SimGet("sim/cockpit/radios/transponder_code").value_or(0) == 4711; }));
        ui->Close();
    }
}

TEST_F(PluginLifecycleTest, DisableClosesTheUiLinkAndEnableAgainWorks)
{
    PluginHost host(VEMBREL_XPL_400_PATH);
    ASSERT_TRUE(host.Enable());
    host.Frame();
    auto first = TestUiClient::Connect("127.0.0.1", host.uiPort);
    ASSERT_TRUE(host.RunUntil([&] { return first->WaitFor([](const auto& r) { return r.kind == "auth"; }, 0ms); }));
    first->Close();

    // The client is closed first and the plugin then disabled, so the check that follows is about
    // new connections and not about the old one.
    host.Disable();
    host.Frames(3);
    // Nobody listens on the UI link port any more.
    auto refused = TestUiClient::Connect("127.0.0.1", host.uiPort);
    // Here the absence of an answer is the proof, so the wait has to take real time; with 0 ms it
    // would pass even if the reply were merely late.
    EXPECT_FALSE(refused->WaitFor([](const auto& r) { return r.kind == "auth"; }, 500ms));
    refused->Close();
    // The published datarefs leave with Disable and return with the next Enable, as the check
    // below the second Enable shows.
    EXPECT_FALSE(host.Snapshot()["datarefs"].Has("zarnpilot/online"));

    ASSERT_TRUE(host.Enable());
    host.Frame();
    EXPECT_TRUE(host.Snapshot()["datarefs"].Has("zarnpilot/online"));
    // Same port as before: uiPort is chosen once in the constructor, so the second listener has to
    // bind the address the first one gave up.
    auto second = TestUiClient::Connect("127.0.0.1", host.uiPort);
    EXPECT_TRUE(host.RunUntil([&] { return second->WaitFor([](const auto& r) { return r.kind == "auth"; }, 0ms); }));
    // The traffic manager runs again: a preview aircraft appears.
    second->Send_CL_REQUEST_ADD_TEST_AIRCRAFT("TEST1", "A320DLH", 8.01, 50.01, 90);
    EXPECT_TRUE(host.RunUntil([&] { return host.AircraftCount() == 1; })) << standin::SnapshotJson();
    second->Close();
}

TEST_F(PluginLifecycleTest, FailedEnableReportsFailureAndALaterEnableWorks)
{
    PluginHost host(VEMBREL_XPL_400_PATH);
    // Someone else holds the UI link's port: the listener cannot start.
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    // Lets the bind succeed even if an earlier connection on this port still lingers in the TCP
    // stack.
    int yes = 1;
    ::setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port can be taken only now, since the PluginHost constructor has just chosen it, and it
    // must be taken before Enable tries to listen there.
    addr.sin_port = htons(host.uiPort);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);
    EXPECT_FALSE(host.Enable());
    // Frames and a Disable after the failed start check that the half-started plugin copes with
    // both while the port is still held. The blocker is closed afterwards, which makes the next
    // Enable possible on the same port.
    host.Frames(2);
    host.Disable();
    ::close(blocker);

    ASSERT_TRUE(host.Enable());
    auto ui = TestUiClient::Connect("127.0.0.1", host.uiPort);
    EXPECT_TRUE(host.RunUntil([&] { return ui->WaitFor([](const auto& r) { return r.kind == "auth"; }, 0ms); }));
}

TEST_F(PluginLifecycleTest, MessageFromAnotherPluginAsksTheUserInterfaces)
{
    PluginHost host(VEMBREL_XPL_400_PATH);
    ASSERT_TRUE(host.Enable());
    auto ui = TestUiClient::Connect("127.0.0.1", host.uiPort);
    ASSERT_TRUE(host.RunUntil([&] { return ui->WaitFor([](const auto& r) { return r.kind == "auth"; }, 0ms); }));
    // The name given here comes back in the error text, so it is the plugin's lookup of the
    // sender's id that is tested.
    const int other = standin::AddFakePlugin("com.example.other", "Other Traffic");
    standin::SendMessageFromSimulator(host.id, other, 112, nullptr);
    standin::SendMessageFromSimulator(host.id, other, 111, nullptr);
    TestUiClient::Received r;
    ASSERT_TRUE(ui->WaitFor([](const auto& m) { return m.kind == "error"; }, 5s, &r));
    // The comparison is exact, down to the two blanks after the sender's name.
    EXPECT_EQ(r.text,
              "Other Traffic  requested us to release TCAS / AI control. Disconnect from ZARN network to allow.");
    EXPECT_EQ(r.sender, "#!");
    ui->Close();
}

TEST_F(PluginLifecycleTest, PreviewAircraftMirrorsTheOwnLights)
{
    PluginHost host(VEMBREL_XPL_400_PATH);
    ASSERT_TRUE(host.Enable());
    auto ui = TestUiClient::Connect("127.0.0.1", host.uiPort);
    ASSERT_TRUE(host.RunUntil([&] { return ui->WaitFor([](const auto& r) { return r.kind == "auth"; }, 0ms); }));
    // Beacon and nav are switched on but landing is left off, so a plane that simply showed all
    // lights would fail the checks below.
    standin::SimSetNumber("sim/cockpit/electrical/beacon_lights_on", 1);
    standin::SimSetNumber("sim/cockpit/electrical/nav_lights_on", 1);
    standin::SimSetNumber("sim/cockpit/electrical/landing_lights_on", 0);
    host.Frame();  // the own word is read from the simulator each frame
    ui->Send_CL_REQUEST_ADD_TEST_AIRCRAFT("TEST1", "A320DLH", 8.01, 50.01, 90);
    // Waits for the beacon value as well as for the aircraft, so the checks below do not read a
    // plane whose lights are still to be filled in. The size is tested first, which keeps index 0
    // valid.
    ASSERT_TRUE(host.RunUntil([&] {
        const auto s = host.Snapshot();
        return s["aircraft"].Size() == 1 &&
               s["aircraft"][0]["values"]["libxplanemp/controls/beacon_lites_on"].Num() == 1.0;
    })) << standin::SnapshotJson();
    auto plane = host.Snapshot()["aircraft"][0];
    // The library holds both a320.obj and a320_dlh.obj; the text A320DLH must pick the one listed
    // for the airline.
    EXPECT_TRUE(Contains(plane["object"].Str(), "a320_dlh.obj")) << plane["object"].Str();
    EXPECT_EQ(plane["values"]["libxplanemp/controls/nav_lites_on"].Num(), 1.0);
    EXPECT_EQ(plane["values"]["libxplanemp/controls/landing_lites_on"].Num(), 0.0);
    EXPECT_NEAR(plane["lat"].Num(), 50.01, 1e-4);
    EXPECT_NEAR(plane["lon"].Num(), 8.01, 1e-4);

    // A later switch of the own lights reaches the preview aircraft.
    standin::SimSetNumber("sim/cockpit/electrical/landing_lights_on", 1);
    // Nothing is sent over the UI link this time: the change has to travel from the simulator's
    // dataref to the aircraft already drawn.
    EXPECT_TRUE(host.RunUntil([&] {
        const auto s = host.Snapshot();
        return s["aircraft"].Size() == 1 &&
               s["aircraft"][0]["values"]["libxplanemp/controls/landing_lites_on"].Num() == 1.0;
    }));
    ui->Send_CL_REQUEST_DEL_TEST_AIRCRAFT("TEST1");
    EXPECT_TRUE(host.RunUntil([&] { return host.AircraftCount() == 0; }));
    ui->Close();
}

TEST_F(PluginLifecycleTest, OlderBuildDrawsThroughItsOwnInstancing)
{
    PluginHostOptions options;
    options.mode = standin::SdkMode::Older;
    options.xplaneVersion = 11550;
    options.xplmVersion = 303;
    // The library, the host mode and the two version numbers belong together: this build is loaded
    // into a host set up as Older.
    PluginHost host(VEMBREL_XPL_OLDER_PATH, options);
    ASSERT_GE(host.id, 0) << host.loadError;
    ASSERT_TRUE(host.Enable());
    host.Frame();
    EXPECT_TRUE(Contains(standin::SnapshotJson(), "\"record_size\":72"));
    auto ui = TestUiClient::Connect("127.0.0.1", host.uiPort);
    ASSERT_TRUE(host.RunUntil([&] { return ui->WaitFor([](const auto& r) { return r.kind == "auth"; }, 0ms); }));
    ui->Send_CL_REQUEST_ADD_TEST_AIRCRAFT("TEST1", "B738", 8.01, 50.01, 90);
    ASSERT_TRUE(host.RunUntil([&] { return host.AircraftCount() == 1; })) << standin::SnapshotJson();
    const auto plane = host.Snapshot()["aircraft"][0];
    EXPECT_TRUE(Contains(plane["object"].Str(), "b738.obj"));
    EXPECT_NEAR(plane["lat"].Num(), 50.01, 1e-4);
    // Shows that animation values, and not just the position, get through to the drawn object on
    // this path.
    EXPECT_EQ(plane["values"]["libxplanemp/controls/weight_on_wheels"].Num(), 1.0);

    ui->Send_CL_REQUEST_DEL_TEST_AIRCRAFT("TEST1");
    EXPECT_TRUE(host.RunUntil([&] { return host.AircraftCount() == 0; }));
    ui->Close();
    host.Disable();
    // The aircraft is already gone, so these frames check that drawing with the plugin disabled
    // brings nothing back.
    host.Frames(2);
    EXPECT_EQ(host.AircraftCount(), 0);
}

}  // namespace
