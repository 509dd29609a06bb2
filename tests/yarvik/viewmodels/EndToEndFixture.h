#pragma once
// The program's view models wired as start-up wires them, against the test web API, the plugin
// loaded in the stand-in simulator host and the test network server, all on loopback. Tests run
// the simulator's frames and the event loop with runUntil. Subclasses choose the web API's data
// (webApiFixture, webApiArguments), the account (m_vid, m_password), and through the hooks below
// the network server's data, the plugin host and the simulator's state.

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

#include "PluginHost.h"
#include "TestNetworkServer.h"
#include "common/ASIOCore.h"
#include "web/ZarnApiFixture.h"
#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/viewmodels/AddKivTestAircraftViewModel.h"
#include "yarvik/viewmodels/AudioSettingsViewModel.h"
#include "yarvik/viewmodels/ClockViewModel.h"
#include "yarvik/viewmodels/ConnectViewModel.h"
#include "yarvik/viewmodels/LoginViewModel.h"
#include "yarvik/viewmodels/MainViewModel.h"
#include "yarvik/viewmodels/MessagesViewModel.h"
#include "yarvik/viewmodels/RadiosViewModel.h"
#include "yarvik/viewmodels/NetworkConnectViewModel.h"
#include "yarvik/viewmodels/TCASViewModel.h"
#include "yarvik/viewmodels/ViewModelLinkEffects.h"

class EndToEndFixture : public ZarnApiFixture
{
protected:
    static void SetUpTestSuite() { ASIOCore_Initialize(); }
    static void TearDownTestSuite() { ASIOCore_Shutdown(); }

    // The frequency log's lines as the pilot reads them.
    QStringList frequencyLog() const
    {
        QStringList rows;
        ActiveFrequencyMessagesListModel* model = m_messages->activeFrequencyMessagesListModel();
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->data(model->index(row, 0), Qt::UserRole + 1).toString();
        return rows;
    }

    // Subclasses give the test network server its data here, before it starts.
    virtual void prepareServer() {}
    // After the server started, before the plugin is loaded (e.g. a world played on the server).
    virtual void serverStarted() {}
    virtual xpltest::PluginHostOptions hostOptions() const { return {}; }
    // The plugin is loaded, not yet enabled: its simulator folder can be filled.
    virtual void prepareHost() {}
    // The plugin is enabled: the simulator's state before the program starts (COM1 on 122.800).
    virtual void startSimulator()
    {
        standin::SimSetNumber("sim/cockpit2/radios/actuators/com1_frequency_hz_833", 122800);
    }
    // Called before every simulator frame that runUntil runs.
    virtual void advanceSimulator() {}

    void SetUp() override
    {
        ZarnApiFixture::SetUp();
        prepareServer();
        m_server.Start();
        serverStarted();
        m_host = std::make_unique<xpltest::PluginHost>(VEMBREL_XPL_400_PATH, hostOptions());
        ASSERT_GE(m_host->id, 0) << m_host->loadError;
        prepareHost();
        ASSERT_TRUE(m_host->Enable());
        startSimulator();

        // Start-up, as the program does it.
        start();
        qInfo("test: web client made");
        config->setNetworkUserId(m_vid);
        config->setNetworkPassword(m_password);
        m_client = std::make_shared<ExternalInterfaceNetworkClient>();
        m_client->setConfiguration(config.get());
        m_client->setPort(m_host->uiPort);
        m_mirror = std::make_unique<yarvik::SimulatorData>();
        m_client->setSimulatorData(m_mirror.get());
        m_main = std::make_unique<MainViewModel>(api.get(), m_client.get(), config.get());
        m_messages = std::make_unique<MessagesViewModel>(m_client.get(), m_mirror.get());
        m_radios = std::make_unique<RadiosViewModel>(m_client.get(), m_mirror.get(), config.get());
        m_audio = std::make_unique<AudioSettingsViewModel>(m_client.get());
        m_clock = std::make_unique<ClockViewModel>();
        m_tcas = std::make_unique<TCASViewModel>();
        m_connect = std::make_unique<ConnectViewModel>(m_client.get(), config.get());
        m_login =
            std::make_unique<LoginViewModel>(api.get(), config.get(), m_mirror.get(), m_main.get(), m_messages.get());
        QObject::connect(m_connect.get(), &ConnectViewModel::connectedToVembrel, m_login.get(),
                         &LoginViewModel::clientCredentialsAuthorize);
        m_network = std::make_unique<NetworkConnectViewModel>(api.get(), m_client.get(), config.get(), m_main.get(),
                                                              m_messages.get(), m_login.get());
        m_testAircraft = std::make_unique<AddKivTestAircraftViewModel>(m_client.get(), m_mirror.get());
        m_messages->setTestAircraft(m_testAircraft.get());
        m_effects = std::make_unique<ViewModelLinkEffects>(m_main.get(), m_messages.get(), m_radios.get(),
                                                           m_audio.get(), m_clock.get(), m_tcas.get());
        m_client->setEffects(m_effects.get());
        // The steps of the link and the login, timed in the captured log for a failure's report.
        QObject::connect(m_connect.get(), &ConnectViewModel::stateChanged, m_connect.get(),
                         [this] { qInfo() << "test: link state" << m_connect->state(); });
        QObject::connect(m_login.get(), &LoginViewModel::stateChanged, m_login.get(),
                         [this] { qInfo() << "test: login state" << m_login->state(); });
    }

    void TearDown() override
    {
        if (HasFailure())
            reportTimeline();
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
        m_effects.reset();
        m_testAircraft.reset();
        m_network.reset();
        m_login.reset();
        m_connect.reset();
        m_tcas.reset();
        m_clock.reset();
        m_audio.reset();
        m_radios.reset();
        m_messages.reset();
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
                if (m_host)
                {
                    advanceSimulator();
                    m_host->Frame();
                }
                return pred();
            },
            timeoutMs);
    }

    // The pilot connects to the plugin; the login follows by itself, and then the KIV list loads.
    // True once it has; a step that does not come is reported.
    bool connectAndLogIn()
    {
        QSignalSpy kivLoaded(m_network.get(), &NetworkConnectViewModel::kivLoaded);
        m_connect->connectToVembrel("127.0.0.1");
        if (!runUntil([&] { return m_connect->state() == ConnectViewModel::ESTABLISHED; }))
        {
            ADD_FAILURE() << "the link to the plugin did not come up";
            return false;
        }
        if (!runUntil([&] { return m_login->state() == LoginViewModel::AUTHORIZED; }))
        {
            ADD_FAILURE() << "login: " << m_login->loginErrorMessage().toStdString();
            return false;
        }
        if (!runUntil([&] { return !kivLoaded.isEmpty(); }))
        {
            ADD_FAILURE() << "the KIV list did not load";
            return false;
        }
        return true;
    }

    // Connects to the plugin, logs in, picks the web API's first server with the test network
    // server's port and starts a session as callsign with the A320 model; true once the session
    // is up on COM1 122.800.
    bool connectToNetwork(const QString& callsign)
    {
        if (!connectAndLogIn())
            return false;
        m_network->loadServerList();
        if (!runUntil([&] { return m_network->serverListModel()->rowCount() > 1; }))
            return false;
        m_network->setServerIP(m_network->serverListModel()->getIpByIndex(0));
        m_network->setServerPort(m_server.Port());
        m_network->setCallsign(callsign);
        m_network->selectKivAircraft("A320");
        if (!m_network->networkConnect())
        {
            ADD_FAILURE() << m_messages->activeFrequencyMessagesListModel()->htmlText().toStdString();
            return false;
        }
        return runUntil([&] {
            return m_mirror->networkStatus() == yarvik::SimulatorData::CONNECTED && m_mirror->radioCom1Freq() == 122800;
        });
    }

    QString m_vid = TestVid;
    QString m_password = TestPassword;
    TestNetworkServer m_server;
    std::unique_ptr<xpltest::PluginHost> m_host;
    std::shared_ptr<ExternalInterfaceNetworkClient> m_client;
    std::unique_ptr<yarvik::SimulatorData> m_mirror;
    std::unique_ptr<MainViewModel> m_main;
    std::unique_ptr<MessagesViewModel> m_messages;
    std::unique_ptr<RadiosViewModel> m_radios;
    std::unique_ptr<AudioSettingsViewModel> m_audio;
    std::unique_ptr<ClockViewModel> m_clock;
    std::unique_ptr<TCASViewModel> m_tcas;
    std::unique_ptr<ConnectViewModel> m_connect;
    std::unique_ptr<LoginViewModel> m_login;
    std::unique_ptr<NetworkConnectViewModel> m_network;
    std::unique_ptr<AddKivTestAircraftViewModel> m_testAircraft;
    std::unique_ptr<ViewModelLinkEffects> m_effects;
};
