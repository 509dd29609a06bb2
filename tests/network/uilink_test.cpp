// The UI link server: key check and snapshot, access before the key, pings, broadcasts, commands
// that change simulator requests, settings and voice, the key capture and the session control.
#include "CoreHarness.h"
#include "common/TarvelinVersion.h"

#include "vembrel/core/MultiPlayerManager.h"
#include "vembrel/core/NetworkTrafficEvents.h"

#include "vembrel/core/IMultiPlayerListener.h"
#include "vembrel/network/SessionPacketWriter.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <future>

namespace
{
std::string Line(const std::vector<std::string>& fields) { return UILinkText::Join(fields); }

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    for (auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(10ms))
        if (condition())
            return true;
    return condition();
}

// The voice stand-in, counting the key-capture answers that reached their asker, where a test
// can read them once the core's stop has deleted the voice.
class AnswerCountingVoice : public RecordingVoiceManager
{
public:
    explicit AnswerCountingVoice(std::shared_ptr<std::atomic<unsigned>> answers) : m_answers(std::move(answers)) {}
    std::unique_ptr<KeyCapture> captureNextKey(unsigned long seconds, KeyCapture::Answer answer) override
    {
        return RecordingVoiceManager::captureNextKey(seconds, [answers = m_answers, answer](const std::string& key) {
            ++*answers;
            answer(key);
        });
    }

private:
    std::shared_ptr<std::atomic<unsigned>> m_answers;
};
}

class UiLinkTest : public CoreHarness
{
protected:
    std::shared_ptr<std::atomic<unsigned>> m_keyAnswers = std::make_shared<std::atomic<unsigned>>(0);
    std::unique_ptr<RecordingVoiceManager> NewVoice() override
    {
        return std::make_unique<AnswerCountingVoice>(m_keyAnswers);
    }
    std::string SettingsOnceTheyHold(const std::string& part)
    {
        return ::SettingsOnceTheyHold(hub().GetConfigPath(), part);
    }
    // The data thread runs its first tick only, so that nothing but answers reaches the peers.
    VembrelOptions Options() override
    {
        auto o = CoreHarness::Options();
        o.tick = std::chrono::hours(1);
        return o;
    }
    void SetUp() override
    {
        VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_XPLANE);
        CoreHarness::SetUp();
        // The first tick's broadcasts must not reach the interfaces a test connects later.
        for (int wait = 0; wait < 1000 && hub().TicksDone() == 0; ++wait)
            std::this_thread::sleep_for(5ms);
        ASSERT_GT(hub().TicksDone(), 0u);
    }
};

TEST_F(UiLinkTest, TheRightKeyGetsTheSnapshotInOrder)
{
    auto peer = ConnectUi(false);
    sim().m_xpdrCodeA = 7000;
    sim().m_radioCom2Freq = 118050;
    ASSERT_TRUE(peer->Authenticate(kKey));
    const std::vector<std::string> expected = {
        std::string("SV_AUTHENTICATION_RESPONSE 1 ") + TarvelinVersion + " 6",
        "DATUM DATUM_XPDR_CODE_A 7000",
        "DATUM DATUM_XPDR_MODE 0",
        "DATUM DATUM_RADIO_DATA 1|122800|UNICOM",
        "DATUM DATUM_RADIO_DATA 2|118050|",
        "DATUM DATUM_RADIO_ACTIVEINDEX 1",
        "DATUM DATUM_RADIO_DUAL_RECEIVE 0",
        "DATUM DATUM_RADIO_VOLUME 1|50",
        "DATUM DATUM_RADIO_VOLUME 2|50",
        "DATUM DATUM_ZARN_NETWORK_STATUS 0",
        "DATUM DATUM_FLIGHT_PLAN \"\"",
        "DATUM DATUM_POSITION_ATTITUDE 51.500000|-0.250000|3500.000000|0.000000|0.000000|0.000000|1|0.000000",
        "DATUM DATUM_AC_LABEL 0",
        "DATUM DATUM_NETWORK_CALLSIGN \"\"",
        "DATUM DATUM_AUDIO_EFFECTS 1",
        "DATUM DATUM_RADIO_VOICE_STATUS 0|0|0|0",
        "DATUM DATUM_AUDIO_EMITTING_STATIONS 1",
        "DATUM DATUM_AUDIO_EMITTING_STATIONS 2",
        "SV_AUDIO_LOCAL_TEST 0",
        "DATUM DATUM_AUDIO_PTT \"Right Ctrl\"",
        "SV_ATC_LIST UNICOM 122800 1 \"\" 0 0 0",
        "SV_AUDIO_DEVICES in1 Mic 1 0 out1 Speaker 2 0",
    };
    const auto lines = peer->Lines();
    ASSERT_EQ(lines.size(), expected.size()) << testing::PrintToString(lines);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "message " << i + 1;
    // Twice the key: twice the snapshot.
    peer->ClearLines();
    ASSERT_TRUE(peer->Authenticate(kKey));
    EXPECT_EQ(peer->Lines().size(), expected.size());
}

// An interface that links to a session in progress (a user interface started again mid-flight)
// is told everything the pilot sees: the filed plan, the stations the radios are tuned to, the
// session, the voice and the stations around.
TEST_F(UiLinkTest, AnInterfaceLinkingToASessionInProgressGetsThePilotsWholeState)
{
    const std::string plan = "ABC123:SERVER:I:H/B738/L:450:EDDF:1200::350:KJFK:8:30:0:0:EDDK:SEL/ACFH:DCT:S::";
    server.SetFlightPlan("ABC123", plan);
    LogIn();
    ASSERT_TRUE(ui->WaitForLine("DATUM DATUM_FLIGHT_PLAN " + plan));
    sim().m_radioCom1Freq = 118700;
    server.Send("#AAAB_TWR:SERVER:Jane Doe:998877:5");
    server.Send("%AB_TWR:18700:4:50:5:51.51:-0.25:0");
    for (int wait = 0; wait < 500 && !atc().getAtcStationbyCallsign("AB_TWR"); ++wait)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(atc().getAtcStationbyCallsign("AB_TWR"));
    voice->SetReceiving({true, false});
    voice->SetEmittingStations({{1, {"AB_TWR"}}});

    auto again = ConnectUi();
    again->Send_CL_PING();
    ASSERT_TRUE(again->WaitForPrefix("CL_PONG"));
    const auto lines = again->Lines();
    const auto at = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    const auto end = static_cast<std::ptrdiff_t>(lines.size());
    for (const std::string& line :
         {"DATUM DATUM_FLIGHT_PLAN " + plan, std::string("DATUM DATUM_RADIO_DATA 1|118700|AB_TWR"),
          std::string("DATUM DATUM_ZARN_NETWORK_STATUS 2"), std::string("DATUM DATUM_NETWORK_CALLSIGN ABC123"),
          std::string("DATUM DATUM_RADIO_VOICE_STATUS 0|0|1|0"),
          std::string("DATUM DATUM_AUDIO_EMITTING_STATIONS 1|AB_TWR")})
        EXPECT_LT(at(line), end) << line << " missing from " << testing::PrintToString(lines);
    // A user interface may take the session's state as the start of a session and clear its plan.
    EXPECT_LT(at("DATUM DATUM_ZARN_NETWORK_STATUS 2"), at("DATUM DATUM_FLIGHT_PLAN " + plan));
    const auto stations = again->LinesWith("SV_ATC_LIST");
    ASSERT_FALSE(stations.empty());
    EXPECT_NE(stations.front().find("AB_TWR 118700"), std::string::npos) << stations.front();
}

TEST_F(UiLinkTest, BeforeTheKeyAConnectionMayOnlyAuthenticateOrPing)
{
    auto peer = ConnectUi(false);
    // Commands before the key are dropped; pings are answered; broadcasts pass it by.
    peer->Send_CL_RADIO_TUNE_FREQ(1, 118700);
    peer->Send_DATUM_XPDR_CODE_A(4567);
    peer->Send_CL_PING();
    ASSERT_TRUE(peer->WaitForPrefix("CL_PONG"));
    core().Ui().Broadcast_DATUM_XPDR_CODE_A(1234);
    ui->ClearLines();
    ui->Send_CL_PING();
    ASSERT_TRUE(ui->WaitForPrefix("CL_PONG"));  // only the sender is answered
    EXPECT_EQ(sim().m_requestRadioCom1Freq.load(), 0u);
    EXPECT_EQ(sim().m_requestXpdrCodeA.load(), vembrel::SimulatorData::kIdleXpdrCode);
    EXPECT_TRUE(peer->LinesWith("DATUM DATUM_XPDR_CODE_A").empty());
    EXPECT_EQ(peer->LinesWith("CL_PONG").size(), 1u);

    // A user interface cannot act as the plugin.
    ui->Send_SV_AUTHENTICATION_RESPONSE(true);
    ui->Send_CL_RADIO_TUNE_FREQ(2, 121900);
    for (int wait = 0; wait < 200 && sim().m_requestRadioCom2Freq == 0; ++wait)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(sim().m_requestRadioCom2Freq.load(), 121900u);
}

TEST_F(UiLinkTest, BroadcastsReachEveryAuthenticatedInterfaceInOneOrder)
{
    auto second = ConnectUi();
    ui->ClearLines();
    second->ClearLines();
    // Every message reaches every interface in the order sent. A value may be left out where a
    // newer one replaced it before it was sent, but none arrives before a message sent before it.
    for (int i = 0; i < 20; ++i)
    {
        core().Ui().Broadcast_SV_ATIS_MESSAGE("line " + std::to_string(i));
        core().Ui().Broadcast_DATUM_XPDR_CODE_A(static_cast<uint16_t>(1000 + i));
    }
    for (const auto& peer : {ui, second})
    {
        ASSERT_TRUE(peer->WaitForLine("DATUM DATUM_XPDR_CODE_A 1019"));
        int messages = 0;
        int lastCode = 999;
        for (const std::string& line : peer->Lines())
        {
            if (line.rfind("SV_ATIS_MESSAGE", 0) == 0)
            {
                EXPECT_EQ(line, Line({"SV_ATIS_MESSAGE", "line " + std::to_string(messages)}));
                ++messages;
                continue;
            }
            const int code = std::stoi(line.substr(line.rfind(' ') + 1));
            EXPECT_GT(code, lastCode) << line;
            EXPECT_GT(messages, code - 1000) << line << " came before the message sent before it";
            lastCode = code;
        }
        EXPECT_EQ(messages, 20);
        EXPECT_EQ(peer->Lines().back(), "DATUM DATUM_XPDR_CODE_A 1019");
    }
}

TEST_F(UiLinkTest, CommandsBecomeSimulatorRequestsSettingsAndVoiceCalls)
{
    ui->Send_CL_RADIO_TUNE_FREQ(1, 118700);
    ui->Send_CL_RADIO_TUNE_FREQ(3, 119000);
    ui->Send_DATUM_XPDR_CODE_A(7000);
    ui->Send_CL_TRANSPONDER_TOGGLE();
    ui->Send_CL_TRANSPONDER_IDENT();
    ui->Send_DATUM_RADIO_ACTIVEINDEX(2);
    ui->Send_DATUM_RADIO_DUAL_RECEIVE(true);
    ui->Send_DATUM_RADIO_VOLUME(1, 250);  // clamped to 100
    ui->Send_DATUM_RADIO_VOLUME(0, 30);   // not COM1: COM2 request, voice ignores index 65535
    ui->Send_DATUM_AC_LABEL(true);
    ui->Send_DATUM_AUDIO_INPUT("in1");
    ui->Send_DATUM_AUDIO_EFFECTS(false);
    ui->Send_DATUM_ZARN_USE_VOICE(2);
    ui->Send_CL_VOICE_SERVER("voice.example:6900");
    ui->Send_CL_PING();  // answered after the requests before it were handled
    ASSERT_TRUE(ui->WaitForPrefix("CL_PONG"));
    // Offline, voice keeps away from its server: it joins once the network login has succeeded.
    EXPECT_EQ(voice->CountCalls("connect"), 0u);
    ASSERT_TRUE(ui->WaitForLine("DATUM DATUM_AUDIO_EFFECTS 0"));
    const vembrel::SimulatorData& s = sim();
    EXPECT_EQ(s.m_requestRadioCom1Freq.load(), 118700u);
    EXPECT_EQ(s.m_requestRadioCom2Freq.load(), 0u);
    EXPECT_EQ(s.m_requestXpdrCodeA.load(), 7000);
    EXPECT_EQ(s.m_xpdrMode.load(), 1);
    EXPECT_EQ(s.m_requestXpdrMode.load(), 2);
    EXPECT_TRUE(s.m_requestXpdrIdent.load());
    EXPECT_EQ(s.m_requestRadioActive.load(), 2);
    EXPECT_EQ(s.m_requestRadioReceive.load(), 1);
    EXPECT_EQ(s.m_requestRadioCom1Volume.load(), 100);
    EXPECT_EQ(s.m_requestRadioCom2Volume.load(), 30);
    EXPECT_TRUE(s.m_aircraftLabel.load());
    const auto calls = voice->Calls();
    for (const char* call : {"setTXRadio 1", "setRXRadio 1 1", "setRXRadio 0 0", "setVolume 0 100",
                             "setAudioLocalTest 0", "setAudioInput in1", "setEffects 0", "setUseVoice 2"})
        EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
    const std::string file = SettingsOnceTheyHold("VOLUMECOM1=100\n");
    EXPECT_NE(file.find("VOLUMECOM1=100\n"), std::string::npos) << file;
    EXPECT_NE(file.find("VOLUMECOM2=30\n"), std::string::npos);
    EXPECT_NE(file.find("AIRCRAFTLABEL=1\n"), std::string::npos);
    EXPECT_NE(file.find("INPUT=in1\n"), std::string::npos);
    EXPECT_NE(file.find("EFFECTS=0\n"), std::string::npos);
    EXPECT_EQ(file.find("UILINKKEY"), std::string::npos);
}

TEST_F(UiLinkTest, TuningCodesAndTestAircraftOutOfRangeAreDropped)
{
    // Below and above the COM band, codes with a digit that is not octal, test aircraft off the
    // earth or turned beyond a circle.
    ui->Send_CL_RADIO_TUNE_FREQ(1, 117975);
    ui->Send_CL_RADIO_TUNE_FREQ(2, 137000);
    ui->Send_CL_RADIO_TUNE_FREQ(1, 4294967295u);
    ui->Send_DATUM_XPDR_CODE_A(7778);
    ui->Send_DATUM_XPDR_CODE_A(8000);
    ui->Send_DATUM_XPDR_CODE_A(65535);
    ui->Send_CL_REQUEST_ADD_TEST_AIRCRAFT("BAD1", "B738SWA", -0.25, 90.5, 90);
    ui->Send_CL_REQUEST_ADD_TEST_AIRCRAFT("BAD2", "B738SWA", 180.5, 51.5, 90);
    ui->Send_CL_REQUEST_ADD_TEST_AIRCRAFT("BAD3", "B738SWA", -0.25, 51.5, 361);
    ui->Send_CL_REQUEST_ADD_TEST_AIRCRAFT("BAD4", "B738SWA", std::nan(""), 51.5, 90);
    ui->Send_CL_PING();  // answered after the requests before it were handled
    ASSERT_TRUE(ui->WaitForPrefix("CL_PONG"));
    const vembrel::SimulatorData& s = sim();
    EXPECT_EQ(s.m_requestRadioCom1Freq.load(), 0u);
    EXPECT_EQ(s.m_requestRadioCom2Freq.load(), 0u);
    EXPECT_EQ(s.m_requestXpdrCodeA.load(), vembrel::SimulatorData::kIdleXpdrCode);

    // The edges are kept.
    ui->Send_CL_RADIO_TUNE_FREQ(1, 118000);
    ui->Send_CL_RADIO_TUNE_FREQ(2, 136975);
    ui->Send_DATUM_XPDR_CODE_A(7777);
    ui->Send_CL_REQUEST_ADD_TEST_AIRCRAFT("EDGE1", "B738SWA", -180, 90, 360);
    ui->ClearLines();
    ui->Send_CL_PING();
    ASSERT_TRUE(ui->WaitForPrefix("CL_PONG"));
    EXPECT_EQ(s.m_requestRadioCom1Freq.load(), 118000u);
    EXPECT_EQ(s.m_requestRadioCom2Freq.load(), 136975u);
    EXPECT_EQ(s.m_requestXpdrCodeA.load(), 7777);
    // Test aircraft are made on the traffic thread: once it is past them, the kept one is there.
    auto passed = std::make_shared<std::promise<void>>();
    traffic().Post([passed] { passed->set_value(); });
    ASSERT_EQ(passed->get_future().wait_for(5s), std::future_status::ready);
    for (const char* callsign : {"BAD1", "BAD2", "BAD3", "BAD4"})
        EXPECT_EQ(traffic().FindAircraft(callsign), nullptr) << callsign;
    EXPECT_NE(traffic().FindAircraft("EDGE1"), nullptr);
}

TEST_F(UiLinkTest, PushToTalkCaptureAnswersTheAskerAndIsCancelledByShutdown)
{
    auto other = ConnectUi();
    other->ClearLines();
    ui->ClearLines();
    voice->SetNextKey("105", 20ms);
    ui->Send_DATUM_AUDIO_PTT("");
    ASSERT_TRUE(ui->WaitForLine("DATUM DATUM_AUDIO_PTT 105"));
    EXPECT_TRUE(other->LinesWith("DATUM DATUM_AUDIO_PTT").empty());
    EXPECT_TRUE(voice->WaitForCall("setPttKey 105", 1s));
    EXPECT_NE(SettingsOnceTheyHold("PTT=105\n").find("PTT=105\n"), std::string::npos);
    // An interface that connects later is told the captured key in its snapshot.
    auto later = ConnectUi();
    EXPECT_EQ(later->LinesWith("DATUM DATUM_AUDIO_PTT"), std::vector<std::string>{"DATUM DATUM_AUDIO_PTT 105"});

    EXPECT_TRUE(voice->WaitForCall("captureNextKey 10", 1s));

    // An interface that leaves ends its capture: the next key answers only the one still asking.
    const size_t open = core().UILinks().Count();
    auto leaving = ConnectUi();
    leaving->Send_DATUM_AUDIO_PTT("");
    ui->Send_DATUM_AUDIO_PTT("");
    ASSERT_TRUE(Eventually([&] { return voice->CountCalls("captureNextKey") == 3; }, 5s));
    leaving->Close();
    ASSERT_TRUE(Eventually([&] { return core().UILinks().Count() == open; }, 5s));
    const unsigned answersBefore = *m_keyAnswers;
    ui->ClearLines();
    voice->SetNextKey("50");
    ASSERT_TRUE(ui->WaitForLine("DATUM DATUM_AUDIO_PTT 50"));
    EXPECT_EQ(*m_keyAnswers - answersBefore, 1u);

    // No key pressed: the core's stop ends the capture; voice's own stop, which answers what still
    // waits, reaches nobody, and nothing waits out the ten seconds.
    voice->ClearCalls();
    ui->Send_DATUM_AUDIO_PTT("");
    ASSERT_TRUE(voice->WaitForCall("captureNextKey 10", 5s));
    const unsigned answersAtStop = *m_keyAnswers;
    core().Stop();
    EXPECT_EQ(*m_keyAnswers, answersAtStop);
    EXPECT_EQ(core().UILinks().Count(), 0u);
}

TEST_F(UiLinkTest, NetworkControlWithABadAddressTellsTheInterfaceWhy)
{
    ui->Send_DATUM_ZARN_CREDENTIALS("ABC123", "123456", "secret", "Test Pilot", "B738", false, false, false,
                                    "not-an-address", 6809);
    ui->Send_CL_NETWORK_CONTROL(true);
    EXPECT_TRUE(ui->WaitForLine(
        Line({"SV_ACTIVE_FREQ_TEXT_MESSAGE",
              "Cannot connect: the server address 'not-an-address' is not a valid IPv4 address", "ZARN_SERVER"})));
    EXPECT_EQ(session->GetState(), ConnectionState::Disconnected);
    EXPECT_EQ(voice->CountCalls("setCredentials"), 0u);
    // Disconnect while disconnected does nothing.
    ui->Send_CL_NETWORK_CONTROL(false);
    ui->Send_CL_PING();
    ASSERT_TRUE(ui->WaitForPrefix("CL_PONG"));
    EXPECT_EQ(voice->CountCalls("disconnect"), 0u);
}

TEST_F(UiLinkTest, TrafficReachesTheInterfacesAsTcasTraffic)
{
    session->SetTrafficSink(core().TrafficSink());
    server.SetAircraftModel("AB123", "B738SWA");
    server.SetAircraftParams("AB123", 7);
    LogIn();
    server.Send("@N:AB123:2000:1:51.51:-0.25:1250.9:250:" +
                std::to_string(SessionPacketWriter::PackAttitude(0, 0, 359.7, false)) + ":0");
    ASSERT_TRUE(ui->WaitForPrefix("DATUM DATUM_TCAS_TRAFFIC AB123|51.510000|-0.250000|1250|250|359|"));
    EXPECT_TRUE(server.WaitForPrefix("-PRABC123:AB123", 5s));
    EXPECT_TRUE(server.WaitForPrefix("-MRABC123:AB123", 5s));
}

namespace
{
// Records what the traffic manager tells the simulator side.
class RecordingTrafficListener : public IMultiPlayerListener
{
public:
    void OnCreateAircraft(std::shared_ptr<MultiPlayerAircraft> a) override
    {
        Add("create " + a->m_callsign + " " + a->GetModel());
    }
    void OnDeleteAircraft(std::shared_ptr<MultiPlayerAircraft> a) override { Add("delete " + a->m_callsign); }
    void OnUpdateAircraft(std::shared_ptr<MultiPlayerAircraft>) override {}
    void OnChangeAircraftModel(std::shared_ptr<MultiPlayerAircraft> a) override { Add("model " + a->m_callsign); }
    void OnNetworkConnected() override {}
    void OnNetworkDisconnected() override {}
    bool WaitFor(const std::string& e) { return m_events.waitForItem(e, 5s); }

private:
    void Add(std::string e) { m_events.add(std::move(e)); }
    ReceivedLog<std::string> m_events;
};
}

TEST_F(UiLinkTest, TestAircraftAreCreatedAndRemovedOnRequest)
{
    RecordingTrafficListener listener;
    traffic().AddListener("TestListener", &listener);
    sim().m_planeParams = 3;
    ui->Send_CL_REQUEST_ADD_TEST_AIRCRAFT("TEST1", "B738SWA", -0.25, 51.5, 90);
    EXPECT_TRUE(listener.WaitFor("create TEST1 B738SWA"));
    // A later change of the own word, as the simulator side reports it, reaches the preview.
    // (No ASSERT here: the listener must be taken off the manager below.)
    core().TrafficEvents().SyncKivTestAircraftParam(12);
    auto synced = std::make_shared<std::promise<void>>();
    traffic().Post([synced] { synced->set_value(); });
    EXPECT_EQ(synced->get_future().wait_for(5s), std::future_status::ready);
    const auto preview = traffic().FindAircraft("TEST1");
    EXPECT_TRUE(preview && preview->m_planeParams.load() == 12u);

    ui->Send_CL_REQUEST_DEL_TEST_AIRCRAFT("TEST1");
    EXPECT_TRUE(listener.WaitFor("delete TEST1"));
    // Listeners are called and taken off on the traffic thread: the listener may go only once that
    // thread is past both, or it could still be inside the call that told it of the deletion.
    traffic().DeleteListener("TestListener");
    auto removed = std::make_shared<std::promise<void>>();
    traffic().Post([removed] { removed->set_value(); });
    EXPECT_EQ(removed->get_future().wait_for(5s), std::future_status::ready);
}
