#pragma once
// A plugin core of the test's own, started: UI link server on an ephemeral port of 127.0.0.1,
// settings in a fresh folder, the recording voice stand-in, the session with short periods, a test
// network server and one authenticated user interface.

#include "ReceivedLog.h"
#include "TestCore.h"
#include "TestNetworkServer.h"
#include "UiTestClient.h"
#include "protocol/UILinkDefaults.h"
#include "vembrel/core/IUIBroadcaster.h"
#include "vembrel/core/NetworkTrafficEvents.h"
#include "vembrel/core/RecordingVoiceManager.h"
#include "vembrel/network/UIClientConnection.h"
#include "vembrel/network/ZARNConnection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using namespace std::chrono_literals;

// Places the own aircraft where the tests expect it: a valid position with two tuned radios.
inline void PlaceTestAircraft(vembrel::SimulatorData& s)
{
    s.SetLatLon(51.5, -0.25);
    s.m_altitude = 3500.0;
    s.m_radioCom1Freq = 122800;
    s.m_radioCom2Freq = 121500;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The settings file once it holds `part` (changes are saved on the settings' own thread within a
// second, and at a stop without the stop waiting), or as it is when that takes too long.
inline std::string SettingsOnceTheyHold(const std::filesystem::path& path, const std::string& part)
{
    std::string file;
    for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(20ms))
        if ((file = ReadFile(path)).find(part) != std::string::npos)
            break;
    return file;
}

inline std::filesystem::path FreshDirectory(const std::string& name)
{
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    return dir;
}

// What the session hands to traffic, as text lines.
class RecordingTrafficSink : public INetworkTrafficSink
{
public:
    void OnNetworkConnected() override { Add("connected"); }
    void OnNetworkDisconnected() override { Add("disconnected"); }
    void NetPlayerPositionReceived(const std::string& callsign, double latitude, double longitude, double altitude,
                                   double pitch, double bank, double heading, int groundSpeed, bool onGround,
                                   bool transponderOn, int squawk) override
    {
        char text[256];
        std::snprintf(text, sizeof text, "position %s %.4f %.4f %.1f %.4f %.4f %.4f %d %d %d %d", callsign.c_str(),
                      latitude, longitude, altitude, pitch, bank, heading, groundSpeed, onGround, transponderOn,
                      squawk);
        Add(text);
    }
    void NetPlayerInfoReceived(const std::string& c, const std::string& m) override { Add("info " + c + " " + m); }
    void NetPlayerParamsReceived(const std::string& c, uint32_t w) override
    {
        Add("params " + c + " " + std::to_string(w));
    }
    void NetPlayerDeleteReceived(const std::string& c) override { Add("delete " + c); }
    void TcasResolutionReceived(const std::string& c, const std::string& code) override
    {
        Add("tcas " + c + " " + code);
    }

    std::vector<std::string> Events() { return m_events.all(); }
    bool WaitFor(const std::string& event, std::chrono::milliseconds timeout = 5s)
    {
        return m_events.waitForItem(event, timeout);
    }

private:
    void Add(std::string e) { m_events.add(std::move(e)); }
    ReceivedLog<std::string> m_events;
};

// Text lines shown in the simulator, as "colour|text".
class RecordingDisplay : public ITextMessageListener
{
public:
    void DisplaySimMessage(const std::string& text, const std::string& colour) override
    {
        m_lines.add(colour + "|" + text);
    }
    bool WaitFor(const std::string& line, std::chrono::milliseconds timeout = 5s)
    {
        return m_lines.waitForItem(line, timeout);
    }
    std::vector<std::string> Lines() { return m_lines.all(); }

private:
    ReceivedLog<std::string> m_lines;
};

class CoreHarness : public ::testing::Test, protected HoldsTestCore
{
protected:
    const std::string kKey{UILinkDefaults::AuthenticationKey};

    virtual VembrelOptions Options()
    {
        VembrelOptions o;
        o.uiLinkAddress = "127.0.0.1";
        o.uiLinkPort = 0;
        o.settingsDirectory = m_dir;
        o.tick = 10ms;
        o.identDuration = 300ms;
        o.voiceFactory = [this] {
            auto v = NewVoice();
            voice = v.get();
            voice->SetDevices({AudioDevice{"in1", "Mic", true, false, false, ""},
                               AudioDevice{"out1", "Speaker", false, true, false, ""}});
            return v;
        };
        return o;
    }

    virtual FsdAuthSettings ServerAuth() { return {}; }

    // The voice stand-in the core gets; the core deletes it when it stops.
    virtual std::unique_ptr<RecordingVoiceManager> NewVoice() { return std::make_unique<RecordingVoiceManager>(); }

    // Runs before the core starts, with the settings folder made.
    virtual void PrepareSettings() {}

    void SetUp() override
    {
        m_dir = FreshDirectory("tarvelin_core");
        PrepareSettings();
        MakeCore();
        PlaceTestAircraft(sim());
        session = core().Session();
        SessionTiming timing;
        timing.positionPeriod = 150ms;
        timing.observerPositionPeriod = 200ms;
        timing.parametersPeriod = 100ms;
        timing.flightPlanPeriod = 250ms;
        timing.selcalIndicatorDelay = 100ms;
        session->SetTiming(timing);
        session->SetSimType(17);
        sink = std::make_shared<RecordingTrafficSink>();
        session->SetTrafficSink(sink);
        text().AddListener("TestDisplay", &display);
        hub().SetOptions(Options());
        core().Start();
        server.SetAuth(ServerAuth());
        server.Start();
        ui = ConnectUi();
    }

    void TearDown() override
    {
        if (ui)
            ui->Close();
        for (auto& extra : m_extraUis)
            extra->Close();
        // The session's timers live on the core's I/O context, which goes with the core.
        session.reset();
        FreeCore();
        server.Stop();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::shared_ptr<UiTestClient> ConnectUi(bool authenticate = true)
    {
        auto client = UiTestClient::Connect(UiLinkPort());
        EXPECT_TRUE(client->WaitConnected());
        if (authenticate)
        {
            EXPECT_TRUE(client->Authenticate(m_key));
        }
        if (ui)
            m_extraUis.push_back(client);
        return client;
    }

    void SendCredentials(bool observer = false, const std::string& callsign = "ABC123")
    {
        ui->Send_DATUM_ZARN_CREDENTIALS(callsign, "123456", "secret", "Test Pilot", "B738", false, observer, false,
                                        "127.0.0.1", server.Port());
    }

    // Connects the session as a pilot and waits until the server accepted the answer.
    void LogIn(bool observer = false)
    {
        SendCredentials(observer);
        ui->Send_CL_NETWORK_CONTROL(true);
        ASSERT_TRUE(server.WaitForLoginComplete(5s));
        ASSERT_TRUE(server.Login().answerCorrect);
        ASSERT_TRUE(ui->WaitForLine("DATUM DATUM_NETWORK_CALLSIGN ABC123"));
    }

    std::string m_key{UILinkDefaults::AuthenticationKey};
    std::filesystem::path m_dir;
    std::shared_ptr<ZARNConnection> session;
    std::shared_ptr<RecordingTrafficSink> sink;
    RecordingDisplay display;
    RecordingVoiceManager* voice = nullptr;
    TestNetworkServer server;
    std::shared_ptr<UiTestClient> ui;
    std::vector<std::shared_ptr<UiTestClient>> m_extraUis;
};
