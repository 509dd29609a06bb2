// The run command's demo, headless: the view models log in with the demo account of the demo web
// API, connect to the plugin in the stand-in host and, through the network connect view model, to
// the listed demo server playing standin/demo/world.txt; then the world's traffic reaches the TCAS
// view model with the converging aircraft as an advisory, the tower shows in the ATC list, its ATIS
// and the airport's METAR answer, and the tower's private message arrives (its minute shortened).
// The flight plan the world files for the pilot reaches the flight plan model, and an Auto UNICOM
// report built from it goes out to the demo network as a frequency message.
// Voice as in the demo: the plugin's real voice on a sound server of the test's own (null sinks),
// the voice server that the web API offers, trusted through the plugin's settings file, and the
// tower's recorded transmission heard on COM1 once it is tuned to the tower.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "DemoWorldPlayer.h"
#include "EndToEndFixture.h"
#include "RecordingPlayer.h"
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
        m_world = std::make_unique<DemoWorldPlayer>(m_server, DemoWorld::Load(DEMO_WORLD_FILE), timings);
        m_world->Start();

        RecordingPlayer::Options tower;  // EDDM_TWR on 118.700, as the run command plays it
        tower.poll = 50ms;
        m_tower = std::make_unique<RecordingPlayer>(m_voice, RecordingPlayer::LoadWav(DEMO_TRANSMISSION_FILE), tower);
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
                           "[AUDIO]\nVOICESERVERKEY=" + m_voice.signaturePublicKeyHex() + "\nOUTPUT=vsink\n");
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

    QString log() const { return column(m_main->activeFrequencyMessagesListModel(), Qt::UserRole + 1).join('\n'); }

    TCASTrafficModel::TrafficType trafficType(const QString& callsign) const
    {
        const TCASTrafficModel* target = m_tcas->target(callsign);
        return target ? target->trafficType() : TCASTrafficModel::TrafficType(0);
    }

    // Made before SetUp: the plugin finds this sound server when it is enabled.
    HeadlessAudio::PulseAudio m_sound;
    VoiceTestServer m_voice;
    std::unique_ptr<DemoWorldPlayer> m_world;
    std::unique_ptr<RecordingPlayer> m_tower;
    std::chrono::steady_clock::time_point m_flightStart;
};

TEST_F(DemoSessionTest, DemoAccountDemoServerTrafficAtcAtisVoiceAndPrivateMessage)
{
    // Connected to the plugin, the demo account logs in.
    ASSERT_TRUE(connectAndLogIn());

    // The network connect popup lists the demo server; the pilot picks it.
    m_network->loadServerList();
    ServerListModel* servers = m_network->serverListModel();
    ASSERT_TRUE(runUntil([&] { return servers->rowCount() > 0; }));
    const int demo = int(column(servers, ServerListModel::NameRole).indexOf("DEMO"));
    ASSERT_GE(demo, 0) << column(servers, ServerListModel::NameRole).join(", ").toStdString();
    EXPECT_EQ(m_network->voiceServer(), QStringLiteral("127.0.0.1:%1").arg(m_voice.port()));
    m_network->setServerIP(servers->getIpByIndex(demo));
    m_network->setServerPort(m_server.Port());
    m_network->setCallsign("tvl101");
    m_network->selectKivAircraft("A320");
    ASSERT_TRUE(m_network->networkConnect()) << log().toStdString();
    ASSERT_TRUE(runUntil([&] {
        return m_mirror->networkStatus() == SimulatorData::CONNECTED && m_mirror->networkCallsign() == "TVL101";
    }));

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
    m_main->sendMessageToActiveFrequency(composer.cutForSending(message));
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
    ASSERT_TRUE(runUntil([&] { return trafficType("KLM9X") >= TCASTrafficModel::TRAFFIC_ADVISORY; }, 40000))
        << "KLM9X is " << trafficType("KLM9X");
    EXPECT_LT(trafficType("DLH2AB"), TCASTrafficModel::TRAFFIC_ADVISORY);

    // The tower in the nearby ATC list, on its frequency.
    ATCListModel* atc = m_main->atcListModel();
    ASSERT_TRUE(runUntil([&] { return column(atc, ATCListModel::CallsignRole).contains("EDDM_TWR"); }));
    const int tower = int(column(atc, ATCListModel::CallsignRole).indexOf("EDDM_TWR"));
    EXPECT_EQ(atc->data(atc->index(tower, 0), ATCListModel::FrequencyRole).toInt(), 118700);

    // Tuned to the tower from the ATC list (as its action popup does), COM1 hears the tower's recorded
    // transmission, named. (The voice status's
    // "connected" is TeamSpeak 2's alone: the own voice server's connection shows as reception.)
    m_main->tuneRadioToFrequency(1, atc->data(atc->index(tower, 0), ATCListModel::FrequencyRole).toString());
    ASSERT_TRUE(runUntil([&] { return !m_voice.transceiversOn(118700).empty(); }, 30000));
    ASSERT_TRUE(runUntil([&] { return m_main->radioVoiceRx().value(0); }, 30000)) << m_tower->transmissions();
    EXPECT_FALSE(m_main->radioVoiceRx().value(1));
    ASSERT_TRUE(runUntil([&] { return m_mirror->radioCom1EmittingStations().contains("EDDM_TWR"); }));

    // Its ATIS, every line, and the airport's METAR.
    m_main->requestATIS("EDDM_TWR");
    ASSERT_TRUE(runUntil([&] { return m_main->atisListModel()->text().contains("Acknowledge information Alpha"); }))
        << m_main->atisListModel()->text().toStdString();
    EXPECT_TRUE(m_main->atisListModel()->text().contains("Munich information Alpha, time 1020Z."));
    EXPECT_TRUE(m_main->parseDotCommand(".metar EDDM"));
    ASSERT_TRUE(runUntil([&] { return log().contains("EDDM 141020Z 25008KT CAVOK"); })) << log().toStdString();

    // The tower's private message, a minute into the session in the demo (shortened here).
    ASSERT_TRUE(runUntil([&] { return m_main->selectedPrivateChatName() == "EDDM_TWR"; }));
    EXPECT_TRUE(m_main->selectedPrivateChatText().contains("Good day, this is Munich Tower"));

    m_network->networkDisconnect();
    ASSERT_TRUE(runUntil([&] { return m_mirror->networkStatus() == SimulatorData::DISCONNECTED; }));
}
}
