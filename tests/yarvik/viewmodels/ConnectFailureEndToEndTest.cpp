// A network connect that fails, end to end through the view models: nothing listens at the
// server's port, so the plugin's connect is refused. The pilot reads why in the frequency log,
// once, and the link client announces the failed outcome for the popup.

#include <QSignalSpy>

#include "EndToEndFixture.h"

YARVIK_TEST_APP_ENVIRONMENT;

namespace
{
class ConnectFailureEndToEndTest : public EndToEndFixture
{
};

TEST_F(ConnectFailureEndToEndTest, TheFrequencyLogShowsTheReasonOnce)
{
    QSignalSpy kivLoaded(m_network.get(), &NetworkConnectViewModel::kivLoaded);
    QSignalSpy outcome(m_client.get(), &ExternalInterfaceNetworkClient::networkConnectOutcome);
    m_connect->connectToVembrel("127.0.0.1");
    ASSERT_TRUE(runUntil([&] { return m_login->state() == LoginViewModel::AUTHORIZED; }))
        << m_login->loginErrorMessage().toStdString();
    ASSERT_TRUE(runUntil([&] { return !kivLoaded.isEmpty(); }));
    m_network->loadServerList();
    ASSERT_TRUE(runUntil([&] { return m_network->serverListModel()->rowCount() > 1; }));

    const quint16 closedPort = m_server.Port();
    m_server.Stop();
    m_network->setServerIP(m_network->serverListModel()->getIpByIndex(0));
    m_network->setServerPort(closedPort);
    m_network->setCallsign("dlh4ab");
    m_network->selectKivAircraft("A320");
    m_network->networkConnect();

    const QString reason = QStringLiteral("Failed to connect to the network: Connection refused");
    ASSERT_TRUE(runUntil([&] { return !frequencyLog().filter(reason).isEmpty(); }))
        << frequencyLog().join('\n').toStdString();
    ASSERT_TRUE(runUntil([&] { return !outcome.isEmpty(); }));
    EXPECT_FALSE(outcome.first().first().toBool());
    EXPECT_EQ(m_mirror->networkStatus(), yarvik::SimulatorData::DISCONNECTED);
    runUntil([] { return false; }, 300);  // frames and events after the failure add no second line
    EXPECT_EQ(frequencyLog().filter(reason).size(), 1);
    EXPECT_EQ(outcome.size(), 1);
    EXPECT_FALSE(m_network->connecting());
    EXPECT_EQ(m_network->connectError(), reason) << "the popup shows the same reason";
}

// A session that breaks after its login (the server closes the connection, the network drops it)
// is told once, with the reason; the session's own endings keep their own single line.
TEST_F(ConnectFailureEndToEndTest, ABrokenSessionIsToldOnce)
{
    QSignalSpy loggedIn(m_network.get(), &NetworkConnectViewModel::networkLoggedIn);
    ASSERT_TRUE(connectToNetwork("DLH4AB"));
    ASSERT_TRUE(runUntil([&] { return !loggedIn.isEmpty(); }));
    EXPECT_FALSE(m_network->connecting());
    EXPECT_EQ(m_network->connectError(), "");

    // The server closes with the client's lines unread: the system's reason is a reset then, else
    // the end of the stream.
    m_server.CloseConnection(0);
    const QString prefix = QStringLiteral("Disconnected from the network: ");
    ASSERT_TRUE(runUntil([&] { return !frequencyLog().filter(prefix).isEmpty(); }))
        << frequencyLog().join('\n').toStdString();
    ASSERT_TRUE(runUntil([&] { return m_mirror->networkStatus() == yarvik::SimulatorData::DISCONNECTED; }));
    runUntil([] { return false; }, 300);  // frames and events after the break add no second line
    const QStringList told = frequencyLog().filter(prefix);
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_TRUE(told.first().endsWith(prefix + "Connection reset by peer") ||
                told.first().endsWith(prefix + "The server closed the connection"))
        << told.first().toStdString();
    EXPECT_EQ(m_network->connectError(), "") << "a later break is not a failed connect";
}
}
