// The user interface's view models end to end, without views: log in against the test web API,
// connect to the plugin loaded in the stand-in simulator host, pick a server of the web API's
// list and start a network session against the test network server, then see the session's
// status and callsign, a frequency message and a private chat arrive.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

#include "PluginHost.h"
#include "TestNetworkServer.h"
#include "common/ASIOCore.h"
#include "web/ZarnApiFixture.h"
#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/viewmodels/AddKivTestAircraftViewModel.h"
#include "yarvik/viewmodels/ConnectViewModel.h"
#include "yarvik/viewmodels/LoginViewModel.h"
#include "yarvik/viewmodels/MainViewModel.h"
#include "yarvik/viewmodels/NetworkConnectViewModel.h"
#include "yarvik/viewmodels/ViewModelLinkEffects.h"

YARVIK_TEST_APP_ENVIRONMENT;

namespace
{
class EndToEndTest : public ZarnApiFixture
{
protected:
    static void SetUpTestSuite() { ASIOCore_Initialize(); }
    static void TearDownTestSuite() { ASIOCore_Shutdown(); }

    void SetUp() override
    {
        ZarnApiFixture::SetUp();
        m_server.Start();
        m_host = std::make_unique<xpltest::PluginHost>(VEMBREL_XPL_400_PATH);
        ASSERT_GE(m_host->id, 0) << m_host->loadError;
        ASSERT_TRUE(m_host->Enable());
        standin::SimSetNumber("sim/cockpit2/radios/actuators/com1_frequency_hz_833", 122800);

        // Start-up, as the program does it.
        start();
        config->setNetworkUserId(TestVid);
        config->setNetworkPassword(TestPassword);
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
        m_connect = std::make_unique<ConnectViewModel>();
        m_login = std::make_unique<LoginViewModel>(api.get());
        sLoginViewModel = m_login.get();
        QObject::connect(m_connect.get(), &ConnectViewModel::connectedToVembrel, m_login.get(),
                         &LoginViewModel::clientCredentialsAuthorize);
        m_network = std::make_unique<NetworkConnectViewModel>(api.get());
        m_testAircraft = std::make_unique<AddKivTestAircraftViewModel>();
        sAddKivTestAircraftViewModel = m_testAircraft.get();
        m_effects = std::make_unique<ViewModelLinkEffects>(m_main.get(), nullptr);
        m_client->setEffects(m_effects.get());
    }

    void TearDown() override
    {
        m_client->disconnectFromHost();
        runUntil([] { return false; }, 50);
        m_host.reset();
        m_client->setEffects(nullptr);
        m_client->releaseTcpClient();
        sExternalInterfaceNetworkClient.reset();
        sAddKivTestAircraftViewModel = nullptr;
        sLoginViewModel = nullptr;
        sMainViewModel = nullptr;
        sSimulatorData = nullptr;
        sExternalUIConfiguration = nullptr;
        m_effects.reset();
        m_testAircraft.reset();
        m_network.reset();
        m_login.reset();
        m_connect.reset();
        m_main.reset();
        m_server.Stop();
        VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_UNKNOWN);
        ZarnApiFixture::TearDown();
    }

    // Runs the simulator's frames and the program's event loop until pred holds.
    bool runUntil(const std::function<bool()>& pred, int timeoutMs = 15000)
    {
        return waitUntil(
            [&] {
                m_host->Frame();
                return pred();
            },
            timeoutMs);
    }

    QStringList log() const
    {
        QStringList rows;
        ActiveFrequencyMessagesListModel* model = m_main->activeFrequencyMessagesListModel();
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->data(model->index(row, 0), Qt::UserRole + 1).toString();
        return rows;
    }

    TestNetworkServer m_server;
    std::unique_ptr<xpltest::PluginHost> m_host;
    std::shared_ptr<ExternalInterfaceNetworkClient> m_client;
    std::unique_ptr<SimulatorData> m_mirror;
    std::unique_ptr<MainViewModel> m_main;
    std::unique_ptr<ConnectViewModel> m_connect;
    std::unique_ptr<LoginViewModel> m_login;
    std::unique_ptr<NetworkConnectViewModel> m_network;
    std::unique_ptr<AddKivTestAircraftViewModel> m_testAircraft;
    std::unique_ptr<ViewModelLinkEffects> m_effects;
};

TEST_F(EndToEndTest, LogInConnectAndFlyOnTheNetwork)
{
    QSignalSpy kivLoaded(m_network.get(), &NetworkConnectViewModel::kivLoaded);

    // The pilot connects to the plugin; the login road follows by itself.
    m_connect->connectToVembrel("127.0.0.1");
    ASSERT_TRUE(runUntil([&] { return m_connect->state() == ConnectViewModel::ESTABLISHED; }));
    ASSERT_TRUE(runUntil([&] { return m_login->state() == LoginViewModel::AUTHORIZED; }))
        << m_login->loginErrorMessage().toStdString();
    ASSERT_TRUE(runUntil([&] { return !kivLoaded.isEmpty(); }));

    // The network connect popup: the server list, a server, a callsign and a model.
    m_network->loadServerList();
    ASSERT_TRUE(runUntil([&] { return m_network->serverListModel()->rowCount() == 2; }));
    EXPECT_EQ(m_network->serverListModel()->data(m_network->serverListModel()->index(0, 0),
                                                 ServerListModel::NameRole).toString(), "EUROPE-C");
    m_network->setServerIP(m_network->serverListModel()->getIpByIndex(0));
    m_network->setServerPort(m_server.Port());
    m_network->setCallsign("dlh4ab");
    m_network->selectKivAircraft("A320");
    ASSERT_TRUE(m_network->networkConnect()) << m_main->activeFrequencyMessagesListModel()->htmlText().toStdString();

    ASSERT_TRUE(runUntil([&] {
        return m_mirror->networkStatus() == SimulatorData::CONNECTED && m_mirror->networkCallsign() == "DLH4AB";
    }));
    EXPECT_EQ(m_server.Login(1).callsign, "DLH4AB");
    ASSERT_TRUE(runUntil([&] { return m_mirror->radioCom1Freq() == 122800; }));

    m_server.Send("#TMEDDF_TWR:@22800:DLH4AB, hello", 1);
    ASSERT_TRUE(runUntil([&] { return !log().filter("DLH4AB, hello").isEmpty(); }));
    EXPECT_TRUE(log().filter("DLH4AB, hello").first().startsWith("EDDF_TWR ("));

    m_server.Send("#TMEDDF_TWR:DLH4AB:private hello", 1);
    ASSERT_TRUE(runUntil([&] { return m_main->selectedPrivateChatName() == "EDDF_TWR"; }));
    EXPECT_TRUE(m_main->selectedPrivateChatText().contains("private hello"));

    m_network->networkDisconnect();
    ASSERT_TRUE(runUntil([&] { return m_mirror->networkStatus() == SimulatorData::DISCONNECTED; }));
}
}
