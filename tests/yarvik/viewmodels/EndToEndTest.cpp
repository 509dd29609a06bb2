// The user interface's view models end to end, without views: log in against the test web API,
// connect to the plugin loaded in the stand-in simulator host, pick a server of the web API's
// list and start a network session against the test network server, then see the session's
// status and callsign, a frequency message and a private chat arrive.

#include "EndToEndFixture.h"

YARVIK_TEST_APP_ENVIRONMENT;

namespace
{
class EndToEndTest : public EndToEndFixture
{
};

TEST_F(EndToEndTest, LogInConnectAndFlyOnTheNetwork)
{
    // The pilot connects to the plugin; the login road follows by itself.
    ASSERT_TRUE(connectAndLogIn());
    // The plugin names its push-to-talk key to a new interface, before any capture.
    EXPECT_TRUE(runUntil([&] { return m_audio->pttKeyName() == "Right Ctrl"; })) << m_audio->pttKeyName().toStdString();

    // The network connect popup: the server list, a server, a callsign and a model.
    m_network->loadServerList();
    ASSERT_TRUE(runUntil([&] { return m_network->serverListModel()->rowCount() == 2; }));
    EXPECT_EQ(m_network->serverListModel()
                  ->data(m_network->serverListModel()->index(0, 0), ServerListModel::NameRole)
                  .toString(),
              "EUROPE-C");
    m_network->setServerIP(m_network->serverListModel()->getIpByIndex(0));
    m_network->setServerPort(m_server.Port());
    m_network->setCallsign("dlh4ab");
    m_network->selectKivAircraft("A320");
    ASSERT_TRUE(m_network->networkConnect())
        << m_messages->activeFrequencyMessagesListModel()->htmlText().toStdString();

    ASSERT_TRUE(runUntil([&] {
        return m_mirror->networkStatus() == yarvik::SimulatorData::CONNECTED && m_mirror->networkCallsign() == "DLH4AB";
    }));
    EXPECT_EQ(m_server.Login(1).callsign, "DLH4AB");
    ASSERT_TRUE(runUntil([&] { return m_mirror->radioCom1Freq() == 122800; }));

    m_server.Send("#TMEDDF_TWR:@22800:DLH4AB, hello", 1);
    ASSERT_TRUE(runUntil([&] { return !frequencyLog().filter("DLH4AB, hello").isEmpty(); }));
    EXPECT_TRUE(frequencyLog().filter("DLH4AB, hello").first().startsWith("EDDF_TWR ("));

    m_server.Send("#TMEDDF_TWR:DLH4AB:private hello", 1);
    ASSERT_TRUE(runUntil([&] { return m_messages->selectedPrivateChatName() == "EDDF_TWR"; }));
    EXPECT_TRUE(m_messages->selectedPrivateChatText().contains("private hello"));

    m_network->networkDisconnect();
    ASSERT_TRUE(runUntil([&] { return m_mirror->networkStatus() == yarvik::SimulatorData::DISCONNECTED; }));
}
}
