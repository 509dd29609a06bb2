// The run command's demo, headless: the view models log in with the demo account of the demo web
// API, connect to the plugin in the stand-in host and, through the network connect view model, to
// the listed demo server playing standin/demo/world.txt; then the world's traffic reaches the TCAS
// view model with the converging aircraft as an advisory, the tower shows in the ATC list, its ATIS
// and the airport's METAR answer, and the tower's private message arrives (its minute shortened).

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <cmath>
#include <memory>

#include "DemoWorldPlayer.h"
#include "PluginHost.h"
#include "common/ASIOCore.h"
#include "web/ZarnApiFixture.h"
#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/models/ATCListModel.h"
#include "yarvik/models/ATISListModel.h"
#include "yarvik/models/TCASTrafficModel.h"
#include "yarvik/viewmodels/AddKivTestAircraftViewModel.h"
#include "yarvik/viewmodels/ConnectViewModel.h"
#include "yarvik/viewmodels/LoginViewModel.h"
#include "yarvik/viewmodels/MainViewModel.h"
#include "yarvik/viewmodels/NetworkConnectViewModel.h"
#include "yarvik/viewmodels/ServerListModel.h"
#include "yarvik/viewmodels/TCASViewModel.h"
#include "yarvik/viewmodels/ViewModelLinkEffects.h"

YARVIK_TEST_APP_ENVIRONMENT;

namespace
{
// The demo account, as the run command prints it.
const QString DemoVid = QStringLiteral("1000042");
const QString DemoPassword = QStringLiteral("demo-pilot");

class DemoSessionTest : public ZarnApiFixture
{
protected:
    static void SetUpTestSuite() { ASIOCore_Initialize(); }
    static void TearDownTestSuite() { ASIOCore_Shutdown(); }

    void SetUp() override
    {
        webApiFixture = QStringLiteral(DEMO_WEB_API_FIXTURE);
        ZarnApiFixture::SetUp();
        m_server.Start();
        DemoWorldPlayer::Timings timings;
        timings.poll = std::chrono::milliseconds(20);
        timings.positionInterval = std::chrono::milliseconds(500);
        timings.atcInterval = std::chrono::milliseconds(1000);
        timings.messageAfterSeconds = 1.0;
        m_player = std::make_unique<DemoWorldPlayer>(m_server, DemoWorld::Load(DEMO_WORLD_FILE), timings);
        m_player->Start();

        m_host = std::make_unique<xpltest::PluginHost>(VEMBREL_XPL_400_PATH);
        ASSERT_GE(m_host->id, 0) << m_host->loadError;
        ASSERT_TRUE(m_host->Enable());
        flyOwnAircraft();

        // Start-up, as the program does it, with the demo VID filled in.
        start();
        config->setNetworkUserId(DemoVid);
        config->setNetworkPassword(DemoPassword);
        sExternalUIConfiguration = config.get();
        m_client = std::make_shared<ExternalInterfaceNetworkClient>();
        sExternalInterfaceNetworkClient = m_client;
        m_client->setConfiguration(config.get());
        m_client->setPort(m_host->uiPort);
        m_mirror = std::make_unique<SimulatorData>();
        sSimulatorData = m_mirror.get();
        m_client->setSimulatorData(m_mirror.get());
        m_main = std::make_unique<MainViewModel>(api.get());
        sMainViewModel = m_main.get();
        m_tcas = std::make_unique<TCASViewModel>();
        sTCASViewModel = m_tcas.get();
        m_connect = std::make_unique<ConnectViewModel>();
        m_login = std::make_unique<LoginViewModel>(api.get());
        sLoginViewModel = m_login.get();
        QObject::connect(m_connect.get(), &ConnectViewModel::connectedToVembrel, m_login.get(),
                         &LoginViewModel::clientCredentialsAuthorize);
        m_network = std::make_unique<NetworkConnectViewModel>(api.get());
        m_testAircraft = std::make_unique<AddKivTestAircraftViewModel>();
        sAddKivTestAircraftViewModel = m_testAircraft.get();
        m_effects = std::make_unique<ViewModelLinkEffects>(m_main.get(), m_tcas.get());
        m_client->setEffects(m_effects.get());
    }

    void TearDown() override
    {
        if (m_client)
        {
            m_client->disconnectFromHost();
            runUntil([] { return false; }, 50);
        }
        m_host.reset();
        if (m_client)
        {
            m_client->setEffects(nullptr);
            m_client->releaseTcpClient();
        }
        sExternalInterfaceNetworkClient.reset();
        sAddKivTestAircraftViewModel = nullptr;
        sLoginViewModel = nullptr;
        sTCASViewModel = nullptr;
        sMainViewModel = nullptr;
        sSimulatorData = nullptr;
        sExternalUIConfiguration = nullptr;
        m_effects.reset();
        m_testAircraft.reset();
        m_network.reset();
        m_login.reset();
        m_connect.reset();
        m_tcas.reset();
        m_main.reset();
        m_player.reset();
        m_server.Stop();
        VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_UNKNOWN);
        ZarnApiFixture::TearDown();
    }

    // The own aircraft climbs out of the demo field eastwards at 250 kt, 3000 ft: airborne and
    // fast enough for its TCAS to give advisories.
    void flyOwnAircraft()
    {
        standin::SimSetNumber("sim/flightmodel/failures/onground_any", 0);
        standin::SimSetNumber("sim/flightmodel/position/elevation", 3000 * 0.3048);
        standin::SimSetNumber("sim/flightmodel2/position/pressure_altitude", 3000);
        standin::SimSetNumber("sim/flightmodel/position/groundspeed", 250 * 0.514444);
        standin::SimSetNumber("sim/flightmodel/position/psi", 80);
        standin::SimSetNumber("sim/cockpit2/radios/actuators/com1_frequency_hz_833", 118700);
        m_flightStart = std::chrono::steady_clock::now();
    }

    // Runs the simulator's frames (moving the own aircraft) and the event loop until pred holds.
    bool runUntil(const std::function<bool()>& pred, int timeoutMs = 15000)
    {
        return waitUntil(
            [&] {
                const double hours =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - m_flightStart).count() / 3600.0;
                const double nm = 250 * hours;
                const double rad = 80 * M_PI / 180;
                standin::SimSetNumber("sim/flightmodel/position/latitude", 48.3538 + nm * std::cos(rad) / 60);
                standin::SimSetNumber("sim/flightmodel/position/longitude",
                                      11.7861 + nm * std::sin(rad) / (60 * std::cos(48.3538 * M_PI / 180)));
                m_host->Frame();
                return pred();
            },
            timeoutMs);
    }

    QStringList column(QAbstractItemModel* model, int role) const
    {
        QStringList values;
        for (int row = 0; row < model->rowCount(); ++row)
            values << model->data(model->index(row, 0), role).toString();
        return values;
    }

    QString log() const
    {
        return column(m_main->activeFrequencyMessagesListModel(), Qt::UserRole + 1).join('\n');
    }

    TCASTrafficModel::TrafficType trafficType(const QString& callsign) const
    {
        const TCASTrafficModel* target = m_tcas->target(callsign);
        return target ? target->trafficType() : TCASTrafficModel::TrafficType(0);
    }

    TestNetworkServer m_server;
    std::unique_ptr<DemoWorldPlayer> m_player;
    std::unique_ptr<xpltest::PluginHost> m_host;
    std::chrono::steady_clock::time_point m_flightStart;
    std::shared_ptr<ExternalInterfaceNetworkClient> m_client;
    std::unique_ptr<SimulatorData> m_mirror;
    std::unique_ptr<MainViewModel> m_main;
    std::unique_ptr<TCASViewModel> m_tcas;
    std::unique_ptr<ConnectViewModel> m_connect;
    std::unique_ptr<LoginViewModel> m_login;
    std::unique_ptr<NetworkConnectViewModel> m_network;
    std::unique_ptr<AddKivTestAircraftViewModel> m_testAircraft;
    std::unique_ptr<ViewModelLinkEffects> m_effects;
};

TEST_F(DemoSessionTest, DemoAccountDemoServerTrafficAtcAtisAndPrivateMessage)
{
    QSignalSpy kivLoaded(m_network.get(), &NetworkConnectViewModel::kivLoaded);

    // Connected to the plugin, the demo account logs in.
    m_connect->connectToVembrel("127.0.0.1");
    ASSERT_TRUE(runUntil([&] { return m_connect->state() == ConnectViewModel::ESTABLISHED; }));
    ASSERT_TRUE(runUntil([&] { return m_login->state() == LoginViewModel::AUTHORIZED; }))
        << m_login->loginErrorMessage().toStdString();
    ASSERT_TRUE(runUntil([&] { return !kivLoaded.isEmpty(); }));

    // The network connect popup lists the demo server; the pilot picks it.
    m_network->loadServerList();
    ServerListModel* servers = m_network->serverListModel();
    ASSERT_TRUE(runUntil([&] { return servers->rowCount() > 0; }));
    const int demo = int(column(servers, ServerListModel::NameRole).indexOf("DEMO"));
    ASSERT_GE(demo, 0) << column(servers, ServerListModel::NameRole).join(", ").toStdString();
    m_network->setServerIP(servers->getIpByIndex(demo));
    m_network->setServerPort(m_server.Port());
    m_network->setCallsign("tvl101");
    m_network->selectKivAircraft("A320");
    ASSERT_TRUE(m_network->networkConnect()) << log().toStdString();
    ASSERT_TRUE(runUntil([&] {
        return m_mirror->networkStatus() == SimulatorData::CONNECTED && m_mirror->networkCallsign() == "TVL101";
    }));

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
