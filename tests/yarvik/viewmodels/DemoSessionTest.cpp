// The run command's demo, headless: the view models log in with the demo account of the demo web
// API, connect to the plugin in the stand-in host and, through the network connect view model, to
// the listed demo server playing standin/demo/world.txt; then the world's traffic reaches the TCAS
// view model with the converging aircraft as an advisory, the tower shows in the ATC list, its ATIS
// and the airport's METAR answer, and the tower's private message arrives (its minute shortened).
// The flight plan the world files for the pilot reaches the flight plan model, and an Auto UNICOM
// report built from it goes out to the demo network as a frequency message.
// The world's pilots are drawn in the simulator (the world answers the plugin's parameter requests).
// Voice as in the demo: the plugin's real voice on a sound server and display of the test's own
// (null sinks, Xvfb), the voice server that the web API offers, trusted through the plugin's
// settings file, and the tower's voice channel on the demo TeamSpeak 2 server: its recorded
// transmission is heard on COM1 once COM1 is tuned to the tower. Push-to-talk comes back as the
// echo of either server, on the tower's frequency through its channel and on 122.800 as ECHO
// through the voice server, as loud as the tower.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>

#include "DemoWorldPlayer.h"
#include "EndToEndFixture.h"
#include "RecordingPlayer.h"
#include "SpeechLevel.h"
#include "TS2RecordingPlayer.h"
#include "TS2TestServer.h"
#include "TestLoopback.h"
#include "VoiceTestServer.h"
#include "yarvik/models/ATCListModel.h"
#include "yarvik/models/ATISListModel.h"
#include "yarvik/models/TCASTrafficModel.h"
#include "yarvik/viewmodels/AutoUnicomComposer.h"
#include "yarvik/viewmodels/AutoUnicomViewModel.h"
#include "yarvik/viewmodels/ServerListModel.h"

// Last: Xlib's macros clash with the headers above.
#include "HeadlessAudio.h"

YARVIK_TEST_APP_ENVIRONMENT;

using namespace std::chrono_literals;

namespace
{
// TeamSpeak 2 listens on its fixed port: an address of this process's own.
const std::string kTs2Address = ProcessLoopbackAddress(61);
constexpr int kControlR = 105;  // the default push-to-talk key on Xvfb

// The speech level of the tower's recording: both echoes play what the pilot says at it.
double TowerLevel()
{
    std::vector<int16_t> samples;
    for (const auto& frame : RecordingPlayer::LoadWav(DEMO_TRANSMISSION_FILE))
        samples.insert(samples.end(), frame.begin(), frame.end());
    return SpeechLevel(samples);
}

TS2TestServer::Options DemoTs2()
{
    TS2TestServer::Options options;  // as the run command starts it
    options.address = kTs2Address;
    options.channels = {{1, "LOBBY"}, {2, "EDDM_TWR"}};
    options.echoVoice = true;
    options.echoLevel = TowerLevel();
    return options;
}

VoiceTestServer::Options DemoVoice()
{
    VoiceTestServer::Options options;  // as the run command starts it
    options.echoVoice = true;
    options.echoLevel = TowerLevel();
    return options;
}

// How loud speech is heard: the median of the 20 ms frames that carry speech (louder than a tenth
// of the loudest), which a click or two of the radio does not move.
double HeardLevel(const std::vector<int16_t>& samples)
{
    std::vector<double> frames;
    for (size_t at = 0; at + 160 <= samples.size(); at += 160)
        frames.push_back(HeadlessAudio::Rms(std::vector<int16_t>(samples.begin() + at, samples.begin() + at + 160)));
    if (frames.empty())
        return 0;
    const double floor = *std::max_element(frames.begin(), frames.end()) / 10;
    std::vector<double> speech;
    std::copy_if(frames.begin(), frames.end(), std::back_inserter(speech), [&](double f) { return f >= floor; });
    std::nth_element(speech.begin(), speech.begin() + speech.size() / 2, speech.end());
    return speech[speech.size() / 2];
}

// A WAV file played into the "microphone" (vmic) once, at a volume.
class MicrophonePlayer
{
public:
    MicrophonePlayer(const std::string& wav, double volume)
    {
        const std::string launch = "filesrc location=" + wav + " ! wavparse ! volume volume=" + std::to_string(volume) +
                                   " ! audioconvert ! audioresample ! pulsesink device=vmic";
        m_pipeline = gst_parse_launch(launch.c_str(), nullptr);
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    }
    ~MicrophonePlayer()
    {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }
    bool finished()
    {
        GstBus* bus = gst_element_get_bus(m_pipeline);
        GstMessage* message =
            gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        gst_object_unref(bus);
        if (message)
        {
            gst_message_unref(message);
            m_finished = true;
        }
        return m_finished;
    }

private:
    GstElement* m_pipeline;
    bool m_finished = false;
};

class DemoSessionTest : public EndToEndFixture
{
protected:
    DemoSessionTest()
    {
        // The demo account, as the run command prints it, on the demo web API that offers the voice server.
        m_vid = QStringLiteral("1000042");
        m_password = QStringLiteral("demo-pilot");
        webApiFixture = QStringLiteral(DEMO_WEB_API_FIXTURE);
        webApiArguments = {QStringLiteral("--voice-server"), QStringLiteral("127.0.0.1:%1").arg(m_voice.port())};
    }

    void serverStarted() override
    {
        DemoWorldPlayer::Timings timings;
        timings.poll = 20ms;
        timings.positionInterval = 500ms;
        timings.atcInterval = 1000ms;
        timings.messageAfterSeconds = 1.0;
        // The converging aircraft comes up from 1.5 nm behind; starting it 40 s into that run it is
        // seen behind for a quarter of a minute before its advisory, instead of a whole minute.
        timings.convergingStartSeconds = 40;
        timings.ts2Server = kTs2Address;
        m_world = std::make_unique<DemoWorldPlayer>(m_server, DemoWorld::Load(DEMO_WORLD_FILE), timings);
        m_world->Start();

        TS2RecordingPlayer::Options tower;  // EDDM_TWR in its channel, as the run command plays it
        tower.poll = 50ms;
        tower.every = 25s;
        m_tower = std::make_unique<TS2RecordingPlayer>(m_ts2, RecordingPlayer::LoadWav(DEMO_TRANSMISSION_FILE), tower);
    }

    xpltest::PluginHostOptions hostOptions() const override
    {
        xpltest::PluginHostOptions options;
        options.realVoice = true;
        return options;
    }

    void prepareHost() override
    {
        xpltest::WriteFile(m_host->simDir / "ZARN_Pilot_Client.conf",
                           "[AUDIO]\nVOICESERVERKEY=" + m_voice.signaturePublicKeyHex() +
                               "\nINPUT=vmic.monitor\nOUTPUT=vsink\n");
    }

    // The own aircraft climbs out of the demo field eastwards at 250 kt, 3000 ft, COM1 on the tower:
    // airborne and fast enough for its TCAS to give advisories.
    void startSimulator() override
    {
        standin::SimSetNumber("sim/flightmodel/failures/onground_any", 0);
        standin::SimSetNumber("sim/flightmodel/position/elevation", 3000 * 0.3048);
        standin::SimSetNumber("sim/flightmodel2/position/pressure_altitude", 3000);
        standin::SimSetNumber("sim/flightmodel/position/groundspeed", 250 * 0.514444);
        standin::SimSetNumber("sim/flightmodel/position/psi", 80);
        standin::SimSetNumber("sim/cockpit2/radios/actuators/com1_frequency_hz_833", 118700);
        m_flightStart = std::chrono::steady_clock::now();
    }

    void advanceSimulator() override
    {
        const double hours =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_flightStart).count() / 3600.0;
        const double nm = 250 * hours;
        const double rad = 80 * M_PI / 180;
        standin::SimSetNumber("sim/flightmodel/position/latitude", 48.3538 + nm * std::cos(rad) / 60);
        standin::SimSetNumber("sim/flightmodel/position/longitude",
                              11.7861 + nm * std::sin(rad) / (60 * std::cos(48.3538 * M_PI / 180)));
    }

    void TearDown() override
    {
        m_tower.reset();
        m_world.reset();
        EndToEndFixture::TearDown();
    }

    QStringList column(QAbstractItemModel* model, int role) const
    {
        QStringList values;
        for (int row = 0; row < model->rowCount(); ++row)
            values << model->data(model->index(row, 0), role).toString();
        return values;
    }

    QString log() const { return column(m_messages->activeFrequencyMessagesListModel(), Qt::UserRole + 1).join('\n'); }

    // The demo server from the web API's list, with the demo callsign and an A320; true once connected.
    bool connectToDemoNetwork()
    {
        if (!connectAndLogIn())
            return false;
        m_network->loadServerList();
        ServerListModel* servers = m_network->serverListModel();
        if (!runUntil([&] { return servers->rowCount() > 0; }))
            return false;
        const int demo = int(column(servers, ServerListModel::NameRole).indexOf("DEMO"));
        EXPECT_GE(demo, 0) << column(servers, ServerListModel::NameRole).join(", ").toStdString();
        EXPECT_EQ(m_network->voiceServer(), QStringLiteral("127.0.0.1:%1").arg(m_voice.port()));
        m_network->setServerIP(servers->getIpByIndex(demo));
        m_network->setServerPort(m_server.Port());
        m_network->setCallsign("tvl101");
        m_network->selectKivAircraft("A320");
        if (!m_network->networkConnect())
        {
            ADD_FAILURE() << log().toStdString();
            return false;
        }
        return runUntil([&] {
            return m_mirror->networkStatus() == yarvik::SimulatorData::CONNECTED &&
                   m_mirror->networkCallsign() == "TVL101";
        });
    }

    // Holds push-to-talk while the tower's recording plays into the microphone at a volume; the
    // recorder's position once the key is released.
    size_t sayWhatTheTowerSays(HeadlessAudio::Recorder& recorder, double volume)
    {
        HeadlessAudio::KeyHolder keys;
        keys.Press(kControlR);
        runUntil([&] { return m_radios->radioVoiceTx(); }, 5000);
        MicrophonePlayer microphone(DEMO_TRANSMISSION_FILE, volume);
        EXPECT_TRUE(runUntil([&] { return microphone.finished(); }, 15000));
        runUntil([] { return false; }, 300);  // the last words reach the plugin
        keys.Release(kControlR);
        return recorder.size();
    }

    // True once nothing has been heard for a second. The client's own sounds (the connect chime,
    // a private message's) play on the same speakers as the radios and, late under load, would
    // otherwise be heard as part of a transmission.
    bool waitForQuiet(HeadlessAudio::Recorder& recorder, int timeoutMs)
    {
        return runUntil(
            [&] {
                const size_t size = recorder.size();
                if (size < 8000)
                    return false;
                const std::vector<int16_t> second = recorder.since(size - 8000);
                for (size_t at = 0; at + 160 <= second.size(); at += 160)
                    if (HeadlessAudio::Rms(std::vector<int16_t>(second.begin() + at, second.begin() + at + 160)) > 100)
                        return false;
                return true;
            },
            timeoutMs);
    }

    // What the pilot heard from `from` on for `seconds`.
    std::vector<int16_t> heard(HeadlessAudio::Recorder& recorder, size_t from, double seconds)
    {
        const size_t until = from + size_t(seconds * 8000);
        runUntil([&] { return recorder.size() >= until; }, int(seconds * 1000) + 5000);
        std::vector<int16_t> samples = recorder.since(from);
        samples.resize(std::min(samples.size(), until - from));
        return samples;
    }

    TCASTrafficModel::TrafficType trafficType(const QString& callsign) const
    {
        const TCASTrafficModel* target = m_tcas->target(callsign);
        return target ? target->trafficType() : TCASTrafficModel::TrafficType(0);
    }

    // One sound server and display for the suite (each takes seconds to start on a busy machine),
    // made before the first SetUp: the plugin finds them when it is enabled.
    static void SetUpTestSuite()
    {
        EndToEndFixture::SetUpTestSuite();
        sSound = std::make_unique<HeadlessAudio::PulseAudio>();
        sDisplay = std::make_unique<HeadlessAudio::Xvfb>();
    }
    static void TearDownTestSuite()
    {
        sDisplay.reset();
        sSound.reset();
        EndToEndFixture::TearDownTestSuite();
    }
    static inline std::unique_ptr<HeadlessAudio::PulseAudio> sSound;
    static inline std::unique_ptr<HeadlessAudio::Xvfb> sDisplay;

    VoiceTestServer m_voice{DemoVoice()};
    TS2TestServer m_ts2{DemoTs2()};
    std::unique_ptr<DemoWorldPlayer> m_world;
    std::unique_ptr<TS2RecordingPlayer> m_tower;
    std::chrono::steady_clock::time_point m_flightStart;
};

TEST_F(DemoSessionTest, DemoAccountDemoServerTrafficAtcAtisVoiceAndPrivateMessage)
{
    // Connected to the plugin, the demo account logs in; the network connect popup lists the demo
    // server, the pilot picks it.
    ASSERT_TRUE(connectToDemoNetwork());

    // The flight plan filed for the pilot, as the title and the flight plan popup show it.
    FlightPlanModel* plan = m_main->flightPlanModel();
    ASSERT_TRUE(runUntil([&] { return plan->isValid(); }));
    EXPECT_EQ(plan->statusText(), "(EDDM - LFPG)");
    EXPECT_EQ(plan->flightRules(), "IFR");
    EXPECT_EQ(plan->aircraftType(), "A320");
    EXPECT_EQ(plan->plannedAltitude(), "FL350");
    EXPECT_TRUE(plan->route().contains("UN869")) << plan->route().toStdString();

    // Auto UNICOM: the taxi report of the plan, with the departure runway chosen, is complete, and
    // its SEND reaches the network on the active frequency.
    AutoUnicomViewModel unicom;
    unicom.setDepartureRunwayNumber("26");  // runway 26L, as the tower's ATIS gives it
    unicom.setDepartureRunwayDesignator("L");
    unicom.setFlightStage(AutoUnicomViewModel::TAXI_TO_RUNWAY);
    AutoUnicomComposer composer(&unicom);
    const QVariantMap report = composer.compose(plan, true);
    EXPECT_TRUE(report.value("errorMessages").toStringList().isEmpty())
        << report.value("errorMessages").toStringList().join('\n').toStdString();
    const QString message = report.value("message").toString();
    ASSERT_FALSE(message.isEmpty());
    m_messages->sendMessageToActiveFrequency(composer.cutForSending(message));
    const std::string sent = composer.cutForSending(message).simplified().toStdString();
    EXPECT_TRUE(m_server.WaitForLine(
        [&](const TestNetworkServer::ReceivedLine& line) {
            return line.text.rfind("#TMTVL101:@", 0) == 0 && line.text.find(sent.substr(0, 20)) != std::string::npos;
        },
        10s))
        << sent;

    // Voice: logged in to the voice server the web API offered, the radios announced (COM1 on
    // UNICOM, or left on the tower when the plan came before the session's radios were set).
    ASSERT_TRUE(runUntil(
        [&] { return !m_voice.transceiversOn(122800).empty() || !m_voice.transceiversOn(118700).empty(); }, 30000));
    EXPECT_GE(m_voice.count(2), 1u);  // the login

    // Traffic: the world's pilots on the TCAS display, the converging one as an advisory.
    ASSERT_TRUE(runUntil([&] { return m_tcas->target("DLH2AB") && m_tcas->target("BAW456"); }));
    ASSERT_TRUE(runUntil([&] { return m_tcas->target("KLM9X"); }, 30000));
    EXPECT_LT(trafficType("KLM9X"), TCASTrafficModel::TRAFFIC_ADVISORY) << "it comes up from behind";
    ASSERT_TRUE(runUntil([&] { return trafficType("KLM9X") >= TCASTrafficModel::TRAFFIC_ADVISORY; }, 100000))
        << "KLM9X is " << trafficType("KLM9X");
    EXPECT_LT(trafficType("DLH2AB"), TCASTrafficModel::TRAFFIC_ADVISORY);

    // And drawn in the simulator: each answered the plugin's requests for its model and parameters.
    ASSERT_TRUE(runUntil(
        [&] {
            QStringList drawn;
            const standin::JsonValue aircraft = m_host->Snapshot()["kit_aircraft"];
            for (size_t i = 0; i < aircraft.Size(); ++i)
                drawn << QString::fromStdString(aircraft[i]["label"].Str());
            return drawn.contains("DLH2AB") && drawn.contains("AFR1234") && drawn.contains("KLM9X");
        },
        30000))
        << standin::SnapshotJson();

    // The tower in the nearby ATC list, on its frequency.
    ATCListModel* atc = m_main->atcListModel();
    ASSERT_TRUE(runUntil([&] { return column(atc, ATCListModel::CallsignRole).contains("EDDM_TWR"); }));
    const int tower = int(column(atc, ATCListModel::CallsignRole).indexOf("EDDM_TWR"));
    EXPECT_EQ(atc->data(atc->index(tower, 0), ATCListModel::FrequencyRole).toInt(), 118700);

    // Tuned to the tower from the ATC list (as its action popup does), COM1 joins the tower's voice
    // channel and hears its recorded transmission, the tower named.
    m_radios->tuneRadioToFrequency(1, atc->data(atc->index(tower, 0), ATCListModel::FrequencyRole).toString());
    ASSERT_TRUE(runUntil([&] { return m_ts2.clientChannel() == "EDDM_TWR"; }, 30000));
    ASSERT_TRUE(runUntil([&] { return m_radios->radioVoiceRx().value(0); }, 30000)) << m_tower->transmissions();
    EXPECT_FALSE(m_radios->radioVoiceRx().value(1));
    EXPECT_EQ(m_mirror->radioCom1Name(), "EDDM_TWR");

    // Its ATIS, every line, and the airport's METAR.
    m_messages->requestATIS("EDDM_TWR");
    ASSERT_TRUE(runUntil([&] { return m_messages->atisListModel()->text().contains("Acknowledge information Alpha"); }))
        << m_messages->atisListModel()->text().toStdString();
    EXPECT_TRUE(m_messages->atisListModel()->text().contains("Munich information Alpha, time 1020Z."));
    EXPECT_TRUE(m_messages->parseDotCommand(".metar EDDM"));
    ASSERT_TRUE(runUntil([&] { return log().contains("EDDM 141020Z 25008KT CAVOK"); })) << log().toStdString();

    // The tower's private message, a minute into the session in the demo (shortened here).
    ASSERT_TRUE(runUntil([&] { return m_messages->selectedPrivateChatName() == "EDDM_TWR"; }));
    EXPECT_TRUE(m_messages->selectedPrivateChatText().contains("Good day, this is Munich Tower"));

    m_network->networkDisconnect();
    ASSERT_TRUE(runUntil([&] { return m_mirror->networkStatus() == yarvik::SimulatorData::DISCONNECTED; }));
}

// What the pilot says comes back, on the tower's frequency through its TeamSpeak 2 channel and on
// 122.800 as ECHO through the voice server, as loud as the tower whatever the pilot's loudness.
TEST_F(DemoSessionTest, PushToTalkComesBackOnTheTowerAndOnUnicomAsLoudAsTheTower)
{
    ASSERT_TRUE(connectToDemoNetwork());
    HeadlessAudio::Recorder recorder;
    ASSERT_TRUE(recorder.WaitRunning());

    // The tower, heard in its channel.
    m_radios->tuneRadioToFrequency(1, "118.700");
    ASSERT_TRUE(runUntil([&] { return m_ts2.clientChannel() == "EDDM_TWR"; }, 30000));
    ASSERT_TRUE(waitForQuiet(recorder, 30000)) << "the connect chime ends";
    const size_t transmissions = m_tower->transmissions();  // one may have begun before the recorder ran
    m_tower->transmitSoon();                                // the next one, without waiting out its period
    ASSERT_TRUE(runUntil([&] { return m_tower->transmissions() > transmissions; }, 30000));
    const double tower = HeardLevel(heard(recorder, recorder.size(), 6.0));
    ASSERT_GT(tower, 100) << "the tower is heard";

    // Said on its frequency: into the channel, and back once the key is released.
    const size_t towerChannelVoice = m_ts2.count(TS2TestServer::VOICE);
    const size_t released = sayWhatTheTowerSays(recorder, 1.4);  // a louder pilot
    EXPECT_GE(m_ts2.count(TS2TestServer::VOICE), towerChannelVoice + 40) << "five seconds of voice in the channel";
    const double channelEcho = HeardLevel(heard(recorder, released, 6.5));
    std::printf("tower %.0f, echo in its channel %.0f (%+.1f dB)\n", tower, channelEcho,
                20 * std::log10(channelEcho / tower));
    EXPECT_NEAR(20 * std::log10(channelEcho / tower), 0.0, 3.0) << "the echo in the tower's channel";

    // On 122.800 the channel is left, and the voice server's ECHO answers, named.
    m_radios->tuneRadioToFrequency(1, "122.800");
    ASSERT_TRUE(
        runUntil([&] { return m_ts2.clientChannel().empty() && !m_voice.transceiversOn(122800).empty(); }, 30000));
    const size_t voiceDatagrams = m_voice.count(4);
    const size_t released2 = sayWhatTheTowerSays(recorder, 0.3);  // a quieter pilot
    EXPECT_GE(m_voice.count(4), voiceDatagrams + 40) << "five seconds of voice to the voice server";
    ASSERT_TRUE(runUntil([&] { return m_mirror->radioCom1EmittingStations().contains("ECHO"); }, 10000))
        << m_mirror->radioCom1EmittingStations().join(", ").toStdString();
    const double echo = HeardLevel(heard(recorder, released2, 6.5));
    std::printf("tower %.0f, ECHO on 122.800 %.0f (%+.1f dB)\n", tower, echo, 20 * std::log10(echo / tower));
    EXPECT_NEAR(20 * std::log10(echo / tower), 0.0, 3.0) << "ECHO on 122.800";

    m_network->networkDisconnect();
    ASSERT_TRUE(runUntil([&] { return m_mirror->networkStatus() == yarvik::SimulatorData::DISCONNECTED; }));
}
}  // namespace
