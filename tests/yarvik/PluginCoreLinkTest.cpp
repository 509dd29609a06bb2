// The user interface's link client against the real plugin core in the same process: the key and
// the version gate, the snapshot and the core's later data in the mirror, the user interface's
// commands in the core's pending requests, and the network session driven through the link.

#include <gtest/gtest.h>

#include <QMutex>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

#include "PluginCoreHost.h"
#include "QtTestSupport.h"
#include "RecordingEffects.h"
#include "common/ASIOCore.h"
#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/services/ExternalUIConfiguration.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/link/PingThread.h"

YARVIK_TEST_APP_ENVIRONMENT;

namespace
{
using Client = ExternalInterfaceNetworkClient;
constexpr int kXPlane = 6;

// Counts the log lines the client writes when a pong arrives.
QMutex pongMutex;
int pongCount = 0;
QtMessageHandler previousHandler = nullptr;
void countPongs(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("Pong received at")))
    {
        QMutexLocker lock(&pongMutex);
        ++pongCount;
    }
    if (previousHandler)
        previousHandler(type, context, text);
}
int pongs()
{
    QMutexLocker lock(&pongMutex);
    return pongCount;
}

class PluginCoreLinkTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureApp(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
        m_core.Start();  // also starts the runtime's I/O thread
        // The simulator host announces the simulator at start; the link's simulator type is
        // process-wide, and this process holds both ends.
        m_core.ReportSimulatorType(kXPlane);
        m_config = std::make_unique<ExternalUIConfiguration>();
        m_config->loadConfiguration();
        m_client = std::make_shared<Client>();
        m_client->setEffects(&m_effects);
        m_client->setSimulatorData(&m_mirror);
        m_client->setConfiguration(m_config.get());
        m_client->setPort(m_core.UiLinkPort());
        m_client->setAuthorizationKey(QString::fromStdString(m_core.Key()));
    }

    void TearDown() override
    {
        m_client->disconnectFromHost();
        waitUntil([] { return false; }, 20);  // let queued effects of this test run
        m_core.Stop();
        m_client->releaseTcpClient();
        EXPECT_EQ(m_effects.offGuiThread, 0);
        VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_UNKNOWN);
    }

    bool establish()
    {
        m_client->connectToHost("127.0.0.1");
        return waitUntil([&] { return m_client->state() == Client::ESTABLISHED; });
    }

    QTemporaryDir m_settingsDir;
    PluginCoreHost m_core;
    RecordingEffects m_effects;
    yarvik::SimulatorData m_mirror;
    std::unique_ptr<ExternalUIConfiguration> m_config;
    std::shared_ptr<Client> m_client;
};
}

TEST_F(PluginCoreLinkTest, WrongKeyIsRefusedAndTheRightKeyPassesTheVersionGate)
{
    m_client->setAuthorizationKey("nope");
    m_client->connectToHost("127.0.0.1");
    ASSERT_TRUE(waitUntil([&] { return m_effects.calls.contains("showAlert(Invalid authorisation key.)"); }));
    ASSERT_TRUE(waitUntil([&] { return m_client->state() == Client::IDLE; }));
    EXPECT_EQ(m_effects.calls.filter("showAlert").size(), 1);

    // The refusal reset the process-wide simulator type on the user interface's side.
    m_core.ReportSimulatorType(kXPlane);
    m_effects.calls.clear();
    m_client->setAuthorizationKey(QString::fromStdString(m_core.Key()));
    ASSERT_TRUE(establish());
    EXPECT_EQ(VembrelUIProtocol::simulatorType(), unsigned(kXPlane));
    waitUntil([] { return false; }, 50);
    EXPECT_TRUE(m_effects.calls.filter("showAlert").isEmpty()) << m_effects.calls.join("\n").toStdString();
    EXPECT_EQ(m_client->state(), Client::ESTABLISHED);
}

TEST_F(PluginCoreLinkTest, SnapshotAndLaterDataReachTheMirror)
{
    m_core.SetRadios(118705, 121500);
    m_core.SetTransponder(4521, 1);
    m_core.SetPosition(48.3538, 11.7861, 1487.0, 262.5, true, 1470.0);
    // The core's UI data thread keeps what it last broadcast; let it see these values first, so
    // that the changes below differ from what it kept (see the disabled test at the end).
    ASSERT_TRUE(m_core.WaitForBroadcast("DATUM DATUM_XPDR_MODE 1"));
    ASSERT_TRUE(establish());

    // The core's periodic position broadcast can reach a new client before its snapshot does, and
    // the snapshot arrives one datum at a time: wait for both, up to the snapshot's last radio.
    ASSERT_TRUE(waitUntil([&] {
        return m_mirror.altitude() == 1487 && m_mirror.xpdrMode() == yarvik::SimulatorData::ALTICODER &&
               m_mirror.radioCom1Freq() == 118705 && m_mirror.radioCom2Freq() == 121500;
    }));
    EXPECT_EQ(m_mirror.radioCom1Freq(), 118705);
    EXPECT_EQ(m_mirror.radioCom2Freq(), 121500);
    EXPECT_TRUE(m_mirror.onGround());
    EXPECT_EQ(m_mirror.xpdrCodeA(), 4521);
    EXPECT_EQ(m_mirror.xpdrMode(), yarvik::SimulatorData::ALTICODER);
    EXPECT_NEAR(m_mirror.latitude(), 48.3538, 1e-6);
    EXPECT_NEAR(m_mirror.longitude(), 11.7861, 1e-6);
    EXPECT_NEAR(m_mirror.heading(), 262.5, 1e-6);
    EXPECT_EQ(m_mirror.pressureAltitude(), 1470);
    EXPECT_EQ(m_mirror.networkStatus(), yarvik::SimulatorData::DISCONNECTED);

    // Changes the simulator makes later come through the core's UI data thread.
    m_core.SetTransponder(7000, 0);
    m_core.SetPosition(48.4, 11.8, 3200.0, 90.0, false, 3150.0);
    ASSERT_TRUE(waitUntil([&] { return m_mirror.xpdrCodeA() == 7000 && !m_mirror.onGround(); }));
    EXPECT_TRUE(waitUntil([&] { return m_mirror.xpdrMode() == yarvik::SimulatorData::STANDBY; }));
    ASSERT_TRUE(waitUntil([&] { return m_mirror.altitude() == 3200; }));
    EXPECT_NEAR(m_mirror.latitude(), 48.4, 1e-6);
    EXPECT_EQ(m_mirror.pressureAltitude(), 3150);
}

TEST_F(PluginCoreLinkTest, CommandsReachTheCoresPendingRequests)
{
    ASSERT_TRUE(establish());
    // Nothing pending before the user interface asks.
    EXPECT_EQ(m_core.TakeRequestedCom1(), -1);

    m_client->Send_CL_RADIO_TUNE_FREQ(1, 124350);
    m_client->Send_CL_RADIO_TUNE_FREQ(2, 131725);
    m_client->Send_DATUM_XPDR_CODE_A(6123);
    int com1 = -1, com2 = -1, squawk = -1;
    ASSERT_TRUE(waitUntil([&] {
        if (com1 < 0)
            com1 = m_core.TakeRequestedCom1();
        if (com2 < 0)
            com2 = m_core.TakeRequestedCom2();
        if (squawk < 0)
            squawk = m_core.TakeRequestedSquawk();
        return com1 >= 0 && com2 >= 0 && squawk >= 0;
    }));
    EXPECT_EQ(com1, 124350);
    EXPECT_EQ(com2, 131725);
    EXPECT_EQ(squawk, 6123);

    // Standby in the core, so the toggle asks for "on" (2) and the mirror follows at once.
    m_client->Send_CL_TRANSPONDER_TOGGLE();
    int mode = -1;
    ASSERT_TRUE(waitUntil([&] { return (mode = m_core.TakeRequestedTransponderMode()) >= 0; }));
    EXPECT_EQ(mode, 2);
    EXPECT_TRUE(waitUntil([&] { return m_mirror.xpdrMode() == yarvik::SimulatorData::ALTICODER; }));
}

TEST_F(PluginCoreLinkTest, NetworkConnectsThroughTheLinkAndPingsOnlyWhileConnected)
{
    previousHandler = qInstallMessageHandler(countPongs);
    auto restore = qScopeGuard([] { qInstallMessageHandler(previousHandler); });
    ASSERT_TRUE(establish());
    PingThread ping(m_client.get(), &m_mirror, 20);
    ping.start();
    auto stop = qScopeGuard([&] {
        ping.stop();
        ping.wait();
    });

    // Not connected to the network: the ticks send no ping, so no pong comes back.
    ASSERT_TRUE(waitUntil([&] { return ping.ticks() >= 5; }));
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(pongs(), 0);

    m_client->Send_DATUM_ZARN_CREDENTIALS("ABC123", "123456", "secret", "Test Pilot", "B738", false, false, false,
                                          "127.0.0.1", m_core.NetworkServerPort());
    m_client->Send_CL_NETWORK_CONTROL(true);
    ASSERT_TRUE(m_core.WaitForNetworkLogin());
    ASSERT_TRUE(waitUntil([&] { return m_mirror.networkStatus() == yarvik::SimulatorData::CONNECTED; }));
    EXPECT_TRUE(waitUntil([&] { return m_mirror.networkCallsign() == "ABC123"; }));
    EXPECT_TRUE(m_effects.calls.contains("setConnected()"));
    EXPECT_TRUE(waitUntil([] { return pongs() >= 2; }));

    m_client->Send_CL_NETWORK_CONTROL(false);
    ASSERT_TRUE(waitUntil([&] { return m_mirror.networkStatus() == yarvik::SimulatorData::DISCONNECTED; }));
    // No ping goes out from here on; the pong of one sent before may still be on its way, which on a
    // loaded machine takes longer than any fixed wait: ten ticks of the ping thread give it time to
    // arrive, and ten more ticks, each of which would have pinged, must bring nothing.
    const int disconnectedAt = ping.ticks();
    ASSERT_TRUE(waitUntil([&] { return ping.ticks() >= disconnectedAt + 10; }));
    const int afterDisconnect = pongs();
    ASSERT_TRUE(waitUntil([&] { return ping.ticks() >= disconnectedAt + 20; }));
    waitUntil([] { return false; }, 20);  // the last ticks' queued work runs
    EXPECT_EQ(pongs(), afterDisconnect);
}

// Nothing listens at the chosen address: the pilot reads why in the frequency window, once, and
// the connect's outcome is announced as it really was.
TEST_F(PluginCoreLinkTest, AFailedNetworkConnectIsShownOnceWithItsReason)
{
    ASSERT_TRUE(establish());
    QList<bool> outcomes;
    QObject::connect(m_client.get(), &Client::networkConnectOutcome,
                     [&](bool connected) { outcomes.append(connected); });
    quint16 closedPort = 0;
    {
        QTcpServer listener;
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
        closedPort = listener.serverPort();
    }
    m_client->Send_DATUM_ZARN_CREDENTIALS("ABC123", "123456", "secret", "Test Pilot", "B738", false, false, false,
                                          "127.0.0.1", closedPort);
    m_client->Send_CL_NETWORK_CONTROL(true);
    const QString shown = QStringLiteral("frequency(#!|Failed to connect to the network: Connection refused|red)");
    ASSERT_TRUE(waitUntil([&] { return m_effects.calls.contains(shown); }));
    EXPECT_TRUE(waitUntil([&] { return outcomes == QList<bool>{false}; }));
    EXPECT_EQ(m_mirror.networkStatus(), yarvik::SimulatorData::DISCONNECTED);

    m_client->Send_DATUM_ZARN_CREDENTIALS("ABC123", "123456", "secret", "Test Pilot", "B738", false, false, false,
                                          "127.0.0.1", m_core.NetworkServerPort());
    m_client->Send_CL_NETWORK_CONTROL(true);
    ASSERT_TRUE(m_core.WaitForNetworkLogin());
    EXPECT_TRUE(waitUntil([&] { return outcomes == QList<bool>({false, true}); }));
    EXPECT_EQ(m_effects.calls.count(shown), 1);
}

namespace
{
// The core with a slow UI data tick, so that a change and its reversal both fall between two ticks.
class SlowTickPluginCoreLinkTest : public PluginCoreLinkTest
{
protected:
    SlowTickPluginCoreLinkTest() { m_core.SetUiDataTick(1500); }
};
}

// The snapshot reads the aircraft record directly, while the UI data thread broadcasts only what
// differs from what it last broadcast. A value that changed after the thread's last tick and changes
// back before its next one reaches a newly authenticated user interface in the snapshot; its
// reversal must reach it too, or the mirror keeps the stale value.
TEST_F(SlowTickPluginCoreLinkTest, ReversalBetweenTwoTicksReachesTheMirror)
{
    // The thread's first tick ran at start and kept transponder mode 0.
    m_core.SetTransponder(1200, 1);
    ASSERT_TRUE(establish());
    ASSERT_TRUE(waitUntil([&] { return m_mirror.xpdrMode() == yarvik::SimulatorData::ALTICODER; }));
    m_core.SetTransponder(1200, 0);
    EXPECT_TRUE(waitUntil([&] { return m_mirror.xpdrMode() == yarvik::SimulatorData::STANDBY; }, 4000));
}
