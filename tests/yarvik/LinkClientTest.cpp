// The UI link client against a plugin stand-in on loopback: the authentication frame, the version
// gate, every message and datum the plugin sends, the hand-over to the GUI thread, pings.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QMetaMethod>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <iterator>
#include <memory>

#include "FakePlugin.h"
#include "LinkSettingsFixture.h"
#include "QtTestSupport.h"
#include "RecordingEffects.h"
#include "common/ASIOCore.h"
#include "common/LogUtility.h"
#include "common/TarvelinVersion.h"
#include "protocol/VembrelUIProtocol.h"
#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/models/FlightPlanModel.h"
#include "yarvik/services/ExternalUIConfiguration.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/link/PingThread.h"
#include "yarvik/services/LogRouting.h"

YARVIK_TEST_APP_ENVIRONMENT;

namespace
{
using Client = ExternalInterfaceNetworkClient;

// Counts signal emissions that happen off the GUI thread; connected directly to every signal of
// the watched objects.
class ThreadProbe : public QObject
{
    Q_OBJECT
public:
    int offThread = 0;
    int hits = 0;
public slots:
    void hit()
    {
        ++hits;
        // The direct connection runs this slot on the emitting thread, so the current thread is
        // the one that emitted. A queued connection would move the call to the GUI thread and hide
        // the difference.
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++offThread;
    }
};

// Each test drives a real client against m_plugin. The test body runs on the GUI thread, the
// plugin end on its own thread, and the results show in m_effects and m_mirror. Since the client
// hands its work to the GUI thread, a test must wait with waitUntil, or results stay queued.
class LinkClientTest : public LinkSettingsFixture
{
protected:
    void SetUp() override
    {
        LinkSettingsFixture::SetUp();
        // An ASSERT in the base's SetUp leaves only that function, so its failure has to be looked
        // for before m_config is used.
        ASSERT_FALSE(HasFatalFailure());
        m_config->setCallsign("AFR123");
        m_client = std::make_shared<Client>();
        m_client->setEffects(&m_effects);
        m_client->setSimulatorData(&m_mirror);
        m_client->setConfiguration(m_config.get());
        m_client->setPort(m_plugin.Port());
        m_client->setAuthorizationKey("abcd");
        // Watched before any connection is made, so the signals of connecting are checked as well.
        watchThread(&m_mirror);
        watchThread(m_client.get());
    }

    void TearDown() override
    {
        m_client->disconnectFromHost();
        // The condition is never true, which makes this a plain 20 ms run of the event loop.
        waitUntil([] { return false; }, 20);  // let queued effects of this test run
        m_client->releaseTcpClient();
        EXPECT_EQ(m_effects.offGuiThread, 0);
        EXPECT_EQ(m_probe.offThread, 0);
        // The simulator type is static and shared by the tests of this process, so it is put back
        // for the next one.
        VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_UNKNOWN);
    }

    // Every signal of the object must be emitted on the GUI thread.
    void watchThread(QObject* object)
    {
        const QMetaObject* meta = object->metaObject();
        const QMetaMethod hit = m_probe.metaObject()->method(m_probe.metaObject()->indexOfSlot("hit()"));
        // Starts behind QObject's own methods, which leaves out signals such as destroyed but
        // keeps those of classes in between.
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i)
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                QObject::connect(object, meta->method(i), &m_probe, hit, Qt::DirectConnection);
    }

    // Connects and completes the authentication with the given reply.
    void connectAndAuthenticate(uint8_t accepted = 1, const std::string& version = TarvelinVersion,
                                uint8_t simulator = 6)
    {
        m_client->connectToHost("127.0.0.1");
        // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
        // next check.
        ASSERT_TRUE(m_plugin.WaitForClient());
        std::vector<uint8_t> payload;
        // The key must have arrived before the answer is sent, so the client is never answered
        // before it has asked.
        ASSERT_TRUE(m_plugin.NextMessage(0x1000, payload));
        m_plugin.Send(Payload(0x2000).u8(accepted).str(version).u8(simulator));
    }

    void establish()
    {
        connectAndAuthenticate();
        ASSERT_TRUE(waitUntil([&] { return m_client->state() == Client::ESTABLISHED; }));
        // Effects of connecting may still be queued when the state is reached. They are run and
        // cleared here, so that a test counts only what it causes itself.
        waitUntil([] { return false; }, 20);
        m_effects.calls.clear();
    }

    // Sends the frames and waits until the effects of the last one were recorded.
    QStringList exchange(const std::vector<Payload>& payloads, int expectedCalls)
    {
        m_effects.calls.clear();
        m_plugin.SendAll(payloads);
        // The outcome of the wait is not checked: too few calls show in the caller's comparison.
        // Calls beyond the expected number may come after the return, so use exchangeAll to show
        // that something has no effect.
        waitUntil([&] { return m_effects.calls.size() >= expectedCalls; });
        return m_effects.calls;
    }

    // Sends the frames followed by a marker and waits for the marker's effect, so that frames that
    // do nothing are known to have been handled.
    QStringList exchangeAll(std::vector<Payload> payloads)
    {
        m_effects.calls.clear();
        // Frames are handled in the order sent, so the marker's effect means that all frames
        // before it are done.
        payloads.push_back(Payload(0x2202).str("MARKER"));
        m_plugin.SendAll(payloads);
        waitUntil([&] { return m_effects.calls.contains("airportAtc(MARKER)"); });
        QStringList calls = m_effects.calls;
        // Takes the marker off the list and also checks that no effect came after it.
        EXPECT_EQ(calls.takeLast(), "airportAtc(MARKER)");
        return calls;
    }

    // Members are destroyed from last to first: the client reference goes before the mirror,
    // effects and plugin it works with, and the probe outlives the objects it watches.
    ThreadProbe m_probe;
    FakePlugin m_plugin;
    RecordingEffects m_effects;
    yarvik::SimulatorData m_mirror;
    std::shared_ptr<Client> m_client;
};
}

TEST_F(LinkClientTest, SendsTheKeyAndReachesEstablished)
{
    // Created before connecting, so that the first state change is counted too.
    QSignalSpy changed(m_client.get(), &Client::stateChanged);
    m_client->connectToHost("127.0.0.1");
    // The state leaves IDLE within the call itself, before the link is up.
    EXPECT_NE(m_client->state(), Client::IDLE);
    ASSERT_TRUE(m_plugin.WaitForClient());

    // Length 10, message 0x1000, the key as a counted text.
    std::vector<uint8_t> frame;
    ASSERT_TRUE(m_plugin.NextFrame(frame));
    // 10 is 2 bytes of message number, 4 of text length and 4 of key; the prefix does not count
    // itself, so the frame has 14 bytes.
    const std::vector<uint8_t> golden = {0x0A, 0x00, 0x00, 0x00, 0x00, 0x10, 0x04,
                                         0x00, 0x00, 0x00, 'a',  'b',  'c',  'd'};
    EXPECT_EQ(frame, golden);
    // The client stays in this state until it is answered, and the test has not answered yet, so
    // the state cannot slip past.
    ASSERT_TRUE(waitUntil([&] { return m_client->state() == Client::AUTHENTICATING; }));

    m_plugin.Send(Payload(0x2000).u8(1).str(TarvelinVersion).u8(6));
    ASSERT_TRUE(waitUntil([&] { return m_client->state() == Client::ESTABLISHED; }));
    // The last byte of the reply, now readable without a client object.
    EXPECT_EQ(VembrelUIProtocol::simulatorType(), 6u);
    // CONNECTING, CONNECTED, AUTHENTICATING, ESTABLISHED, each announced on the GUI thread.
    EXPECT_TRUE(waitUntil([&] { return changed.count() >= 4; }));
    EXPECT_TRUE(m_effects.calls.filter("showAlert").isEmpty());

    // Closing from the user interface: IDLE at once, the network marked disconnected.
    m_client->disconnectFromHost();
    EXPECT_EQ(m_client->state(), Client::IDLE);
    EXPECT_EQ(VembrelUIProtocol::simulatorType(), 0u);
    EXPECT_TRUE(m_effects.calls.contains("clearFlightPlan()"));
    // The plugin's thread learns of the close only from its next read, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return m_plugin.PeerClosed(); }));
}

TEST_F(LinkClientTest, VersionGateRefusesOtherVersionsAndKeys)
{
    // The version must match exactly, so one trailing blank is enough for a refusal. Only 1 means
    // accepted: 2 is refused like 0, and a matching version does not help then.
    const struct
    {
        uint8_t accepted;
        std::string version;
        const char* alert;
    } cases[] = {
        {1, "1.13.0.31", "showAlert(Plugin and client software versions do not match.)"},
        {1, std::string(TarvelinVersion) + " ", "showAlert(Plugin and client software versions do not match.)"},
        {0, TarvelinVersion, "showAlert(Invalid authorisation key.)"},
        {2, TarvelinVersion, "showAlert(Invalid authorisation key.)"},
    };
    for (const auto& c : cases)
    {
        m_effects.calls.clear();
        // Set to 0 so that the 7000 sent behind the refusal would show if it were taken.
        m_mirror.setXpdrCodeA(0);
        m_client->connectToHost("127.0.0.1");
        ASSERT_TRUE(m_plugin.WaitForClient());
        std::vector<uint8_t> payload;
        ASSERT_TRUE(m_plugin.NextMessage(0x1000, payload));
        // A snapshot datum right behind the refusal is not taken.
        m_plugin.SendAll({Payload(0x2000).u8(c.accepted).str(c.version).u8(6), datum(0x0100, "7000")});
        ASSERT_TRUE(waitUntil([&] { return m_effects.calls.contains(c.alert); })) << c.version;
        ASSERT_TRUE(waitUntil([&] { return m_client->state() == Client::IDLE; }));
        EXPECT_EQ(VembrelUIProtocol::simulatorType(), 0u);
        EXPECT_TRUE(waitUntil([&] { return m_plugin.PeerClosed(); }));
        // Gives a datum that was wrongly taken time to reach the mirror before the check.
        waitUntil([] { return false; }, 30);
        EXPECT_EQ(m_mirror.xpdrCodeA(), 0);
        // The alert comes first, ahead of any effect of closing the link.
        EXPECT_EQ(m_effects.calls.first(), c.alert);
        m_plugin.CloseClient();
    }
}

TEST_F(LinkClientTest, ConnectFailuresEndIdleWithTheirText)
{
    QSignalSpy errors(m_client.get(), &Client::error);
    // Nothing listens on the plugin's port once it is closed: take a port and free it.
    {
        FakePlugin gone;
        m_client->setPort(gone.Port());
    }
    m_client->connectToHost("127.0.0.1");
    // A refused connection is reported later, through the event loop, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return errors.count() == 1; }));
    EXPECT_TRUE(errors.at(0).at(0).toString().startsWith("Failed to connect: "));
    EXPECT_TRUE(waitUntil([&] { return m_client->state() == Client::IDLE; }));

    // A host name is the caller's to resolve: reported, not thrown.
    m_client->connectToHost("plugin.invalid");
    // Checked without waiting: a host name is refused before connectToHost returns.
    ASSERT_EQ(errors.count(), 2);
    EXPECT_TRUE(errors.at(1).at(0).toString().startsWith("Failed to connect: "));
    EXPECT_EQ(m_client->state(), Client::IDLE);

    // Nothing to close.
    m_client->disconnectFromHost();
    EXPECT_EQ(m_client->state(), Client::IDLE);
}

TEST_F(LinkClientTest, ConnectWhileNotIdleDoesNothing)
{
    establish();
    // Another address than the linked one; a new attempt would take the client out of ESTABLISHED.
    m_client->connectToHost("127.0.0.2");
    EXPECT_EQ(m_client->state(), Client::ESTABLISHED);
}

TEST_F(LinkClientTest, LostLinkMarksTheNetworkDisconnected)
{
    QSignalSpy errors(m_client.get(), &Client::error);
    establish();
    // Becoming connected has three effects: a sound, setConnected and the line in the frequency
    // log.
    exchange({datum(0xDD00, "2")}, 3);
    EXPECT_EQ(m_mirror.networkStatus(), yarvik::SimulatorData::CONNECTED);
    m_effects.calls.clear();
    // Closed from the plugin's end, so the client sees a lost link and not one it ended itself.
    m_plugin.CloseClient();
    ASSERT_TRUE(waitUntil([&] { return m_client->state() == Client::IDLE; }));
    // The link state and the mirror do not change at the same moment, so each has its own wait.
    ASSERT_TRUE(waitUntil([&] { return m_mirror.networkStatus() == yarvik::SimulatorData::DISCONNECTED; }));
    // The same effects, in the same order, as when the plugin reports state 0.
    EXPECT_EQ(m_effects.calls, QStringList({"sound(1)", "frequency(NETWORK|Disconnected from the network|orange)",
                                            "clearFlightPlan()", "clearTraffic()"}));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_TRUE(errors.at(0).at(0).toString().startsWith("Connection failed: "));
}

// A state number the plugin does not send (a newer plugin's, or a damaged frame) is ignored: the
// pilot keeps the connection shown, hears no sound and keeps the flight plan.
TEST_F(LinkClientTest, ANetworkStateThatIsNoStateChangesNothing)
{
    QSignalSpy ended(m_client.get(), &Client::networkEnded);
    establish();
    exchange({datum(0xDD00, "2")}, 3);
    ASSERT_EQ(m_mirror.networkStatus(), yarvik::SimulatorData::CONNECTED);
    // The states in use are 0, 1 and 2: 3 is the first number past them and 255 the largest that
    // fits in 8 bits.
    for (const char* notAState : {"3", "4", "200", "255"})
    {
        SCOPED_TRACE(notAState);
        // No effect is expected, so only the marker can show that the datum was handled.
        EXPECT_EQ(exchangeAll({datum(0xDD00, notAState)}), QStringList());
        EXPECT_EQ(m_mirror.networkStatus(), yarvik::SimulatorData::CONNECTED);
    }
    EXPECT_EQ(ended.count(), 0);
    // A real end after the refused numbers still has all four effects, which shows that the client
    // went on counting the session as connected.
    EXPECT_EQ(exchange({datum(0xDD00, "0")}, 4),
              QStringList({"sound(1)", "frequency(NETWORK|Disconnected from the network|orange)", "clearFlightPlan()",
                           "clearTraffic()"}));
    EXPECT_EQ(m_mirror.networkStatus(), yarvik::SimulatorData::DISCONNECTED);
    EXPECT_EQ(ended.count(), 1);
}

// An interface that links again to a session in progress shows the flight plan the plugin's
// snapshot carries, whichever comes first in it, the plan or the session's state: only the session's
// end (or the link's) clears the plan.
TEST_F(LinkClientTest, LinkingAgainToASessionInProgressShowsTheFlightPlan)
{
    // What the pilot sees: the plan model the main window reads.
    struct PlanEffects : RecordingEffects
    {
        FlightPlanModel plan;
        // These two effects act on the plan model and are no longer recorded; the others still go
        // to the recording base.
        void clearFlightPlan() override { plan.clear(); }
        void onFlightPlanReceived(const QString& text) override { plan.onFlightPlanReceived(text); }
    } effects;
    m_client->setEffects(&effects);
    // effects lives only in this test, so m_effects is put back before it goes, also when an
    // ASSERT ends the test early. The link is closed first, so the exchange happens without one.
    const auto restore = qScopeGuard([&] {
        m_client->disconnectFromHost();
        m_client->setEffects(&m_effects);
    });
    const std::string plan = "DLH4AB::I:1/A320/M:N0450:EDDF:930::F350:EDDM:0:45:::EDDN:RMK/TCAS:ANEKI Y163:S::";
    // The same three datums with the plan first and with the plan last. In the first order state 2
    // follows the plan and must not clear it.
    const std::vector<Payload> snapshots[] = {
        {datum(0xDDDF, plan), datum(0xDD00, "2"), datum(0xDDE1, "DLH4AB")},
        {datum(0xDD00, "2"), datum(0xDDE1, "DLH4AB"), datum(0xDDDF, plan)},
    };
    for (const auto& snapshot : snapshots)
    {
        connectAndAuthenticate();
        m_plugin.SendAll(snapshot);
        // Waits for both the callsign and the plan, as either may be last. The further 30 ms would
        // let a late clear show.
        ASSERT_TRUE(waitUntil([&] { return m_mirror.networkCallsign() == "DLH4AB" && effects.plan.isValid(); }));
        waitUntil([] { return false; }, 30);
        EXPECT_TRUE(effects.plan.isValid());
        EXPECT_EQ(effects.plan.departureAirport(), "EDDF");

        // The session goes on connecting again: the plan stays until it ends.
        m_plugin.Send(datum(0xDD00, "1"));
        waitUntil([&] { return m_mirror.networkStatus() == yarvik::SimulatorData::CONNECTING; });
        EXPECT_TRUE(effects.plan.isValid());
        m_plugin.Send(datum(0xDD00, "2"));
        waitUntil([&] { return m_mirror.networkStatus() == yarvik::SimulatorData::CONNECTED; });
        EXPECT_TRUE(effects.plan.isValid());

        // The link ends; the session goes on in the plugin.
        m_plugin.CloseClient();
        ASSERT_TRUE(waitUntil([&] { return m_client->state() == Client::IDLE; }));
        EXPECT_TRUE(waitUntil([&] { return !effects.plan.isValid(); })) << "no plan is shown without a link";
    }
    // The session ends: its plan goes with it.
    connectAndAuthenticate();
    // The last part keeps the link up and ends only the session, the other way for a plan to go.
    m_plugin.SendAll({datum(0xDDDF, plan), datum(0xDD00, "2")});
    ASSERT_TRUE(waitUntil(
        [&] { return m_mirror.networkStatus() == yarvik::SimulatorData::CONNECTED && effects.plan.isValid(); }));
    m_plugin.Send(datum(0xDD00, "0"));
    EXPECT_TRUE(waitUntil([&] { return !effects.plan.isValid(); }));
}

TEST_F(LinkClientTest, FrequencyMessages)
{
    establish();
    // The text opens with the configured callsign AFR123, so it is shown in green with sound 3 and
    // a flash, although it comes from METAR.
    EXPECT_EQ(exchange({Payload(0x2100).str("AFR123, climb FL120").str("METAR")}, 3),
              QStringList({"frequency(METAR|AFR123, climb FL120|#00ff00)", "sound(3)", "flash()"}));
    // From METAR and without the callsign: cyan, a plain sound and no flash.
    EXPECT_EQ(exchange({Payload(0x2100).str("EDDF 121250Z 25010KT").str("METAR")}, 2),
              QStringList({"frequency(METAR|EDDF 121250Z 25010KT|cyan)", "sound(2)"}));
    EXPECT_EQ(exchange({Payload(0x2100).str("hello").str("EDDF_TWR")}, 2),
              QStringList({"frequency(EDDF_TWR|hello|white)", "sound(2)"}));
    // AFR1234 merely begins with AFR123. The match has to end where the callsign ends, so this is
    // not addressed to the pilot.
    EXPECT_EQ(exchange({Payload(0x2100).str("AFR1234, no").str("TAF")}, 2),
              QStringList({"frequency(TAF|AFR1234, no|cyan)", "sound(2)"}));
}

TEST_F(LinkClientTest, PrivateMessages)
{
    establish();
    m_mirror.setNetworkCallsign("AFR123");
    // A request to contact a station is shown in orange, without the [MSG] mark, and has sound 6;
    // the ordinary message further down is gray, marked and has sound 4.
    EXPECT_EQ(exchange({Payload(0x2101).str("Good day, please contact EDDF_TWR on 119.900").str("EDDF_TWR")}, 4),
              QStringList({"inbound(EDDF_TWR|AFR123|Good day, please contact EDDF_TWR on 119.900)",
                           "frequency(EDDF_TWR|Good day, please contact EDDF_TWR on 119.900|orange)", "sound(6)",
                           "flash()"}));
    // The third effect is the sound: the CPDLC wording counts as a contact request too.
    EXPECT_EQ(exchange({Payload(0x2101).str("CPDLC> CONTACT LANGEN RADAR 124.725").str("EDGG_CTR")}, 4).at(2),
              "sound(6)");
    EXPECT_EQ(
        exchange({Payload(0x2101).str("hi there").str("DLH4")}, 4),
        QStringList({"inbound(DLH4|AFR123|hi there)", "frequency(DLH4|[MSG] hi there|gray)", "sound(4)", "flash()"}));
    // With the popup visible the line in the frequency log is left out, so three effects remain.
    m_effects.popupVisible = true;
    EXPECT_EQ(exchange({Payload(0x2101).str("hi again").str("DLH4")}, 3),
              QStringList({"inbound(DLH4|AFR123|hi again)", "sound(4)", "flash()"}));
    // Hidden again, so that the next message has four effects and its sound is the third.
    m_effects.popupVisible = false;
    // A sender's callsign that is no valid pattern does not stop the message.
    EXPECT_EQ(exchange({Payload(0x2101).str("x").str("AB(C")}, 4).at(2), "sound(4)");
}

TEST_F(LinkClientTest, OtherMessages)
{
    establish();
    // The receiver is given as *S here, where private messages show the pilot's own callsign.
    EXPECT_EQ(exchange({Payload(0x2102).str("need help").str("SUP1")}, 2),
              QStringList({"inbound(SUP1|*S|need help)", "sound(5)"}));
    EXPECT_EQ(exchange({Payload(0x2103).str("server restart").str("SERVER")}, 2),
              QStringList({"frequency(SERVER| [BROADCAST] server restart|red)", "sound(7)"}));
    EXPECT_EQ(exchange({Payload(0x2104).str("INFORMATION A")}, 2), QStringList({"atis(INFORMATION A)", "sound(2)"}));
    EXPECT_EQ(exchange({Payload(0x2105).str("invalid callsign").str("ZARN_SERVER")}, 2),
              QStringList({"frequency(ZARN_SERVER|invalid callsign|red)", "sound(8)"}));
    EXPECT_EQ(exchange({Payload(0x2202).str("EDDF_ATIS")}, 1), QStringList({"airportAtc(EDDF_ATIS)"}));
    EXPECT_EQ(exchange({Payload(0x2310).u8(1)}, 1), QStringList({"localTest(1)"}));
    // A pong only logs; an unknown message and a short payload do nothing harmful.
    EXPECT_TRUE(exchangeAll({Payload(0x2045).u64(1700000000), Payload(0x7777).u32(5), Payload(0x2201)}).size() <= 2);
}

TEST_F(LinkClientTest, SelcalPlaysTonesOnlyWhereTheRadioListens)
{
    establish();
    // COM 2 is on the frequency that is called and is also the active radio, so the first call
    // plays the tones.
    m_mirror.setRadioCom1Freq(121500);
    m_mirror.setRadioCom2Freq(122800);
    m_mirror.setRadioActive(2);
    EXPECT_EQ(exchange({Payload(0x2201).str("ABCD").str("SHANWICK").u32(122800)}, 2),
              QStringList({"selcal(ABCD)", "frequency(SELCAL|ATC Call On 122.800|orange)"}));
    // Now neither radio is on 122800: a plain sound replaces the tones, but the call is still
    // written to the log.
    m_mirror.setRadioCom2Freq(118000);
    EXPECT_EQ(exchange({Payload(0x2201).str("ABCD").str("SHANWICK").u32(122800)}, 2),
              QStringList({"sound(9)", "frequency(SELCAL|ATC Call On 122.800|orange)"}));
}

TEST_F(LinkClientTest, AtcListAndAudioDevices)
{
    establish();
    QSignalSpy atc(m_client.get(), &Client::atcListReceived);
    QList<UiAudioDevice*> inputs, outputs;
    // The client is also the context object, so these connections end with it.
    QObject::connect(m_client.get(), &Client::inputAudioDevicesReceived, m_client.get(),
                     [&](QList<UiAudioDevice*> devices) { inputs = devices; });
    QObject::connect(m_client.get(), &Client::outputAudioDevicesReceived, m_client.get(),
                     [&](QList<UiAudioDevice*> devices) { outputs = devices; });

    // After the count, each station has callsign, frequency in kHz, rating, name, facility, user
    // id and distance.
    Payload list(0x2200);
    list.u16(2);
    list.str("EDDF_TWR").u32(119900).u8(5).str("Anna Tower").u8(4).u32(1234567).u32(12);
    list.str("EDGG_CTR").u32(124725).u8(7).str("Ben Centre").u8(6).u32(7654321).u32(80);
    // After the count, each device has id, name, direction and whether it is selected. Direction 1
    // is input, 2 output, 3 both and 0 neither.
    Payload devices(0x2300);
    devices.u16(4);
    devices.str("mic").str("Microphone").u8(1).u8(1);
    devices.str("both").str("Headset").u8(3).u8(0);
    devices.str("spk").str("Speakers").u8(2).u8(1);
    devices.str("none").str("Nothing").u8(0).u8(0);
    // Only the device list has a recorded effect. It is sent second, so once its effect is there
    // the station list has been handled too.
    EXPECT_EQ(exchange({list, devices}, 1), QStringList({"audioDeviceChanged()"}));

    ASSERT_EQ(atc.count(), 1);
    const auto stations = atc.at(0).at(0).value<QList<SATCListEntry>>();
    ASSERT_EQ(stations.size(), 2);
    EXPECT_EQ(stations[0].callsign, "EDDF_TWR");
    EXPECT_EQ(stations[0].frequency, 119900u);
    EXPECT_EQ(stations[0].rating, 5);
    EXPECT_EQ(stations[0].realName, "Anna Tower");
    EXPECT_EQ(stations[0].facility, 4);
    EXPECT_EQ(stations[0].userId, 1234567u);
    EXPECT_EQ(stations[1].distance, 80u);

    ASSERT_EQ(inputs.size(), 2);
    EXPECT_EQ(inputs[0]->id(), "mic");
    EXPECT_TRUE(inputs[0]->selected());
    EXPECT_EQ(inputs[1]->id(), "both");
    EXPECT_TRUE(inputs[1]->output());
    // The headset, which does both, is listed with the inputs only, and the device with direction
    // 0 in neither list.
    ASSERT_EQ(outputs.size(), 1);
    EXPECT_EQ(outputs[0]->name(), "Speakers");
    // A QObject handles its events on the thread it belongs to, so the devices must belong to the
    // GUI thread whichever thread decoded the list.
    for (UiAudioDevice* device : inputs + outputs)
        EXPECT_EQ(device->thread(), QCoreApplication::instance()->thread());
}

// A radio's station is named when the radio is tuned; once the station has left the list (it
// logged off, or the session ended and only UNICOM is left) the radio no longer names it.
TEST_F(LinkClientTest, ARadioForgetsAStationThatLeftTheList)
{
    establish();
    // Builds a station list in which only the callsigns differ; the other fields are fillers that
    // these checks do not read.
    const auto atcList = [](std::initializer_list<const char*> callsigns) {
        Payload list(0x2200);
        list.u16(uint16_t(callsigns.size()));
        for (const char* callsign : callsigns)
            list.str(callsign).u32(118700).u8(5).str("").u8(4).u32(0).u32(3);
        return list;
    };
    exchangeAll({atcList({"UNICOM", "EDDM_TWR", "EDDM_GND"}), datum(0x0200, "1|118700|EDDM_TWR"),
                 datum(0x0200, "2|122800|UNICOM")});
    EXPECT_EQ(m_mirror.radioCom1Name(), "EDDM_TWR");
    EXPECT_EQ(m_mirror.radioCom2Name(), "UNICOM");

    // EDDM_GND leaves the list, but no radio names it, so nothing may change.
    exchangeAll({atcList({"UNICOM", "EDDM_TWR"})});
    EXPECT_EQ(m_mirror.radioCom1Name(), "EDDM_TWR") << "still listed";

    // The disconnect: the plugin's list keeps only its permanent UNICOM.
    exchangeAll({datum(0xDD00, "0"), atcList({"UNICOM"})});
    EXPECT_EQ(m_mirror.radioCom1Name(), "");
    // Only the name is forgotten; the radio stays tuned.
    EXPECT_EQ(m_mirror.radioCom1Freq(), 118700);
    EXPECT_EQ(m_mirror.radioCom2Name(), "UNICOM");
}

TEST_F(LinkClientTest, DatumsReachTheMirrorByTheirFieldRules)
{
    establish();
    // Datum 0x0200 holds the radio, the frequency and, if known, the station's name. Sent without
    // a name, as for COM 1, it leaves the name empty.
    exchangeAll({datum(0x0100, "7000"), datum(0x0101, "1"), datum(0x0200, "1|122800"),
                 datum(0x0200, "2|121500|Langen Radar"), datum(0x0202, "2"), datum(0x0203, "1"), datum(0xDDE0, "1"),
                 datum(0xDDE1, "AFR123"), datum(0xDDEB, "1|EDDF_TWR|EDDF_GND"),
                 datum(0x0301, "50.033333|8.570556|364.500000|1.0|2.0|254.900000|1|350.400000")});
    EXPECT_EQ(m_mirror.xpdrCodeA(), 7000);
    EXPECT_EQ(m_mirror.xpdrMode(), yarvik::SimulatorData::ALTICODER);
    EXPECT_EQ(m_mirror.radioCom1Freq(), 122800);
    EXPECT_EQ(m_mirror.radioCom1Name(), "");
    EXPECT_EQ(m_mirror.radioCom2Freq(), 121500);
    EXPECT_EQ(m_mirror.radioCom2Name(), "Langen Radar");
    EXPECT_EQ(m_mirror.radioActive(), 2);
    EXPECT_TRUE(m_mirror.radioDualReceive());
    EXPECT_TRUE(m_mirror.tagging());
    EXPECT_EQ(m_mirror.networkCallsign(), "AFR123");
    // The first field picks the radio and the remaining ones are its stations.
    EXPECT_EQ(m_mirror.radioCom1EmittingStations(), QStringList({"EDDF_TWR", "EDDF_GND"}));
    EXPECT_DOUBLE_EQ(m_mirror.latitude(), 50.033333);
    EXPECT_DOUBLE_EQ(m_mirror.longitude(), 8.570556);
    // Altitudes are rounded to whole feet: 364.5 becomes 365 and the pressure altitude 350.4
    // becomes 350.
    EXPECT_EQ(m_mirror.altitude(), 365);
    EXPECT_EQ(m_mirror.pressureAltitude(), 350);
    EXPECT_TRUE(m_mirror.onGround());
    // 254.9 goes to the nearest ten, 250.
    EXPECT_EQ(m_mirror.roundedHeading(), 250);

    // Too few fields, bad numbers and out-of-range values.
    exchangeAll({datum(0x0100, "65536"), datum(0x0200, "1"), datum(0x0200, "3|118000|X"),
                 datum(0x0301, "1|2|3|4|5|6|0"), datum(0xDDEB, ""), datum(0xDDEB, "2"), datum(0x0101, "abc"),
                 datum(0x0202, "257"), datum(0x0203, "01"), datum(0xDDE0, "true"), datum(0xDDDD, "x|y")});
    EXPECT_EQ(m_mirror.xpdrCodeA(), 0) << "65536 reads as its low 16 bits, as the plugin reads it";
    // The datum "1" brings no frequency, and there is no radio 3 to set.
    EXPECT_EQ(m_mirror.radioCom1Freq(), 122800);
    // Seven fields instead of eight drop the whole position, so the altitude, and the latitude
    // below, stay as they were.
    EXPECT_EQ(m_mirror.altitude(), 365);
    EXPECT_DOUBLE_EQ(m_mirror.latitude(), 50.033333);
    // An empty value names no radio, so the stations of COM 1 stay.
    EXPECT_EQ(m_mirror.radioCom1EmittingStations(), QStringList({"EDDF_TWR", "EDDF_GND"}));
    EXPECT_TRUE(m_mirror.radioCom2EmittingStations().isEmpty());
    EXPECT_EQ(m_mirror.xpdrMode(), yarvik::SimulatorData::ALTICODER) << "abc is no number";
    EXPECT_EQ(m_mirror.radioActive(), 1);      // 257 cut to 8 bits
    EXPECT_TRUE(m_mirror.radioDualReceive());  // "01" reads as 1
    EXPECT_TRUE(m_mirror.tagging()) << "true is no number";
    // The 65536 above left the code at 0; the loop below expects to find 7000.
    exchangeAll({datum(0x0100, "7000")});

    // Impossible values are ignored with a log line: the mirror keeps what it showed.
    const struct
    {
        // 7778 has a digit above 7, which no transponder code has. 4294967297 is 2^32 + 1 and
        // would turn into 1 if cut to 32 bits. 117975 and 137000 lie just outside the accepted
        // frequencies.
        std::string xpdr, com;
    } impossible[] = {
        {"-5", "1|4294967295"}, {"abc", "1|4294967297"}, {"7778", "1|117975"}, {"", "1|137000"}, {"65535", "1|abc"}};
    for (const auto& values : impossible)
    {
        SCOPED_TRACE(values.xpdr + " " + values.com);
        exchangeAll({datum(0x0100, values.xpdr), datum(0x0200, values.com)});
        EXPECT_EQ(m_mirror.xpdrCodeA(), 7000);
        EXPECT_EQ(m_mirror.radioCom1Freq(), 122800);
    }
    // Leading zeros are allowed but not kept, so 0040 reads as 40. 136990 is still accepted, just
    // below the refused 137000.
    exchangeAll({datum(0x0100, "0040"), datum(0x0200, "1|136990")});
    EXPECT_EQ(m_mirror.xpdrCodeA(), 40);
    EXPECT_EQ(m_mirror.radioCom1Freq(), 136990);
}

// A field that is no number is refused once, by the shared decoder, with its line naming the datum
// and the field, never the value; a value this program cannot show (no transponder code, a
// frequency outside the airband, no network state) is refused by its handler, with a line of its own.
TEST_F(LinkClientTest, MalformedDatumsAreRefusedOnceWithTheirLine)
{
    establish();
    // Known values first, so that a refused datum that changed something would show.
    exchangeAll({datum(0x0100, "7000"), datum(0x0101, "1"), datum(0xDDE0, "1"), datum(0x0200, "1|122800")});
    QTemporaryDir dir;
    const QString path = dir.filePath("link.log");
    sLog->SetLogPath(path.toStdString());
    // Installed after the good values are in, and taken out before the file is read, so the log
    // holds the lines of this exchange.
    const QtMessageHandler previous = qInstallMessageHandler(LogRouting::messageHandler);
    // The marker makes sure that all nine datums were handled, and their lines written, before the
    // log is closed.
    const QStringList calls = exchangeAll({
        datum(0x0101, "abc"),
        datum(0xDDE0, "true"),
        datum(0xDDE2, "DLH4|50.1|8.6|FL50|250|90|-500|1|3"),
        datum(0xDDE3, "x"),
        datum(0x0301, "1|2|3|4|5|6|1|1e999"),
        datum(0xDDE5, "1|0|yes"),
        datum(0x0100, "7778"),
        datum(0x0200, "1|117975"),
        datum(0xDD00, "3"),
    });
    qInstallMessageHandler(previous);
    sLog->SetLogPath(dir.filePath("unused/none.log").toStdString());  // closes the file
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());

    EXPECT_EQ(calls, QStringList());
    EXPECT_EQ(m_mirror.xpdrMode(), yarvik::SimulatorData::ALTICODER);
    EXPECT_TRUE(m_mirror.tagging());
    EXPECT_EQ(m_mirror.xpdrCodeA(), 7000);
    EXPECT_EQ(m_mirror.radioCom1Freq(), 122800);
    // Fields are counted from 1: FL50 is the fourth of 0xDDE2. 1e999 is too large for a double and
    // counts as no number.
    const struct
    {
        const char* line;
    } lines[] = {
        {"[WRN] UI link: dropped datum 0x0101, field 1 is not a number"},
        {"[WRN] UI link: dropped datum 0xDDE0, field 1 is not a number"},
        {"[WRN] UI link: dropped datum 0xDDE2, field 4 is not a number"},
        {"[WRN] UI link: dropped datum 0xDDE3, field 1 is not a number"},
        {"[WRN] UI link: dropped datum 0x0301, field 8 is not a number"},
        {"[WRN] UI link: dropped datum 0xDDE5, field 3 is not a number"},
        {"[WRN] Ignored a transponder code from the plugin that is no code: 7778"},
        {"[WRN] Ignored a COM 1 frequency from the plugin outside the airband: 117975"},
        {"[WRN] Ignored a network state from the plugin that is no state: 3"},
    };
    for (const auto& expected : lines)
        EXPECT_EQ(log.count(expected.line), 1) << expected.line << "\n" << log.toStdString();
    // With each line found once above, this total rules out a second warning for the same datum.
    EXPECT_EQ(log.count("[WRN]"), int(std::size(lines))) << log.toStdString();
    EXPECT_FALSE(log.contains("FL50")) << "the value stays out of the log";
}

// The plugin repeats its position ten times a second; repeats are not handed on, changes are, a
// change back to an earlier position too.
TEST_F(LinkClientTest, RepeatedPositionsLeaveTheMirrorAtTheLatestPosition)
{
    establish();
    const std::string here = "50.033333|8.570556|364.500000|1.0|2.0|254.900000|1|350.400000";
    // Differs from the first position in place, in both altitudes and in being off the ground.
    const std::string there = "50.100000|8.600000|1364.500000|1.0|2.0|254.900000|0|1350.400000";
    exchangeAll({datum(0x0301, here), datum(0x0301, here), datum(0x0301, here)});
    EXPECT_DOUBLE_EQ(m_mirror.latitude(), 50.033333);
    EXPECT_EQ(m_mirror.altitude(), 365);
    exchangeAll({datum(0x0301, there), datum(0x0301, there)});
    EXPECT_DOUBLE_EQ(m_mirror.latitude(), 50.1);
    EXPECT_EQ(m_mirror.altitude(), 1365);
    EXPECT_FALSE(m_mirror.onGround());
    // Back to the first position: a repeat is judged against the latest position, not against
    // everything seen before.
    exchangeAll({datum(0x0301, here)});
    EXPECT_DOUBLE_EQ(m_mirror.latitude(), 50.033333);
    EXPECT_EQ(m_mirror.altitude(), 365);
    EXPECT_TRUE(m_mirror.onGround());
}

TEST_F(LinkClientTest, DatumsReachTheViewModels)
{
    establish();
    // A connection made is told in the log, once: its newest line is then no older failure.
    const QString Connected = "frequency(NETWORK|Connected to the network|green)";
    // So is its end, once, and the targets of the connection go with it.
    const QString Disconnected = "frequency(NETWORK|Disconnected from the network|orange)";
    // The cases run on one link and build on each other, so their order matters. A second 2
    // repeats the sound but not the log line, while a 1 in between brings the line back. A second
    // 0 only clears the plan and the traffic again.
    const struct
    {
        uint16_t datum;
        const char* value;
        // An empty list means the datum is ignored: here one with a field that is no number, too
        // few fields or a number nothing handles. For 0xDDEA only the exact text "1" means on, so
        // "01" gives 0.
        QStringList calls;
    } cases[] = {
        {0x0102, "", {"identAck()"}},
        {0xDD00, "2", {"sound(0)", "setConnected()", Connected}},
        {0xDD00, "2", {"sound(0)", "setConnected()"}},
        {0xDD00, "1", {}},
        {0xDD00, "2", {"sound(0)", "setConnected()", Connected}},
        {0xDD00, "0", {"sound(1)", Disconnected, "clearFlightPlan()", "clearTraffic()"}},
        {0xDD00, "0", {"clearFlightPlan()", "clearTraffic()"}},
        {0xDDDF, "AFR123:I:A320:420:EDDF", {"flightPlan(AFR123:I:A320:420:EDDF)"}},
        {0xDDDF, "", {"clearFlightPlan()"}},
        {0xDDE2, "DLH4|50.1|8.6|5000|250|90|-500|1|3", {"traffic(DLH4|50.1|8.6|5000|250|90|-500|1|3)"}},
        {0xDDE2, "DLH4|50.1|8.6|FL50|250|90|-500|1|3", {}},
        {0xDDE2, "DLH4|50.1|8.6|5000|250|90|-500|1", {}},
        {0xDDE3, "7", {"tcasAlert(7)"}},
        {0xDDE3, "x", {}},
        {0xDDE5, "1|0|1|0", {"voiceStatus(1|0|10)"}},
        {0xDDE5, "1|1", {}},
        {0xDDE6, "1|80", {"volume(1|80)"}},
        {0xDDE6, "2", {}},
        {0xDDE9, "Control_R", {"ptt(Control_R)"}},
        {0xDDE9, "", {"ptt()"}},
        {0xDDEA, "1", {"audioEffects(1)"}},
        {0xDDEA, "01", {"audioEffects(0)"}},
        {0xDDE7, "dev", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exchangeAll({datum(c.datum, c.value)}), c.calls) << std::hex << c.datum << " " << c.value;
    // The last state sent was 0, and none of the datums after it changes that.
    EXPECT_EQ(m_mirror.networkStatus(), yarvik::SimulatorData::DISCONNECTED);
}

TEST_F(LinkClientTest, EffectsKeepTheirArrivalOrder)
{
    establish();
    std::vector<Payload> burst;
    QStringList expected;
    // 300 texts with two effects each make 600 expected calls, enough for any mix-up in the order
    // to show.
    for (int i = 0; i < 300; ++i)
    {
        burst.push_back(Payload(0x2104).str("line " + std::to_string(i)));
        expected << QString("atis(line %1)").arg(i) << "sound(2)";
        // Mixes in six datums, at i = 0, 50 and so on to 250. They change the mirror but add no
        // recorded effect, so the expected count does not include them.
        if (i % 50 == 0)
        {
            burst.push_back(datum(0x0100, std::to_string(1000 + i)));
        }
    }
    const QStringList calls = exchange(burst, int(expected.size()));
    EXPECT_EQ(calls, expected);
    // The last datum, 1000 + 250, was sent before the last text, so it is in place once that
    // text's effects are there.
    EXPECT_EQ(m_mirror.xpdrCodeA(), 1250);
}

TEST_F(LinkClientTest, TextWritersSendUtf8)
{
    establish();
    m_client->Send_CL_TEXT_MESSAGE("@", QString::fromUtf8("Grüezi"));
    std::vector<uint8_t> payload;
    ASSERT_TRUE(m_plugin.NextMessage(0x2010, payload));
    // The length 7 counts bytes: the word has six letters, but ü takes the two bytes C3 BC.
    const std::vector<uint8_t> golden = {0x10, 0x20, 1, 0, 0, 0, '@', 7, 0, 0, 0, 'G', 'r', 0xC3, 0xBC, 'e', 'z', 'i'};
    EXPECT_EQ(payload, golden);
}

TEST_F(LinkClientTest, PingsOnlyWhileTheNetworkIsConnected)
{
    establish();
    PingThread ping(m_client.get(), &m_mirror, 20);
    ping.start();
    // Declared after ping, so it runs first and the thread has ended before its object goes, also
    // when an ASSERT leaves the test early.
    const auto stop = qScopeGuard([&] {
        ping.stop();
        ping.wait();
    });
    // Several ticks must have passed, or the missing ping would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return ping.ticks() >= 5; }));
    // Everything sent so far reaches the plugin before this marker.
    m_client->Send_CL_REQUEST_INFO("MARKER");
    std::vector<uint8_t> frame;
    bool sawPing = false;
    // Ends at the marker, message 0x2042, or when no further frame comes within the default time
    // limit.
    while (m_plugin.NextFrame(frame))
    {
        const uint16_t message = frame[4] | (frame[5] << 8);
        sawPing = sawPing || message == 0x2044;
        if (message == 0x2042)
            break;
    }
    EXPECT_FALSE(sawPing);

    // Set on the mirror directly, without a datum from the plugin: the ping thread was given the
    // mirror and goes by its state.
    m_mirror.setNetworkStatus(yarvik::SimulatorData::CONNECTED);
    // NextMessage blocks this thread, so each attempt below gets only 1 ms before the event loop
    // has its turn again.
    std::vector<uint8_t> payload;
    // The ticks run on this (GUI) thread: keep its event loop going while waiting.
    ASSERT_TRUE(waitUntil([&] { return m_plugin.NextMessage(0x2044, payload, 1); }));
    // Two bytes of message number and eight of time.
    ASSERT_EQ(payload.size(), 10u);
    uint64_t seconds = 0;
    // Puts the seconds together from the low byte up, starting behind the message number.
    for (int i = 0; i < 8; ++i)
        seconds |= uint64_t(payload[2 + i]) << (8 * i);
    // Seconds since the epoch, with 5 s of room for a slow run.
    EXPECT_NEAR(double(seconds), double(QDateTime::currentSecsSinceEpoch()), 5.0);
}

#include "LinkClientTest.moc"
