// The core hub: settings file, start and shutdown, and the UI data thread's ticks (driven one by
// one here) with the recording voice stand-in.
#include "CoreHarness.h"
#include "TestLoopback.h"
#include "common/ASIOCore.h"

#include "common/SystemUtility.h"
#include "common/TCPClient.h"
#include "vembrel/xpl/CoreParts.h"

#include <asio.hpp>

#include <fstream>
#include <future>

namespace
{
std::string Line(const std::vector<std::string>& fields) { return UILinkText::Join(fields); }

void WriteFile(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

bool CanBind(uint16_t port)
{
    asio::io_context io;
    asio::ip::tcp::acceptor a(io);
    asio::error_code ec;
    a.open(asio::ip::tcp::v4(), ec);
    a.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    a.bind(asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port), ec);
    return !ec;
}
}

// ---------------------------------------------------------------- the core's lifetime

// Nothing makes a core behind its owner's back: reaching for one that does not exist ends the
// process with a line that says so.
TEST(PluginCoreLifetime, TheCoreExistsOnlyBetweenCreateAndDestroy)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(PluginCore::Get(), "reached before it was created or after it was destroyed");
    PluginCore& core = PluginCore::Create();
    EXPECT_EQ(&PluginCore::Create(), &core);  // a second Create finds the first
    EXPECT_EQ(&PluginCore::Get(), &core);
    PluginCore::Destroy();
    EXPECT_DEATH(PluginCore::Get(), "reached before it was created or after it was destroyed");
}

// ---------------------------------------------------------------- start, stop and settings

class HubStartTest : public ::testing::Test, protected HoldsTestCore
{
protected:
    void SetUp() override
    {
        MakeCore();
        PlaceTestAircraft(sim());
        dir = FreshDirectory("tarvelin_hub");
        options.uiLinkAddress = "127.0.0.1";
        options.uiLinkPort = 0;
        options.settingsDirectory = dir;
        options.voiceFactory = [this] {
            auto v = std::make_unique<RecordingVoiceManager>();
            voice = v.get();
            return v;
        };
    }
    void TearDown() override
    {
        FreeCore();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
    VembrelOptions options;
    RecordingVoiceManager* voice = nullptr;
};

TEST_F(HubStartTest, AFreshSettingsFileHoldsExactlyTheDefaults)
{
    hub().SetOptions(options);
    core().Start();
    EXPECT_EQ(ReadFile(dir / "ZARN_Pilot_Client.conf"),
              "\n[AUDIO]\nEFFECTS=1\n\n[GENERAL]\nAIRCRAFTLABEL=0\nDISPLAYSIMMESSAGE=1\nKIVVISIBILITYRANGE=50\n");
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->Calls().front(), "initialize |||1|50|50");
    EXPECT_EQ(sim().m_requestRadioCom1Volume.load(), 50);
    EXPECT_NE(core().UILinkServer(), nullptr);

    // A second start changes nothing; a stop, then a start again starts anew.
    NetworkManager* firstManager = core().UILinkServer();
    core().Start();
    EXPECT_EQ(core().UILinkServer(), firstManager);
    core().Stop();
    EXPECT_EQ(core().UILinkServer(), nullptr);
    EXPECT_EQ(voiceRequests().Current(), nullptr);
    core().Stop();
    core().Start();
    EXPECT_NE(core().UILinkServer(), nullptr);
}

TEST_F(HubStartTest, StoredVolumesAreClampedAndAZeroVolumeIsARealRequest)
{
    WriteFile(dir / "ZARN_Pilot_Client.conf", "[Audio]\nVolumeCOM1=0\nVolumeCOM2=300\nInput=mic\nPTT=105\nEffects=0\n");
    hub().SetOptions(options);
    core().Start();
    EXPECT_EQ(voice->Calls().front(), "initialize mic||105|0|0|100");
    EXPECT_EQ(sim().m_requestRadioCom1Volume.load(), 0);
    EXPECT_EQ(sim().m_requestRadioCom2Volume.load(), 100);
}

TEST_F(HubStartTest, AFailingStartUndoesWhatStartedAndFreesThePort)
{
    options.uiLinkPort = FreeLoopbackPort();
    options.voiceFactory = []() -> std::unique_ptr<IVoiceManager> {
        throw std::runtime_error("Failed to initialize GStreamer");
    };
    hub().SetOptions(options);
    EXPECT_THROW(core().Start(), std::runtime_error);
    EXPECT_FALSE(hub().IsInitialized());
    EXPECT_EQ(core().UILinkServer(), nullptr);
    EXPECT_TRUE(CanBind(options.uiLinkPort));

    // The same port is usable by the next start.
    options.voiceFactory = nullptr;
    hub().SetOptions(options);
    core().Start();
    EXPECT_EQ(UiLinkPort(), options.uiLinkPort);
}

// ---------------------------------------------------------------- voice made anew

// The data thread tells voice only what changes: a manager made after a disable and enable must
// still hear of the radios that stayed as they were, or no voice goes out until the pilot retunes.
TEST_F(HubStartTest, ANewVoiceManagerIsToldTheRadiosThatDidNotChange)
{
    sim().m_radioCom1Freq = 122800;
    sim().m_radioCom2Freq = 118100;
    sim().m_radioActive = 2;
    sim().m_radioDualReceive = true;
    sim().SetLatLon(50.5, 8.25);
    hub().SetOptions(options);
    for (int start = 0; start < 2; ++start)
    {
        core().Start();
        for (const char* call :
             {"setFrequency 0 122800", "setFrequency 1 118100", "setTXRadio 1", "setRXRadio 1 1", "setRXRadio 0 1"})
            EXPECT_TRUE(voice->WaitForCall(call, 2s)) << "start " << start << ": " << call;
        EXPECT_GE(voice->CountCalls("setPosition 50.5"), 1u) << "start " << start;
        core().Stop();
    }
}

// The UI link serves before voice is made: what a quick user interface asks of voice in between
// is kept for the voice manager, and what it asks afterwards goes straight to it.
TEST_F(HubStartTest, VoiceRequestsMadeBeforeVoiceExistsReachItWhenItDoes)
{
    std::shared_ptr<UiTestClient> ui;
    const auto factory = options.voiceFactory;
    options.voiceFactory = [&] {
        if (ui)
            return factory();  // later starts: no early requests
        ui = UiTestClient::Connect(UiLinkPort());
        EXPECT_TRUE(ui->WaitConnected());
        // Without voice the snapshot has no device list: the ping's answer ends the wait instead.
        ui->Send_CL_AUTHENTICATION(std::string(UILinkDefaults::AuthenticationKey));
        ui->Send_DATUM_ZARN_USE_VOICE(2);
        ui->Send_CL_VOICE_SERVER("127.0.0.1:6900");
        ui->Send_CL_PING();  // answered after the requests before it were handled
        EXPECT_TRUE(ui->WaitForPrefix("CL_PONG"));
        EXPECT_TRUE(ui->WaitForPrefix("SV_AUTHENTICATION_RESPONSE 1"));
        return factory();
    };
    hub().SetOptions(options);
    core().Start();
    EXPECT_TRUE(voice->WaitForCall("setUseVoice 2", 1s));
    // The voice server is kept until the network login holds (what the session reports then).
    EXPECT_EQ(voice->CountCalls("connect"), 0u);
    voiceRequests().SessionOnline();
    EXPECT_TRUE(voice->WaitForCall("connect 127.0.0.1:6900", 1s));

    ui->Send_CL_VOICE_SERVER("127.0.0.2:6900");
    EXPECT_TRUE(voice->WaitForCall("connect 127.0.0.2:6900", 2s));
    ui->Close();

    // A disable ends the session the requests were for: the next voice manager is not sent to it.
    core().Stop();
    core().Start();
    EXPECT_EQ(voice->CountCalls("connect"), 0u);
    EXPECT_EQ(voice->CountCalls("setUseVoice"), 0u);
}

// ---------------------------------------------------------------- a disable during a UI link message

namespace
{
// A voice manager whose first volume call waits until the test lets it go, and that notes being
// destroyed while that call is still under way.
class HeldVolumeVoice : public RecordingVoiceManager
{
public:
    HeldVolumeVoice(std::promise<void>& entered, std::shared_future<void> released, std::atomic<bool>& destroyedInCall)
        : m_entered(entered), m_released(std::move(released)), m_destroyedInCall(destroyedInCall)
    {
    }
    ~HeldVolumeVoice() override
    {
        if (m_inCall)
            m_destroyedInCall = true;
    }
    void setVolume(uint16_t index, int volume) override
    {
        if (m_held.exchange(true))
        {
            RecordingVoiceManager::setVolume(index, volume);  // only the first call is held
            return;
        }
        m_inCall = true;
        m_entered.set_value();
        m_released.wait();
        RecordingVoiceManager::setVolume(index, volume);
        m_inCall = false;
    }

private:
    std::promise<void>& m_entered;
    std::shared_future<void> m_released;
    std::atomic<bool>& m_destroyedInCall;
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_inCall{false};
};
}  // namespace

// The simulator disables the plugin while the UI link is handling a user interface's message: voice
// and the rest of the hub are freed only after that handler has returned, never under it.
TEST_F(HubStartTest, AShutdownWaitsForTheUiLinkMessageBeingHandled)
{
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> destroyedInCall{false};
    options.voiceFactory = [&] { return std::make_unique<HeldVolumeVoice>(entered, released, destroyedInCall); };
    hub().SetOptions(options);
    core().Start();
    auto ui = UiTestClient::Connect(UiLinkPort());
    ASSERT_TRUE(ui->WaitConnected());
    ASSERT_TRUE(ui->Authenticate(std::string(UILinkDefaults::AuthenticationKey)));
    ui->Send_DATUM_RADIO_VOLUME(1, 40);
    ASSERT_EQ(entered.get_future().wait_for(5s), std::future_status::ready);

    auto shutdown = std::async(std::launch::async, [this] { core().Stop(); });
    const bool finishedUnderTheCall = shutdown.wait_for(500ms) == std::future_status::ready;
    release.set_value();
    shutdown.get();
    EXPECT_FALSE(finishedUnderTheCall);
    EXPECT_FALSE(destroyedInCall);
    ui->Close();
}

// ---------------------------------------------------------------- the UI data thread's ticks

// A hub of the test's own over a fresh core's parts, ticked by hand: the record keeps its start
// values, so nothing differs from what the hub keeps as sent.
class DataTickTest : public ::testing::Test, protected HoldsTestCore
{
protected:
    void SetUp() override
    {
        MakeCore();
        dir = FreshDirectory("tarvelin_tick");
        ASIOCore_Initialize();
        VembrelOptions o;
        o.settingsDirectory = dir;
        o.identDuration = 800ms;
        tickHub = std::make_unique<Vembrel>(HubParts());
        tickHub->SetOptions(o);
        tickHub->InitializeConfigFile();
        voice.SetDevices({AudioDevice{"in1", "Mic", true, false, false, ""}});
        voiceRequests().Publish(&voice);
        manager = std::make_unique<NetworkManager>("127.0.0.1", 0, UILinkLimits{}, core().UILinkParts());
        manager->Start();
        ui = UiTestClient::Connect(manager->GetLocalPort());
        ASSERT_TRUE(ui->WaitConnected());
        ASSERT_TRUE(ui->Authenticate(std::string(UILinkDefaults::AuthenticationKey)));
        ui->ClearLines();
    }
    void TearDown() override
    {
        ui->Close();
        manager->Stop();
        UIClientConnection::CloseAllAndJoin(core().UILinks());
        voiceRequests().Withdraw();
        tickHub.reset();
        if (session)
        {
            // The session's timers live on the core's I/O context, which goes with the core.
            session.reset();
            server.Stop();
        }
        SystemUtility::ClearTestClock();
        FreeCore();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Runs ticks, then returns every line the user interface got from them.
    std::vector<std::string> Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            tickHub->RunUIDataTick();
        const std::string marker = "MARK" + std::to_string(++m_marks);
        core().Ui().Broadcast_SV_AIRPORT_ATC(marker);
        EXPECT_TRUE(ui->WaitForLine("SV_AIRPORT_ATC " + marker));
        std::vector<std::string> out;
        for (auto& l : ui->Lines())
            if (l.rfind("SV_AIRPORT_ATC MARK", 0) != 0)
                out.push_back(l);
        ui->ClearLines();
        return out;
    }

    std::vector<std::string> Without(std::vector<std::string> lines, const std::string& prefix)
    {
        lines.erase(
            std::remove_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }),
            lines.end());
        return lines;
    }

    void ConnectSession()
    {
        server.Start();
        session = core().Session();
        session->GetClient()->ConnectTo("127.0.0.1", server.Port());
        ASSERT_TRUE(server.WaitForAccepted(1, 5s));
        for (int wait = 0; wait < 500 && session->GetState() != ConnectionState::Connected; ++wait)
            std::this_thread::sleep_for(5ms);
        ASSERT_EQ(session->GetState(), ConnectionState::Connected);
    }

    std::filesystem::path dir;
    std::unique_ptr<Vembrel> tickHub;
    RecordingVoiceManager voice;
    std::unique_ptr<NetworkManager> manager;
    std::shared_ptr<UiTestClient> ui;
    TestNetworkServer server;
    std::shared_ptr<ZARNConnection> session;
    int m_marks = 0;
};

TEST_F(DataTickTest, FirstTickOnStartValuesSendsOnlyTheDevicesAndChangesAreSentOnce)
{
    EXPECT_EQ(Ticks(1), (std::vector<std::string>{"SV_AUDIO_DEVICES in1 Mic 1 0", "SV_AUDIO_LOCAL_TEST 0"}));
    EXPECT_TRUE(Ticks(3).empty());  // ticks 2 to 4
    sim().m_xpdrCodeA = 7000;
    EXPECT_EQ(Without(Ticks(1), "DATUM DATUM_AUDIO_EMITTING_STATIONS"),
              std::vector<std::string>{"DATUM DATUM_XPDR_CODE_A 7000"});
    EXPECT_TRUE(Without(Ticks(1), "DATUM DATUM_AUDIO_EMITTING_STATIONS").empty());
    sim().m_aircraftLabel = true;
    sim().m_radioDualReceive = true;
    const auto lines = Without(Ticks(1), "DATUM DATUM_AUDIO_EMITTING_STATIONS");
    EXPECT_EQ(lines, (std::vector<std::string>{"DATUM DATUM_RADIO_DUAL_RECEIVE 1", "DATUM DATUM_AC_LABEL 1"}));
    EXPECT_TRUE(voice.WaitForCall("setRXRadio 1 1", 1s));
}

TEST_F(DataTickTest, EmittingStationsEveryFifthTickAndVoiceStatusOnChange)
{
    voice.SetEmittingStations({{1, {"AB_TWR"}}, {2, {}}});
    auto lines = Ticks(5);
    EXPECT_EQ(Without(lines, "SV_AUDIO"), (std::vector<std::string>{"DATUM DATUM_AUDIO_EMITTING_STATIONS 1|AB_TWR",
                                                                    "DATUM DATUM_AUDIO_EMITTING_STATIONS 2"}));
    voice.SetReceiving({true, false});
    EXPECT_EQ(Ticks(1), std::vector<std::string>{"DATUM DATUM_RADIO_VOICE_STATUS 0|0|1|0"});
    EXPECT_TRUE(Ticks(1).empty());
    // Lists that stay the same are not sent again; a changed one is, at the next fifth tick.
    EXPECT_TRUE(Ticks(3).empty());  // ticks 8 to 10
    voice.SetEmittingStations({{1, {"AB_TWR"}}, {2, {"CD_APP", "EF_CTR"}}});
    EXPECT_TRUE(Ticks(4).empty());  // ticks 11 to 14
    EXPECT_EQ(Ticks(1), std::vector<std::string>{"DATUM DATUM_AUDIO_EMITTING_STATIONS 2|CD_APP|EF_CTR"});
    voice.SetEmittingStations({{1, {}}, {2, {"CD_APP", "EF_CTR"}}});
    EXPECT_EQ(Ticks(5), std::vector<std::string>{"DATUM DATUM_AUDIO_EMITTING_STATIONS 1"});
    // A user interface that authenticates hears the lists at the next tick, without waiting.
    tickHub->RequestStateResend();
    const auto resent = Ticks(1);
    EXPECT_NE(std::find(resent.begin(), resent.end(), "DATUM DATUM_AUDIO_EMITTING_STATIONS 1"), resent.end());
    EXPECT_NE(std::find(resent.begin(), resent.end(), "DATUM DATUM_AUDIO_EMITTING_STATIONS 2|CD_APP|EF_CTR"),
              resent.end());
}

TEST_F(DataTickTest, ThePositionIsSentWhenASentValueChangesAndNotWhileTheAircraftRests)
{
    Ticks(1);
    sim().SetLatLon(51.5, -0.25);
    sim().m_altitude = 3500.0;
    sim().m_pressureAltitude = 3480.0;
    const std::string resting =
        "DATUM DATUM_POSITION_ATTITUDE 51.500000|-0.250000|3500.000000|0.000000|0.000000|0.000000|1|3480.000000";
    EXPECT_EQ(Without(Ticks(1), "DATUM DATUM_AUDIO_EMITTING"), std::vector<std::string>{resting});
    EXPECT_TRUE(Without(Ticks(10), "DATUM DATUM_AUDIO_EMITTING").empty());
    // A change below the sent precision is no change; the pressure altitude alone is one.
    sim().m_altitude = 3500.00001;
    EXPECT_TRUE(Without(Ticks(1), "DATUM DATUM_AUDIO_EMITTING").empty());
    sim().m_pressureAltitude = 3475.0;
    EXPECT_EQ(Without(Ticks(2), "DATUM DATUM_AUDIO_EMITTING"),
              std::vector<std::string>{"DATUM DATUM_POSITION_ATTITUDE "
                                       "51.500000|-0.250000|3500.000000|0.000000|0.000000|0.000000|1|3475.000000"});
    sim().m_onGround = false;
    EXPECT_EQ(Without(Ticks(1), "DATUM DATUM_AUDIO_EMITTING"),
              std::vector<std::string>{"DATUM DATUM_POSITION_ATTITUDE "
                                       "51.500000|-0.250000|3500.000000|0.000000|0.000000|0.000000|0|3475.000000"});
}

TEST_F(DataTickTest, AVolumeChangeIsStoredOnlyForTheTransmittingRadio)
{
    Ticks(1);
    sim().m_radioActive = 2;
    Ticks(1);
    voice.ClearCalls();
    sim().m_radioCom1Volume = 40;
    EXPECT_EQ(Without(Ticks(1), "DATUM DATUM_AUDIO_EMITTING"),
              std::vector<std::string>{"DATUM DATUM_RADIO_VOLUME 1|40"});
    EXPECT_EQ(voice.CountCalls("setVolume"), 0u);
    EXPECT_EQ(ReadFile(tickHub->GetConfigPath()).find("VOLUMECOM1"), std::string::npos);
    sim().m_radioCom2Volume = 60;
    EXPECT_EQ(Without(Ticks(1), "DATUM DATUM_AUDIO_EMITTING"),
              std::vector<std::string>{"DATUM DATUM_RADIO_VOLUME 2|60"});
    EXPECT_TRUE(voice.WaitForCall("setVolume 1 60", 1s));
    const std::string file = SettingsOnceTheyHold(tickHub->GetConfigPath(), "VOLUMECOM2=60\n");
    EXPECT_NE(file.find("VOLUMECOM2=60\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("VOLUMECOM1"), std::string::npos) << file;
}

TEST_F(DataTickTest, PushToTalkWarningAfterThirtySecondsThenEverySecond)
{
    const std::string warning = Line({"SV_ACTIVE_FREQ_TEXT_MESSAGE",
                                      "Warning: you have been transmitting over voice for more than 30 seconds - "
                                      "Please release your PTT button",
                                      "ZARN_SERVER"});
    Ticks(1);
    voice.SetTransmitting(true);
    auto count = [&](const std::vector<std::string>& lines) { return std::count(lines.begin(), lines.end(), warning); };
    EXPECT_EQ(count(Ticks(300)), 0);  // the status change resets the count, then 300 ticks
    EXPECT_EQ(count(Ticks(1)), 1);    // 301
    EXPECT_EQ(count(Ticks(9)), 0);
    EXPECT_EQ(count(Ticks(1)), 1);      // 311
    voice.SetReceiving({true, false});  // any status change restarts the count
    EXPECT_EQ(count(Ticks(300)), 0);
    EXPECT_EQ(count(Ticks(1)), 1);
}

TEST_F(DataTickTest, FrameTimeWarningOnlyWhileConnectedAndAtMostEveryInterval)
{
    const std::string warning = Line({"SV_ACTIVE_FREQ_TEXT_MESSAGE",
                                      "Warning: your frame time is above 0.05 (0.06) - Please make sure your framerate "
                                      "is above 20FPS",
                                      "ZARN_SERVER"});
    auto count = [&](const std::vector<std::string>& lines) { return std::count(lines.begin(), lines.end(), warning); };
    SystemUtility::SetTestClock(1'000'000'000'000);
    SystemUtility::InitTimer();
    SystemUtility::AdvanceTestClock(60000);
    sim().m_frameTime = 0.06;
    EXPECT_EQ(count(Ticks(50)), 0);  // not connected
    EXPECT_EQ(sim().m_slowFrameCount.load(), 0);
    ConnectSession();
    EXPECT_EQ(count(Ticks(20)), 0);   // two slow checks
    EXPECT_EQ(count(Ticks(10)), 1);   // the third
    EXPECT_EQ(count(Ticks(100)), 0);  // within 30 s of the warning
    SystemUtility::AdvanceTestClock(30000);
    EXPECT_EQ(count(Ticks(30)), 1);
    sim().m_frameTime = 0.055;
    SystemUtility::AdvanceTestClock(60000);
    EXPECT_EQ(count(Ticks(100)), 0);
}

TEST_F(DataTickTest, RadiosNameTheirStationAndTuneTheTeamSpeakChannel)
{
    sim().SetLatLon(51.5, -0.25);
    atc().onAtcPosition("AB_TWR", 118700, 5, 4, 50, 51.51, -0.25);
    atc().onAtcVoiceInfo("AB_TWR", "ts.example/ab_twr");
    atc().onAtcPosition("CD_APP", 119000, 5, 4, 50, 51.51, -0.25);
    atc().onAtcVoiceInfo("CD_APP", "ts.example");
    Ticks(1);
    voice.ClearCalls();
    sim().m_radioCom1Freq = 118705;  // 5 kHz off: found by the nearest search
    auto lines = Ticks(1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DATUM DATUM_RADIO_DATA 1|118705|AB_TWR"), lines.end());
    EXPECT_TRUE(voice.WaitForCall("setTS2 0 ts.example ab_twr", 1s));
    EXPECT_TRUE(voice.WaitForCall("setFrequency 0 118705", 1s));

    // With 8.33 kHz spacing only the exact frequency names a station.
    voice.ClearCalls();
    sim().m_radio833 = true;
    sim().m_radioCom1Freq = 118710;
    Ticks(1);
    sim().m_radioCom1Freq = 118705;
    lines = Ticks(1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DATUM DATUM_RADIO_DATA 1|118705|"), lines.end());
    EXPECT_EQ(voice.Calls().back(), "setFrequency 0 118705");
    EXPECT_EQ(voice.CountCalls("setTS2 0  "), 2u);

    // A station without a voice channel clears the channel.
    voice.ClearCalls();
    sim().m_radioCom1Freq = 119000;
    lines = Ticks(1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DATUM DATUM_RADIO_DATA 1|119000|CD_APP"), lines.end());
    EXPECT_EQ(voice.CountCalls("setTS2 0  "), 1u);
}

// A station that logs on to the frequency a radio is tuned to is named with the ATC list, without
// a retuning; one that logs off is forgotten the same way.
TEST_F(DataTickTest, StationsLoggingOnOrOffATunedFrequencyNameOrClearTheRadio)
{
    sSimulatorData->SetLatLon(51.5, -0.25);
    sSimulatorData->m_radioCom1Freq = 118700;
    sSimulatorData->m_radioCom2Freq = 121500;
    Ticks(100);
    auto has = [](const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };

    sATCList->onAtcPosition("AB_TWR", 118700, 5, 4, 50, 51.51, -0.25);
    auto lines = Ticks(100);
    EXPECT_TRUE(has(lines, "DATUM DATUM_RADIO_DATA 1|118700|AB_TWR"));
    EXPECT_TRUE(has(lines, "DATUM DATUM_RADIO_DATA 2|121500|"));

    sATCList->onAtcDelete("AB_TWR");
    lines = Ticks(100);
    EXPECT_TRUE(has(lines, "DATUM DATUM_RADIO_DATA 1|118700|"));
}

// The session's stations leave with it: a radio tuned to one names none on the next tick, not at
// the next slow refresh of the list.
TEST_F(DataTickTest, ARadioNamesNoStationOnceTheSessionEnds)
{
    sim().SetLatLon(51.5, -0.25);
    sim().m_radioCom1Freq = 118700;
    ConnectSession();
    atc().onAtcPosition("EDDM_TWR", 118700, 5, 4, 50, 51.51, -0.25);
    auto has = [](const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    ASSERT_TRUE(has(Ticks(100), "DATUM DATUM_RADIO_DATA 1|118700|EDDM_TWR"));

    session->GetClient()->Disconnect();
    const auto lines = Ticks(1);
    EXPECT_TRUE(has(lines, "DATUM DATUM_RADIO_DATA 1|118700|")) << testing::PrintToString(lines);
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("EDDM_TWR") != std::string::npos;
    })) << testing::PrintToString(lines);
}

TEST_F(DataTickTest, IdentLastsItsTimeAfterTheLatestRequest)
{
    using Clock = std::chrono::steady_clock;
    const auto duration = 800ms;  // the fixture's ident duration
    Ticks(1);
    sim().m_requestXpdrIdent = true;
    EXPECT_EQ(Without(Ticks(1), "DATUM DATUM_AUDIO_EMITTING"), std::vector<std::string>{"DATUM DATUM_XPDR_IDENT \"\""});
    EXPECT_TRUE(sim().m_xpdrIdentActive.load());
    EXPECT_FALSE(sim().m_requestXpdrIdent.load());

    // A second request well within the first one's time restarts it. The times are bounds taken
    // around the ticks, so the check holds however late this thread runs: the ident cannot end
    // before `duration` after the second request was made, which is past the first one's end.
    std::this_thread::sleep_for(400ms);
    sim().m_requestXpdrIdent = true;
    const auto secondRequested = Clock::now();
    Ticks(1);
    EXPECT_FALSE(sim().m_requestXpdrIdent.load());
    const auto limit = Clock::now() + 10s;
    while (sim().m_xpdrIdentActive && Clock::now() < limit)
        std::this_thread::sleep_for(2ms);
    const auto ended = Clock::now();
    EXPECT_FALSE(sim().m_xpdrIdentActive.load());
    EXPECT_GE(ended - secondRequested, duration)
        << "ended after " << std::chrono::duration_cast<std::chrono::milliseconds>(ended - secondRequested).count()
        << " ms";
}
