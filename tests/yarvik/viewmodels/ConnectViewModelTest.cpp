// The connect view model against the plugin stand-in: the address checks and their texts, the
// lookup beside the GUI thread, the states it mirrors, one connectedToVembrel per establishment,
// the settings it keeps, and disconnecting.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "LinkFixture.h"
#include "protocol/UILinkDefaults.h"
#include "yarvik/viewmodels/ConnectViewModel.h"

YARVIK_TEST_APP_ENVIRONMENT;

namespace
{
using State = ConnectViewModel::State;

class ConnectViewModelTest : public LinkFixture
{
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        m_connect = std::make_unique<ConnectViewModel>(m_client.get(), m_config.get());
    }
    void TearDown() override
    {
        m_connect.reset();
        LinkFixture::TearDown();
    }

    std::unique_ptr<ConnectViewModel> m_connect;
};

TEST_F(ConnectViewModelTest, AddressesWithoutAnIPv4AddressStayInInputWithTheirText)
{
    struct
    {
        const char* address;
        const char* text;
    } cases[] = {
        {"", "Invalid Vembrel IP or host name"},
        {"no such host", "Invalid Vembrel IP or host name"},
        {"::1", "No IPv4 address found for Vembrel"},
    };
    for (const auto& c : cases)
    {
        m_connect->connectToVembrel(c.address);
        ASSERT_TRUE(waitUntil([&] { return !m_connect->lookupPending(); })) << c.address;
        EXPECT_EQ(m_connect->state(), ConnectViewModel::INPUT) << c.address;
        EXPECT_EQ(m_connect->connectErrorMessage().toStdString(), c.text) << c.address;
    }
    EXPECT_EQ(m_client->state(), ExternalInterfaceNetworkClient::IDLE);
    EXPECT_TRUE(m_config->address().isEmpty() || m_config->address() != "::1");
}

TEST_F(ConnectViewModelTest, HostNameIsLookedUpAsideAndTheLinkIsEstablishedOnce)
{
    QSignalSpy established(m_connect.get(), &ConnectViewModel::connectedToVembrel);
    QList<int> states;
    QObject::connect(m_connect.get(), &ConnectViewModel::stateChanged, [&] { states.append(int(m_connect->state())); });

    m_connect->connectToVembrel("localhost");
    // The lookup has not blocked the call: the view shows connecting meanwhile, and a second call
    // is ignored.
    EXPECT_EQ(m_connect->state(), ConnectViewModel::CONNECTING);
    m_connect->connectToVembrel("127.0.0.2");
    ASSERT_TRUE(waitUntil([&] { return !m_connect->lookupPending(); }));
    ASSERT_TRUE(m_peer.plugin.WaitForClient());
    ASSERT_TRUE(waitUntil([&] { return m_connect->state() == ConnectViewModel::AUTHENTICATING; }));
    ASSERT_TRUE(m_peer.Accept());
    ASSERT_TRUE(waitUntil([&] { return m_connect->state() == ConnectViewModel::ESTABLISHED; }));
    EXPECT_EQ(established.count(), 1);
    EXPECT_EQ(states.first(), int(ConnectViewModel::CONNECTING));
    EXPECT_EQ(states.last(), int(ConnectViewModel::ESTABLISHED));

    // A repeated report of the same state announces nothing new.
    emit m_client->stateChanged();
    settle();
    EXPECT_EQ(established.count(), 1);

    // The address as typed and the key are kept.
    EXPECT_EQ(m_config->address(), "localhost");
    EXPECT_EQ(m_config->authorizationKey().toStdString(), std::string(UILinkDefaults::AuthenticationKey));

    // Connecting again while established does nothing, not even clearing the text.
    m_connect->setConnectErrorMessage("kept");
    m_connect->connectToVembrel("127.0.0.1");
    EXPECT_EQ(m_connect->connectErrorMessage(), "kept");
    EXPECT_EQ(m_connect->state(), ConnectViewModel::ESTABLISHED);

    m_connect->disconnectFromVembrel();
    EXPECT_EQ(m_connect->state(), ConnectViewModel::INPUT);
    EXPECT_EQ(m_client->state(), ExternalInterfaceNetworkClient::IDLE);
    ASSERT_TRUE(waitUntil([&] { return m_peer.plugin.PeerClosed(); }));
}

TEST_F(ConnectViewModelTest, ConnectFailureShowsTheLinkText)
{
    m_client->setPort(1);  // nothing listens there
    m_connect->connectToVembrel("127.0.0.1");
    ASSERT_TRUE(waitUntil([&] { return !m_connect->connectErrorMessage().isEmpty(); }));
    EXPECT_TRUE(m_connect->connectErrorMessage().startsWith("Failed to connect: "))
        << m_connect->connectErrorMessage().toStdString();
    EXPECT_EQ(m_connect->state(), ConnectViewModel::INPUT);

    // The pilot may try again; the text is cleared by the new attempt.
    m_client->setPort(m_peer.Port());
    m_connect->connectToVembrel("127.0.0.1");
    EXPECT_TRUE(m_connect->connectErrorMessage().isEmpty());
    ASSERT_TRUE(m_peer.Accept());
    ASSERT_TRUE(waitUntil([&] { return m_connect->state() == ConnectViewModel::ESTABLISHED; }));
}

TEST_F(ConnectViewModelTest, ThePluginsLoopbackOnlyNoticeStaysOnTheConnectScreen)
{
    m_connect->connectToVembrel("127.0.0.1");
    ASSERT_TRUE(m_peer.Accept());
    ASSERT_TRUE(waitUntil([&] { return m_connect->state() == ConnectViewModel::ESTABLISHED; }));
    const std::string notice = "Vembrel listens for this computer only: set UILinkKey";
    const std::string linkSender(UILinkDefaults::LinkNoticeSender);
    // An error message from anyone else is no notice about the link.
    m_peer.plugin.Send(Payload(VembrelUIProtocol::SV_ERROR_MESSAGE).str("Radio check failed").str("EDDF_TWR"));
    m_peer.plugin.Send(Payload(VembrelUIProtocol::SV_ERROR_MESSAGE).str(notice).str(linkSender));
    ASSERT_TRUE(waitUntil([&] { return !m_connect->connectErrorMessage().isEmpty(); }));
    EXPECT_EQ(m_connect->connectErrorMessage().toStdString(), notice);

    // Shown when the connect screen comes back, until the next attempt.
    m_connect->disconnectFromVembrel();
    EXPECT_EQ(m_connect->connectErrorMessage().toStdString(), notice);
    m_connect->connectToVembrel("127.0.0.1");
    EXPECT_TRUE(m_connect->connectErrorMessage().isEmpty());
}

TEST_F(ConnectViewModelTest, RefusedPluginFallsBackToInput)
{
    m_connect->connectToVembrel("127.0.0.1");
    ASSERT_TRUE(m_peer.Accept("1.13.0.31"));
    ASSERT_TRUE(waitUntil([&] { return m_connect->state() == ConnectViewModel::INPUT; }));
}

TEST_F(ConnectViewModelTest, DisconnectInInputSendsNothingAndCancelsAPendingLookup)
{
    m_connect->disconnectFromVembrel();
    EXPECT_EQ(m_connect->state(), ConnectViewModel::INPUT);

    m_connect->connectToVembrel("localhost");
    ASSERT_TRUE(m_connect->lookupPending());
    m_connect->disconnectFromVembrel();
    EXPECT_FALSE(m_connect->lookupPending());
    EXPECT_EQ(m_connect->state(), ConnectViewModel::INPUT);
    EXPECT_FALSE(m_peer.plugin.WaitForClient(300));  // the lookup's late answer connects nothing
    EXPECT_EQ(m_client->state(), ExternalInterfaceNetworkClient::IDLE);
}
}
