// The network connect view model with the link client and the plugin stand-in: the server list
// and its order, the checks of networkConnect in their order with their alert texts, the observer
// and follow-me rules, and the four messages that start the session, in their fixed order.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>

#include "LinkFixture.h"
#include "yarvik/viewmodels/LoginViewModel.h"
#include "yarvik/viewmodels/MainViewModel.h"
#include "yarvik/viewmodels/MessagesViewModel.h"
#include "yarvik/viewmodels/NetworkConnectViewModel.h"
#include "yarvik/web/ZarnApi.h"

namespace
{
// Builds one entry of the server list in the shape the tests feed to serverListReceived. The load
// shown in a row is current of maximum, so 5 of 100 reads 5.0%. The address has a default because
// only the voice entries are checked for theirs.
QJsonObject server(const char* id, const char* type, int current, int maximum, const char* ip = "10.0.0.1")
{
    return QJsonObject{
        {"id", id}, {"ip", ip}, {"type", type}, {"currentConnections", current}, {"maximumConnections", maximum}};
}

// Runs the real view models against the loopback plugin, so a test can check both the alerts shown
// to the user and the lines that reach the other end of the link. Every test gets fresh objects
// from SetUp.
class NetworkConnectViewModelTest : public LinkFixture
{
protected:
    void SetUp() override
    {
        // The base goes first: the client, the configuration and the mirror used below belong to
        // it.
        LinkFixture::SetUp();
        // Both values come back as the second and third field of the credentials datum, "DLH4AB
        // 1234567 secret".
        m_config->setNetworkUserId("1234567");
        m_config->setNetworkPassword("secret");
        m_api = std::make_unique<ZarnApi>(nullptr);
        m_main = std::make_unique<MainViewModel>(m_api.get(), m_client.get(), m_config.get());
        m_messages = std::make_unique<MessagesViewModel>(m_client.get(), m_mirror.get());
        m_login = std::make_unique<LoginViewModel>(m_api.get(), m_config.get(), m_mirror.get(), m_main.get(),
                                                   m_messages.get());
        // One type with two liveries and one with none. A test that picks only the type A320
        // expects the livery A320DLH, the first one created, and B738 serves the case of a type
        // that has nothing to select.
        KivListModel* a320 = m_main->kivAircraftListModel()->createKivListModel("A320", "A320", "Airbus");
        a320->createKiv("A320DLH", "Lufthansa");
        a320->createKiv("A320AFR", "Air France");
        m_main->kivAircraftListModel()->createKivListModel("B738", "737-800", "Boeing");
        m_network = std::make_unique<NetworkConnectViewModel>(m_api.get(), m_client.get(), m_config.get(), m_main.get(),
                                                              m_messages.get(), m_login.get());
        // The spy can only be attached once the main view model exists, and it records the alerts
        // raised from here on.
        m_alerts = std::make_unique<QSignalSpy>(m_main.get(), &MainViewModel::alertRequested);
    }

    void TearDown() override
    {
        // Reverse order of SetUp. The view models were handed plain pointers to one another, so
        // each goes before the objects it was given, and the base, which holds the client,
        // configuration and mirror, goes last.
        m_alerts.reset();
        m_network.reset();
        m_login.reset();
        m_messages.reset();
        m_main.reset();
        m_api.reset();
        LinkFixture::TearDown();
    }

    // A pilot ready to connect: profile with the given name and staff positions, a livery chosen,
    // a server given.
    void prepare(const QString& firstName = "Hans", const QString& lastName = "Muster",
                 const QJsonArray& staffPositions = {})
    {
        m_login->user()->loadProfile(
            QJsonObject{{"firstName", firstName}, {"lastName", lastName}, {"userStaffPositions", staffPositions}});
        m_login->user()->loadPermissions(QJsonObject{});
        m_network->selectKivAircraft("A320");
        // Lower case and a trailing blank on purpose: the session test expects the callsign to
        // come out as DLH4AB.
        m_network->setCallsign("dlh4ab ");
        m_network->setServerIP("127.0.0.1");
        m_network->setServerPort(6809);
    }

    // Without an alert this is an empty string, so a table row can state "no alert" as "". The spy
    // keeps older alerts, so a test that loops over cases has to clear it before each one.
    QString lastAlert() const { return m_alerts->isEmpty() ? QString() : m_alerts->last().first().toString(); }

    // Reads the rows through the model's role, as a view would, giving texts such as "S10
    // (10.0%)". They become std::string so that gtest prints them readably when a comparison
    // fails.
    std::vector<std::string> serverRows() const
    {
        std::vector<std::string> rows;
        ServerListModel* list = m_network->serverListModel();
        for (int row = 0; row < list->rowCount(); ++row)
            rows.push_back(list->data(list->index(row, 0), ServerListModel::NameAndLoadRole).toString().toStdString());
        return rows;
    }

    std::unique_ptr<ZarnApi> m_api;
    std::unique_ptr<MainViewModel> m_main;
    std::unique_ptr<MessagesViewModel> m_messages;
    std::unique_ptr<LoginViewModel> m_login;
    std::unique_ptr<NetworkConnectViewModel> m_network;
    std::unique_ptr<QSignalSpy> m_alerts;
};

// An installation that names its server (the run command's demo network, say) has the popup start
// with it; a port setting that is no port leaves the network's usual one.
TEST_F(NetworkConnectViewModelTest, ServerAddressAndPortComeFromTheSettings)
{
    // A null pointer means the key is left out of the settings altogether. Blanks around the
    // address are dropped. The ports 70000 (above 65535), "port" (not a number) and 0 all end as
    // 6809.
    const struct
    {
        const char* address;
        const char* port;
        const char* expectedAddress;
        int expectedPort;
    } cases[] = {
        {nullptr, nullptr, "", 6809},
        {" 127.0.0.1 ", "16809", "127.0.0.1", 16809},
        {"fsd.example.org", "70000", "fsd.example.org", 6809},
        {nullptr, "port", "", 6809},
        {nullptr, "0", "", 6809},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.address ? c.address : "-") + " " + (c.port ? c.port : "-"));
        {
            // The inner block matters: the QSettings destructor writes out pending changes, so the
            // file is complete before loadConfiguration reads it. Both keys are removed first,
            // otherwise the fourth row, which has no address, would still find fsd.example.org
            // from the third.
            QSettings file(QSettings::NativeFormat, QSettings::UserScope, "ReradErovod", "ZARN Pilot Client");
            file.remove("network/server_address");
            file.remove("network/server_port");
            if (c.address)
                file.setValue("network/server_address", c.address);
            if (c.port)
                file.setValue("network/server_port", c.port);
        }
        m_config->loadConfiguration();
        // A view model of its own for each row, built after the settings are loaded; the one from
        // SetUp was made before they were written.
        NetworkConnectViewModel network(m_api.get(), m_client.get(), m_config.get(), m_main.get(), m_messages.get(),
                                        m_login.get());
        EXPECT_EQ(network.serverIP().toStdString(), c.expectedAddress);
        EXPECT_EQ(network.serverPort(), c.expectedPort);
    }
}

TEST_F(NetworkConnectViewModelTest, ServerListIsOrderedByLoadWithWebSocketServersWhereTheyFall)
{
    // Checks the model's signals and indexes each time the list is replaced below. In Warning mode
    // it logs an inconsistency instead of failing the test itself.
    QAbstractItemModelTester tester(m_network->serverListModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy listChanged(m_network.get(), &NetworkConnectViewModel::serverListChanged);
    // Eight entries, of which four become rows. FULL has a maximum of 0 and is left out, the type
    // "U" entries name voice servers, and the type "X" is not listed. S30 arrives after EU-WS, and
    // EU-WS then stands at its place by load, 5% before 10%. The Connector row closes the list
    // without having been sent.
    emit m_api->serverListReceived(QJsonDocument(
        QJsonArray{server("S50", "N", 50, 100), server("S10", "N", 10, 100), server("EU-WS", "N", 5, 100),
                   server("S30", "N", 30, 100), server("FULL", "N", 0, 0), server("VOICE0", "U", 0, 0, "10.9.9.9"),
                   server("VOICE", "U", 1, 10, "10.0.0.9"), server("OTHER", "X", 1, 10)}));
    EXPECT_EQ(serverRows(), (std::vector<std::string>{"EU-WS (5.0%)", "S10 (10.0%)", "S30 (30.0%)", "S50 (50.0%)",
                                                      "Connector (0.0%)"}));
    // One signal for the whole list, not one for each entry.
    EXPECT_EQ(listChanged.size(), 1);
    // VOICE0 comes first but has a maximum of 0, so the address is taken from VOICE.
    EXPECT_EQ(m_network->voiceServer(), "10.0.0.9");

    // The websocket server last: it stays where it was appended.
    emit m_api->serverListReceived(
        QJsonDocument(QJsonArray{server("S50", "N", 50, 100), server("S10", "N", 10, 100), server("S30", "N", 30, 100),
                                 server("EU-WS", "N", 5, 100)}));
    EXPECT_EQ(serverRows(), (std::vector<std::string>{"S10 (10.0%)", "S30 (30.0%)", "S50 (50.0%)", "EU-WS (5.0%)",
                                                      "Connector (0.0%)"}));

    // Equal loads keep their order; a load of one in eight shows 12.5.
    emit m_api->serverListReceived(QJsonDocument(
        QJsonArray{server("B", "N", 1, 8), server("A", "N", 1, 8), server("C", "N", 0, 8), server("D", "N", 2, 16)}));
    // B, A and D all have a load of 12.5% (1 of 8 and 2 of 16) and stay in order of arrival; B
    // before A shows that the name does not decide a tie.
    EXPECT_EQ(serverRows(),
              (std::vector<std::string>{"C (0.0%)", "B (12.5%)", "A (12.5%)", "D (12.5%)", "Connector (0.0%)"}));
    // Row 4 is the Connector row, which stands for the local machine. An index past the end or
    // below zero gives an empty address.
    EXPECT_EQ(m_network->serverListModel()->getIpByIndex(4), "127.0.0.1");
    EXPECT_EQ(m_network->serverListModel()->getIpByIndex(5), "");
    EXPECT_EQ(m_network->serverListModel()->getIpByIndex(-1), "");
}

TEST_F(NetworkConnectViewModelTest, ChecksComeInTheirOrderWithTheirTexts)
{
    establish();
    // prepare() is not used here, because the table sets callsign, livery, server and port itself,
    // including the missing ones.
    m_login->user()->loadProfile(QJsonObject{{"firstName", "Hans"}, {"lastName", "Muster"}});
    m_login->user()->loadPermissions(QJsonObject{});
    // The first row lacks callsign, livery and server at once, and the callsign alert wins. Each
    // later row breaks a single rule. "::1" is a valid address, but not an IPv4 one, and the ports
    // 65536, -1 and 0 lie just outside the range 1 to 65535 or below it.
    struct Case
    {
        const char* callsign;
        bool kiv;
        const char* server;
        int port;
        const char* alert;
    } cases[] = {
        {"", false, "", 6809, "Callsign is required"},
        {"DLH4AB", false, "127.0.0.1", 6809, "Please select KIV"},
        {"DLH4AB", true, "", 6809, "Please select Server"},
        {"DLH4AB", true, "::1", 6809, "No IPv4 address found for server"},
        {"DLH4AB", true, "127.0.0.1", 65536, "Invalid server port"},
        {"DLH4AB", true, "127.0.0.1", -1, "Invalid server port"},
        {"DLH4AB", true, "127.0.0.1", 0, "Invalid server port"},
        {"DLH 4AB", true, "127.0.0.1", 6809, "Callsign may contain only letters, digits, '_' and '-'"},
        {"DLH|4AB", true, "127.0.0.1", 6809, "Callsign may contain only letters, digits, '_' and '-'"},
        {"DLH\n4AB", true, "127.0.0.1", 6809, "Callsign may contain only letters, digits, '_' and '-'"},
    };
    for (const Case& c : cases)
    {
        m_network->setCallsign(c.callsign);
        // Selecting an empty type undoes the selection, so no row depends on the livery left by
        // the one before.
        if (c.kiv)
            m_network->selectKivAircraft("A320");
        else
            m_network->selectKivAircraft("");
        m_network->setServerIP(c.server);
        m_network->setServerPort(c.port);
        // Several neighbouring rows expect the same text. Without the clear, the alert of the
        // previous row would satisfy the next one.
        m_alerts->clear();
        EXPECT_FALSE(m_network->networkConnect()) << c.alert;
        EXPECT_EQ(lastAlert().toStdString(), c.alert);
    }
    // A livery of a type without liveries is none too.
    m_network->setServerPort(6809);
    // The last row of the table left a line break in the callsign, which would raise its own
    // alert.
    m_network->setCallsign("DLH4AB");
    m_network->selectKivAircraft("B738");
    EXPECT_FALSE(m_network->networkConnect());
    EXPECT_EQ(lastAlert(), "Please select KIV");

    // Texts that would split the credentials datum are refused.
    m_network->selectKivAircraft("A320");
    m_login->setPassword("sec|ret");
    EXPECT_FALSE(m_network->networkConnect());
    EXPECT_EQ(lastAlert(), "VID, password and KIV name must not contain '|' or line breaks");
    m_login->setPassword("secret\n");
    EXPECT_FALSE(m_network->networkConnect());
    // None of the refused attempts so far may have sent anything. Lines returns once 100 ms have
    // passed without a frame.
    EXPECT_TRUE(m_peer.Lines(100).empty());

    // A server name that does not resolve is told after the lookup.
    m_login->setPassword("secret");
    m_network->setServerIP("no such host");
    QSignalSpy finished(m_network.get(), &NetworkConnectViewModel::networkConnectFinished);
    // The call returns false although nothing has been refused yet: the name has to be looked up
    // first, and the outcome arrives later through networkConnectFinished.
    EXPECT_FALSE(m_network->networkConnect());
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_EQ(lastAlert(), "Invalid server IP or host name");
    EXPECT_TRUE(m_peer.Lines(100).empty());
}

TEST_F(NetworkConnectViewModelTest, SessionStartsWithFourMessagesInOrder)
{
    establish();
    // The blanks where the two names meet become a single one and the '|' turns into a blank, so
    // the name travels as "Hans Peter Muster" followed by five blanks.
    prepare("Hans ", " Peter|Muster");
    // Replaces the livery that came with the type, so the datum must carry A320AFR instead of
    // A320DLH.
    m_network->selectKivVariant("A320AFR");
    // RX_ONLY travels as 2 in DATUM_ZARN_USE_VOICE and is stored as 2.
    m_network->setUseVoice(NetworkConnectViewModel::RX_ONLY);
    // Shows up as the 1 in front of the two zeros in the credentials; those zeros are the observer
    // and follow-me flags.
    m_network->setHideAdmSupRating(true);
    // The highest port that is accepted; the checks above refuse 65536.
    m_network->setServerPort(65535);
    emit m_api->serverListReceived(QJsonDocument(QJsonArray{server("VOICE", "U", 1, 10, "10.0.0.9")}));

    ASSERT_TRUE(m_network->networkConnect()) << lastAlert().toStdString();
    // The connect command comes last, after the voice server, credentials and voice mode it relies
    // on. Take also returns whatever follows within 50 ms, so a fifth message would fail the
    // comparison as well.
    EXPECT_EQ(m_peer.Take(4), (std::vector<std::string>{
                                  "CL_VOICE_SERVER 10.0.0.9",
                                  "DATUM_ZARN_CREDENTIALS DLH4AB 1234567 secret \"Hans Peter Muster     \" A320AFR 1 "
                                  "0 0 127.0.0.1 65535",
                                  "DATUM_ZARN_USE_VOICE 2",
                                  "CL_NETWORK_CONTROL 1",
                              }));
    EXPECT_EQ(m_network->callsign(), "DLH4AB");
    EXPECT_EQ(m_network->lastSelectedKivAircraft(), "A320");
    EXPECT_EQ(m_network->lastSelectedKivVariant(), "A320AFR");

    // A second configuration object reads the settings afresh, which proves that the values were
    // stored and not merely kept in m_config.
    ExternalUIConfiguration stored;
    stored.loadConfiguration();
    EXPECT_EQ(stored.lastCallsign(), "DLH4AB");
    EXPECT_EQ(stored.kivAircraft(), "A320");
    EXPECT_EQ(stored.kivVariant(), "A320AFR");
    EXPECT_EQ(stored.useVoice(), 2);
    EXPECT_TRUE(stored.hideAdmSupRating());

    m_network->networkDisconnect();
    EXPECT_EQ(m_peer.NextLine(), "CL_NETWORK_CONTROL 0");

    // Changing the model while connected.
    m_network->selectKivAircraft("A320");
    m_network->selectKivVariant("A320DLH");
    m_network->changeKiv();
    // The next line after the disconnect is the livery datum, so the two selections sent nothing
    // by themselves; only changeKiv does.
    EXPECT_EQ(m_peer.NextLine(), "DATUM_ZARN_KIV A320DLH");
    EXPECT_EQ(m_network->lastSelectedKivVariant(), "A320DLH");
}

TEST_F(NetworkConnectViewModelTest, ServerGivenByNameIsLookedUpAside)
{
    establish();
    prepare("", "");
    // A name instead of an address, so the connect needs a lookup before it can send anything.
    m_network->setServerIP("localhost");
    QSignalSpy finished(m_network.get(), &NetworkConnectViewModel::networkConnectFinished);
    EXPECT_FALSE(m_network->networkConnect());
    EXPECT_TRUE(m_network->lookupPending());
    EXPECT_FALSE(m_network->networkConnect());  // ignored while pending
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_TRUE(finished.first().first().toBool());
    // The looked-up address replaces the name in the view model, and the credentials below carry
    // it too.
    EXPECT_EQ(m_network->serverIP(), "127.0.0.1");
    const std::vector<std::string> lines = m_peer.Take(4);
    // An assertion rather than an expectation, because lines[1] is read next. The two calls to
    // networkConnect together produce just one set of four messages.
    ASSERT_EQ(lines.size(), 4u);
    // An empty profile name travels as five blanks.
    EXPECT_EQ(lines[1], "DATUM_ZARN_CREDENTIALS DLH4AB 1234567 secret \"     \" A320DLH 0 0 0 127.0.0.1 6809");
}

TEST_F(NetworkConnectViewModelTest, ObserverAndFollowMeCallsigns)
{
    establish();
    // The table below tells these apart. EDGG-ACH, without a division and with the position
    // "-ACH", is accepted under its plain id. OPS1, also without a division, needs the prefix
    // ZARN-. DE-EC has a division and is accepted as its id, but not with the prefix.
    const QJsonArray positions{
        QJsonObject{{"id", "EDGG-ACH"}, {"divisionId", ""}, {"staffPositionId", "-ACH"}},
        QJsonObject{{"id", "OPS1"}, {"divisionId", ""}, {"staffPositionId", "-OPS"}},
        QJsonObject{{"id", "DE-EC"}, {"divisionId", "DE"}, {"staffPositionId", "-EC"}},
    };
    prepare("Hans", "Muster", positions);
    // With both flags set the observer rule decides: "abc_obs" passes although it is no follow-me
    // callsign. For follow me the table accepts four letters, "_FM_" and at least one character:
    // EDDF_FM_1 passes, while EDF_FM_1 is a letter short and EDDF_FM_ has nothing after the last
    // underscore.
    struct
    {
        bool observer, followMe;
        const char* callsign;
        const char* alert;  // "" when accepted
        const char* notice;
    } cases[] = {
        {true, false, "EDGG-ACH", "",
         "You are connected as Observer. Your aircraft will not be displayed on the network."},
        {true, false, "ZARN-OPS1", "", "You are connected as Observer."},
        {true, false, "OPS1", "Please use _OBS for observers (or shared cockpit).", ""},
        {true, false, "de-ec", "", "You are connected as Observer."},
        {true, false, "ZARN-DE-EC", "Please use _OBS for observers (or shared cockpit).", ""},
        {true, false, "dlh4ab_obs", "", "You are connected as Observer."},
        {true, true, "abc_obs", "", "You are connected as Observer."},
        {false, true, "EDDF_FM_1", "", "You are connected as Follow Me."},
        {false, true, "EDDF_FM_A1 X", "Callsign may contain only letters, digits, '_' and '-'", ""},
        {false, true, "EDDF_FM_12B", "", "You are connected as Follow Me."},
        {false, true, "EDF_FM_1", "Invalid callsign format for follow me.", ""},
        {false, true, "EDDF_FM_", "Invalid callsign format for follow me.", ""},
        {false, true, "EDDF-FM-1", "Invalid callsign format for follow me.", ""},
    };
    for (const auto& c : cases)
    {
        // Both flags are set for every row, since the view model keeps those of the row before.
        m_network->setConnectAsObserver(c.observer);
        m_network->setConnectAsFollowMe(c.followMe);
        m_network->setCallsign(c.callsign);
        m_alerts->clear();
        const bool started = m_network->networkConnect();
        // An empty alert text marks an accepted row, so !*c.alert is true exactly when the connect
        // should start.
        EXPECT_EQ(started, !*c.alert) << c.callsign;
        EXPECT_EQ(lastAlert().toStdString(), c.alert) << c.callsign;
        // Even with a count of 0 Take listens for 50 ms, so a refused connect that sends something
        // is noticed.
        const std::vector<std::string> lines = m_peer.Take(started ? 4 : 0);
        if (started)
        {
            ASSERT_EQ(lines.size(), 4u) << c.callsign;
            // Both flags travel in the credentials.
            const std::string flags =
                std::string(" ") + (c.observer ? "1" : "0") + " " + (c.followMe ? "1" : "0") + " ";
            EXPECT_NE(lines[1].find(flags), std::string::npos) << lines[1];
            settle();
            // The notice is expected as the newest row of the active frequency's messages. Only
            // its beginning is compared, so more text may follow it.
            const QString lastLog = m_messages->activeFrequencyMessagesListModel()
                                        ->data(m_messages->activeFrequencyMessagesListModel()->index(
                                                   m_messages->activeFrequencyMessagesListModel()->rowCount() - 1, 0),
                                               Qt::UserRole + 1)
                                        .toString();
            EXPECT_TRUE(lastLog.startsWith(c.notice)) << c.callsign;
            // One connect at a time: the session logs in before the next case connects.
            m_peer.plugin.Send(datum(0xDDE1, c.callsign));
            ASSERT_TRUE(waitUntil([&] { return !m_network->connecting(); })) << c.callsign;
        }
        else
        {
            EXPECT_TRUE(lines.empty()) << c.callsign;
        }
    }
}
}
