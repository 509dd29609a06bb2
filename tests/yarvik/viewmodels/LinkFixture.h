#pragma once
// A fixture for view-model tests: the application object, the runtime's I/O thread, settings in a
// fresh folder, the mirror and the link client the view models are handed, and a plugin stand-in on
// loopback that the link client reaches through `establish()`.

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include "LinkSettingsFixture.h"
#include "PluginPeer.h"
#include "QtTestSupport.h"
#include "common/ASIOCore.h"
#include "yarvik/services/ExternalUIConfiguration.h"
#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/link/SimulatorData.h"

class LinkFixture : public LinkSettingsFixture
{
protected:
    void SetUp() override
    {
        LinkSettingsFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        m_mirror = std::make_unique<yarvik::SimulatorData>();
        m_client = std::make_shared<ExternalInterfaceNetworkClient>();
        m_client->setSimulatorData(m_mirror.get());
        m_client->setConfiguration(m_config.get());
        m_client->setPort(m_peer.Port());
    }

    void TearDown() override
    {
        m_client->disconnectFromHost();
        waitUntil([] { return false; }, 20);  // let queued effects of this test run
        m_client->setEffects(nullptr);
        m_client->releaseTcpClient();
        VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_UNKNOWN);
    }

    // Connects the link client to the plugin stand-in and waits until the link is established.
    void establish()
    {
        m_client->connectToHost("127.0.0.1");
        ASSERT_TRUE(m_peer.Accept());
        ASSERT_TRUE(waitUntil([&] { return m_client->state() == ExternalInterfaceNetworkClient::ESTABLISHED; }));
    }

    // Runs the event loop a little so queued work is done.
    static void settle(int ms = 30)
    {
        waitUntil([] { return false; }, ms);
    }

    PluginPeer m_peer;
    std::unique_ptr<yarvik::SimulatorData> m_mirror;
    std::shared_ptr<ExternalInterfaceNetworkClient> m_client;
};
