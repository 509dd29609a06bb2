// The main view model with the real link client and the plugin stand-in: what typed text and dot
// commands send, the frequency log, private-chat routing and selection, retuning, what the
// plugin's reports change, the clock, and changes made from another thread.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTextStream>

#include <thread>

#include "LinkFixture.h"
#include "yarvik/viewmodels/AddKivTestAircraftViewModel.h"
#include "yarvik/viewmodels/AudioSettingsViewModel.h"
#include "yarvik/viewmodels/ClockViewModel.h"
#include "yarvik/viewmodels/MainViewModel.h"
#include "yarvik/viewmodels/MessagesViewModel.h"
#include "yarvik/viewmodels/RadiosViewModel.h"
#include "yarvik/viewmodels/ViewModelLinkEffects.h"
#include "yarvik/web/ZarnApi.h"

namespace
{
class MainViewModelTest : public LinkFixture
{
protected:
    void SetUp() override
    {
        // The base creates `m_client` and `m_mirror`, whose raw pointers the constructors below
        // receive, so it has to run first.
        LinkFixture::SetUp();
        m_api = std::make_unique<ZarnApi>(nullptr);
        m_main = std::make_unique<MainViewModel>(m_api.get(), m_client.get(), m_config.get());
        m_messages = std::make_unique<MessagesViewModel>(m_client.get(), m_mirror.get());
        m_radios = std::make_unique<RadiosViewModel>(m_client.get(), m_mirror.get(), m_config.get());
        // The lambda reads `m_now` at each call, so a test that assigns `m_now` moves the log's
        // times and the clock's texts together.
        m_messages->setClock([this] { return m_now; });
        m_audio = std::make_unique<AudioSettingsViewModel>(m_client.get());
        m_clock = std::make_unique<ClockViewModel>();
        m_clock->setClock([this] { return m_now; });
        m_testAircraft = std::make_unique<AddKivTestAircraftViewModel>(m_client.get(), m_mirror.get());
        m_messages->setTestAircraft(m_testAircraft.get());
        m_effects = std::make_unique<ViewModelLinkEffects>(m_main.get(), m_messages.get(), m_radios.get(),
                                                           m_audio.get(), m_clock.get(), nullptr);
        // Installed before the link comes up, so that whatever the plugin side reports from the
        // first moment on already has its receiver.
        m_client->setEffects(m_effects.get());
        // Comes last because reports may arrive from here on. A failed ASSERT inside `establish()`
        // returns from that helper alone, but googletest then skips the test body.
        establish();
    }

    void TearDown() override
    {
        // The base disconnects, lets queued effects run and detaches `m_effects` from the client
        // while the view models still exist. Resetting them first would let a late report reach a
        // destroyed object.
        LinkFixture::TearDown();
        m_testAircraft.reset();
        m_clock.reset();
        m_audio.reset();
        m_radios.reset();
        m_messages.reset();
        m_main.reset();
        m_api.reset();
    }

    // The log's rows as "text|colour".
    QStringList log() const
    {
        QStringList rows;
        ActiveFrequencyMessagesListModel* model = m_messages->activeFrequencyMessagesListModel();
        for (int row = 0; row < model->rowCount(); ++row)
        {
            const QModelIndex index = model->index(row, 0);
            // The first user role holds the row's text and the second its colour; joined, one
            // string comparison checks both.
            rows << model->data(index, Qt::UserRole + 1).toString() + "|" +
                        model->data(index, Qt::UserRole + 2).toString();
        }
        return rows;
    }

    // The local minute of the fixed clock, as the log shows it.
    QString minute() const { return m_now.toLocalTime().toString("mm"); }

    // Starts 30 s into a minute, which the clock tests count on: the next turn, 14:08:00, is half
    // a minute away. The log shows the local minute, 07 in zones a whole number of hours from UTC
    // but 37 in one shifted by half an hour, hence the conversion in `minute()`.
    QDateTime m_now = QDateTime(QDate(2026, 5, 17), QTime(14, 7, 30), Qt::UTC);
    std::unique_ptr<ZarnApi> m_api;
    std::unique_ptr<MainViewModel> m_main;
    std::unique_ptr<MessagesViewModel> m_messages;
    std::unique_ptr<RadiosViewModel> m_radios;
    std::unique_ptr<AudioSettingsViewModel> m_audio;
    std::unique_ptr<ClockViewModel> m_clock;
    std::unique_ptr<AddKivTestAircraftViewModel> m_testAircraft;
    std::unique_ptr<ViewModelLinkEffects> m_effects;
};

TEST_F(MainViewModelTest, TypedTextIsSimplifiedSentAndLogged)
{
    m_messages->sendMessageToActiveFrequency("  hello    world ");
    // An argument with a blank in it is quoted on the wire; a single word, as in the "hi" case
    // below, goes out bare.
    EXPECT_EQ(m_peer.NextLine(), "CL_TEXT_MESSAGE @ \"hello world\"");
    settle();
    EXPECT_EQ(log(), QStringList{"ME (" + minute() + ")> hello world|green"});

    // Blanks only: nothing to send and nothing logged.
    m_messages->sendMessageToActiveFrequency("   ");
    m_messages->sendMessageToActiveFrequency("");
    EXPECT_TRUE(m_peer.Lines().empty());

    // Until the mirror knows a network callsign, the pilot's own rows are signed ME; from here on
    // they carry the callsign.
    m_mirror->setNetworkCallsign("DLH4AB");
    m_messages->sendMessageToActiveFrequency("hi");
    EXPECT_EQ(m_peer.NextLine(), "CL_TEXT_MESSAGE @ hi");
    settle();
    EXPECT_EQ(log().last(), "DLH4AB (" + minute() + ")> hi|green");
}

TEST_F(MainViewModelTest, DotCommandsSendTheirMessagesAndNothingToTheFrequency)
{
    // The `.position` row prints this place with four decimals and 1400 ft: both 1487 and 1470
    // give 1400 when cut down to whole hundreds, while rounding to the nearest would give 1500.
    // The test aircraft commands use a spot 0.000318 degrees north and 0.000479 degrees east of
    // it, about 35 m each way, and send the longitude first.
    m_mirror->setPosition(48.35378, 11.78609, 1487, true, 1470);
    // The rows run in order on the same view models, so earlier ones matter to later ones:
    // `.syncacftmodel` sends B738DLH because `.chgacftmodel` set it just before. A malformed
    // command raises an alert, while a value out of range, such as code 7800 with its non-octal
    // digit or 137.000 MHz, is dropped without one.
    struct
    {
        const char* typed;
        std::vector<std::string> wire;
        // `{m}` stands for the minute, which depends on the machine's time zone and so can't be
        // written into the table.
        const char* logged;  // the last log line, "" for none
        const char* alert;   // "" for none
    } cases[] = {
        {".x 7000", {"DATUM_XPDR_CODE_A 7000"}, "", ""},
        {".x 7800", {}, "", ""},
        {".x7000", {}, "", "Invalid command: .x7000"},
        {".C1 122.8", {"CL_RADIO_TUNE_FREQ 1 122800"}, "", ""},
        {".c2 136.975", {"CL_RADIO_TUNE_FREQ 2 136975"}, "", ""},
        {".c2 137.000", {}, "", ""},
        {".c1", {}, "", "Invalid command: .c1"},
        {".metar eddf", {"CL_REQUEST_METAR eddf"}, "", ""},
        {".wx EDDF", {"CL_REQUEST_METAR EDDF"}, "", ""},
        {".taf LFPG", {"CL_REQUEST_TAF LFPG"}, "", ""},
        {".atis EDDF_ATIS", {"CL_REQUEST_ATIS EDDF_ATIS"}, "", ""},
        {".info abc123", {"CL_REQUEST_INFO abc123"}, "", ""},
        {".wallop need help at EDDF",
         {"CL_WALLOP \"need help at EDDF\""},
         "ME ({m})>  [WALLOP] need help at EDDF|green",
         ""},
        {".wallop", {}, "", ""},
        {".broadcast hi all", {"CL_BROADCAST_MESSAGE \"hi all\""}, "ME ({m})>  [BROADCAST] hi all|red", ""},
        {".kill ABC123", {}, "", "Reason for killing not provided."},
        {".kill ABC123 spamming the frequency", {"CL_KILL ABC123 \"spamming the frequency\""}, "", ""},
        {".addacftmodel a320", {"CL_REQUEST_ADD_TEST_AIRCRAFT KIV01 A320 11.786569 48.354098 0"}, "", ""},
        {".chgacftmodel b738dlh", {"CL_REQUEST_ADD_TEST_AIRCRAFT KIV01 B738DLH 11.786569 48.354098 0"}, "", ""},
        {".syncacftmodel", {"CL_REQUEST_ADD_TEST_AIRCRAFT KIV01 B738DLH 11.786569 48.354098 0"}, "", ""},
        {".delacftmodel", {"CL_REQUEST_DEL_TEST_AIRCRAFT KIV01"}, "", ""},
        {".position", {}, "POSITION ({m})> +48.3538+011.7861/ (1400 ft)|green", ""},
        {".foo bar", {}, "", "Invalid command: .foo"},
    };
    QSignalSpy alerts(m_messages.get(), &MessagesViewModel::alertRequested);
    for (const auto& c : cases)
    {
        // The spy collects over the whole loop, so it is emptied for each row to make the count
        // below belong to this command.
        alerts.clear();
        const int logRows = log().size();
        // A command refused with an alert stays in the field for the pilot to correct.
        EXPECT_EQ(m_messages->sendMessageToActiveFrequency(c.typed), !*c.alert) << c.typed;
        EXPECT_EQ(m_peer.Take(c.wire.size()), c.wire) << c.typed;
        settle();
        const QString expectedLog = QString(c.logged).replace("{m}", minute());
        // With no expected text, the row count must be unchanged; comparing the last row would
        // only find the one an earlier command left.
        if (expectedLog.isEmpty())
            EXPECT_EQ(log().size(), logRows) << c.typed;
        else
            EXPECT_EQ(log().value(log().size() - 1), expectedLog) << c.typed;
        EXPECT_EQ(alerts.size(), *c.alert ? 1 : 0) << c.typed;
        // A wrong alert count above doesn't stop the test, so the second condition keeps `first()`
        // from being called on an empty list.
        if (*c.alert && !alerts.isEmpty())
        {
            EXPECT_EQ(alerts.first().first().toString().toStdString(), c.alert);
        }
    }

    // The chat's field keeps a refused command too; a sent message or a command that ran is done.
    EXPECT_FALSE(m_messages->sendMessageToSelectedPrivateChat(".chta DLH4AB"));
    EXPECT_TRUE(m_messages->sendMessageToSelectedPrivateChat(".x 2000"));
    EXPECT_EQ(m_peer.NextLine(), "DATUM_XPDR_CODE_A 2000");
    // The result tells the view whether the field may be cleared, not whether a message went out:
    // with no chat selected there is no recipient, and it is still true.
    EXPECT_TRUE(m_messages->sendMessageToSelectedPrivateChat("hello, no chat selected"));

    // Without a model name the command asks the view for its popup; with one, as in the table
    // above, it sends the request directly.
    QSignalSpy popup(m_messages.get(), &MessagesViewModel::showAddKivTestAircraftPopupRequested);
    EXPECT_TRUE(m_messages->parseDotCommand(".addacftmodel"));
    EXPECT_EQ(popup.size(), 1);
    // False here means that the text is no dot command and is left to the caller.
    EXPECT_FALSE(m_messages->parseDotCommand("hello"));
}

TEST_F(MainViewModelTest, HelpShowsEveryLineOfTheHelpText)
{
    QFile help(":/zarn/imports/Yarvik/data/Help.txt");
    ASSERT_TRUE(help.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList expected;
    QTextStream lines(&help);
    while (!lines.atEnd())
        expected << lines.readLine() + "|white";
    // An empty help text would make the comparison below pass without showing anything.
    ASSERT_FALSE(expected.isEmpty());

    m_messages->sendMessageToActiveFrequency(".helpme");
    settle();
    // Comparing the whole log also shows that the typed command itself leaves no row.
    EXPECT_EQ(log(), expected);
    EXPECT_TRUE(m_peer.Lines(100).empty());
}

TEST_F(MainViewModelTest, InboundPrivateMessagesAndWallopsOpenAndSelectChats)
{
    m_mirror->setNetworkCallsign("DLH4AB");
    // The payload carries the text before the sender, the reverse of how a chat line reads.
    auto send = [&](uint16_t message, const std::string& text, const std::string& sender) {
        m_peer.plugin.Send(Payload(message).str(text).str(sender));
    };
    ActivePrivateChatsListModel* chats = m_messages->activePrivateChatsListModel();

    // Popup closed: the chat is created, selected and marked unread; a contact request also shows
    // in the log.
    send(0x2101, "Good day, please contact EDDF_TWR on 119.900", "EDDF_TWR");
    ASSERT_TRUE(waitUntil([&] { return m_messages->selectedPrivateChatName() == "EDDF_TWR"; }));
    EXPECT_TRUE(m_messages->selectedPrivateChatText().contains("EDDF_TWR"));
    EXPECT_TRUE(m_messages->selectedPrivateChatText().contains("please contact"));
    EXPECT_TRUE(chats->hasUnreadMessages());
    // Waited for separately, since the selected chat alone doesn't show that the log row has been
    // added too.
    ASSERT_TRUE(waitUntil([&] { return !log().isEmpty(); }));
    EXPECT_EQ(log().last(), "EDDF_TWR (" + minute() + ")> Good day, please contact EDDF_TWR on 119.900|orange");

    // From the server, or for another callsign: no chat.
    send(0x2101, "welcome", "SERVER");
    // Called directly, because the payload built by `send` has no field for a recipient. Neither
    // callsign here is DLH4AB.
    m_messages->processInboundTextMessage("AFR1", "BAW2", "not for us");
    // That nothing happens can't be waited for as a condition, so the loop runs for a fixed time
    // before the count is checked.
    settle(100);
    EXPECT_EQ(chats->rowCount(), 1);

    // A wallop goes to its own chat with the supervisor as the line's source.
    send(0x2102, "please check your squawk", "ABC_SUP");
    ASSERT_TRUE(waitUntil([&] { return m_messages->selectedPrivateChatName() == "[WALLOP]"; }));
    EXPECT_TRUE(m_messages->selectedPrivateChatText().startsWith("ABC_SUP ("));
    EXPECT_EQ(chats->rowCount(), 2);

    // Popup open on EDDF_TWR: a message from another station marks it unread and keeps the selection.
    m_messages->selectPrivateChatByEndpointId("EDDF_TWR");
    m_messages->setMessagesPopupVisible(true);
    send(0x2101, "hello", "AFR1");
    ASSERT_TRUE(waitUntil([&] { return chats->rowCount() == 3; }));
    EXPECT_EQ(m_messages->selectedPrivateChatName(), "EDDF_TWR");
    // Chats keep the order in which they were opened: EDDF_TWR is row 0, [WALLOP] row 1 and AFR1
    // row 2. The third user role is the unread mark.
    const QModelIndex afr = chats->index(2, 0);
    EXPECT_TRUE(chats->data(afr, Qt::UserRole + 3).toBool());
    EXPECT_FALSE(chats->data(chats->index(0, 0), Qt::UserRole + 3).toBool());

    // Sending in the selected chat, then in the wallop chat.
    m_messages->sendMessageToSelectedPrivateChat("  roger  119.9 ");
    EXPECT_EQ(m_peer.NextLine(), "CL_TEXT_MESSAGE EDDF_TWR \"roger 119.9\"");
    EXPECT_TRUE(
        m_messages->selectedPrivateChatText().contains(QRegularExpression("DLH4AB \\(\\d\\d\\)> roger 119.9\\n")));
    // The selected chat decides the kind of message: in this one, typed text goes out as a wallop
    // instead of a text message to a callsign.
    m_messages->selectPrivateChatByEndpointId("[WALLOP]");
    m_messages->sendMessageToSelectedPrivateChat("done");
    EXPECT_EQ(m_peer.NextLine(), "CL_WALLOP done");

    // Closing the selected chat empties the selection.
    QSignalSpy selection(m_messages.get(), &MessagesViewModel::selectedPrivateChatChanged);
    // The spy is created after the last selection, so the one signal it counts comes from this
    // close.
    m_messages->closePrivateChat("[WALLOP]");
    EXPECT_EQ(selection.size(), 1);
    EXPECT_TRUE(m_messages->selectedPrivateChatName().isEmpty());
    EXPECT_TRUE(m_messages->selectedPrivateChatText().isEmpty());
    EXPECT_EQ(chats->rowCount(), 2);
    // With no chat selected the text is dropped, and closing an unknown name has no effect on the
    // link; the check below covers both.
    m_messages->sendMessageToSelectedPrivateChat("nobody hears this");
    m_messages->closePrivateChat("NOBODY");
    EXPECT_TRUE(m_peer.Lines(100).empty());
}

// The typed name is turned to upper case before the chat is opened, so `dlh4ab` and a later DLH4AB
// share one chat.
TEST_F(MainViewModelTest, ChatCommandOpensTheChatAndAsksForThePopup)
{
    QSignalSpy popup(m_messages.get(), &MessagesViewModel::showMessagesPopupRequested);
    m_messages->sendMessageToActiveFrequency(".chat dlh4ab");
    EXPECT_EQ(m_messages->selectedPrivateChatName(), "DLH4AB");
    EXPECT_TRUE(m_messages->selectedPrivateChatText().contains("chat initialized with DLH4AB"));
    EXPECT_EQ(popup.size(), 1);
    // Again with the popup open: another note, no second request.
    m_messages->setMessagesPopupVisible(true);
    m_messages->showMessagesPopUp("DLH4AB");
    EXPECT_EQ(m_messages->selectedPrivateChatText().count("chat initialized with DLH4AB"), 2);
    EXPECT_EQ(popup.size(), 1);
    EXPECT_EQ(m_messages->activePrivateChatsListModel()->rowCount(), 1);
}

TEST_F(MainViewModelTest, RetuningAppliesTheAirbandAndShowsTheFrequencyAtOnce)
{
    // `com1` and `com2` are the mirror's values after the row, carried over from the rows before.
    // Frequencies are whole kHz, so 122.8 becomes 122800. A refused entry leaves both as they
    // were, and radio 3 is sent to the plugin without touching either.
    struct
    {
        int radio;
        const char* typed;
        const char* wire;  // "" for nothing sent
        int com1, com2;
    } cases[] = {
        {2, "118.000", "CL_RADIO_TUNE_FREQ 2 118000", 0, 118000},
        {1, "122.8", "CL_RADIO_TUNE_FREQ 1 122800", 122800, 118000},
        {1, "137.000", "", 122800, 118000},
        {2, "abc", "", 122800, 118000},
        {3, "121.500", "CL_RADIO_TUNE_FREQ 3 121500", 122800, 118000},
    };
    for (const auto& c : cases)
    {
        m_radios->tuneRadioToFrequency(c.radio, c.typed);
        const std::vector<std::string> lines = m_peer.Take(*c.wire ? 1 : 0);
        if (*c.wire)
            EXPECT_EQ(lines, std::vector<std::string>{c.wire}) << c.typed;
        else
            EXPECT_TRUE(lines.empty()) << c.typed;
        // Read without running the event loop first: the new frequency is put in the mirror by the
        // call itself, not by an answer from the plugin.
        EXPECT_EQ(m_mirror->radioCom1Freq(), c.com1) << c.typed;
        EXPECT_EQ(m_mirror->radioCom2Freq(), c.com2) << c.typed;
    }
}

TEST_F(MainViewModelTest, ViewActionsSendTheirMessages)
{
    // The toggle sends the opposite of the mirror's value, so this start value is what makes the
    // expected line end in 0.
    m_mirror->setRadioDualReceive(true);
    m_radios->setActiveRadio(2);
    m_radios->toggleRadioDualReceive();
    m_radios->setRadioVolume(1, 80);
    m_radios->toggleTransponderMode();
    m_radios->transponderIdent();
    m_audio->requestAudioEffects(false);
    m_audio->requestAudioLocalTest(true);
    m_audio->selectPTTKey();
    m_main->setTagging(true);
    m_main->setZARNUseWeather(true);
    m_messages->requestAirportATCList("EDDF");
    m_messages->requestATIS("EDDF_ATIS");
    // The lines follow the order of the calls. `setZARNUseWeather` has no line among them: the
    // airport request comes right after the label setting.
    const std::vector<std::string> expected = {
        "DATUM_RADIO_ACTIVEINDEX 2",     "DATUM_RADIO_DUAL_RECEIVE 0", "DATUM_RADIO_VOLUME 1 80",
        "CL_TRANSPONDER_TOGGLE",         "CL_TRANSPONDER_IDENT",       "DATUM_AUDIO_EFFECTS 0",
        "CL_REQUEST_AUDIO_LOCAL_TEST 1", "DATUM_AUDIO_PTT \"\"",       "DATUM_AC_LABEL 1",
        "CL_REQUEST_AIRPORT_ATC EDDF",   "CL_REQUEST_ATIS EDDF_ATIS"};
    EXPECT_EQ(m_peer.Take(expected.size()), expected);
    // A request for an ATIS puts a separator of 46 dashes in the list at once, ahead of the
    // answer.
    EXPECT_EQ(m_messages->atisListModel()->data(m_messages->atisListModel()->index(0, 0), Qt::UserRole + 1).toString(),
              QString(46, '-'));
}

TEST_F(MainViewModelTest, AtcStationsAreListedByDistance)
{
    // Builds one station entry as a payload of its own, to reuse the field writers. The distance
    // is its last field.
    auto station = [](const char* callsign, uint32_t distance) {
        return Payload(0).str(callsign).u32(122800).u8(5).str("Name").u8(4).u32(1).u32(distance);
    };
    Payload list(0x2200);
    // The entry count comes before the entries and must match the number of stations appended
    // below.
    list.u16(3);
    // Sent as 300, 5, 40, which is neither the sorted order nor its reverse; the expected result
    // isn't alphabetical either, so only sorting by distance gives it.
    for (const auto& [callsign, distance] : {std::pair{"FAR_CTR", 300u}, {"NEAR_TWR", 5u}, {"MID_APP", 40u}})
    {
        const Payload entry = station(callsign, distance);
        const std::vector<uint8_t>& bytes = entry.bytes();
        for (size_t i = 2; i < bytes.size(); ++i)  // the entry without the placeholder message number
            list.u8(bytes[i]);
    }
    m_peer.plugin.Send(list);
    ASSERT_TRUE(waitUntil([&] { return m_main->atcListModel()->rowCount() == 3; }));
    // The source model is only filled; the order comes from this proxy, so the rows are read
    // through it.
    QSortFilterProxyModel* sorted = m_main->atcListModelSorted();
    QStringList order;
    for (int row = 0; row < sorted->rowCount(); ++row)
        order << sorted->data(sorted->index(row, 0), ATCListModel::CallsignRole).toString();
    EXPECT_EQ(order, (QStringList{"NEAR_TWR", "MID_APP", "FAR_CTR"}));
}

TEST_F(MainViewModelTest, PluginReportsReachTheViewModelInOrder)
{
    // The first report below addresses this callsign, and its row is expected in #00ff00.
    m_config->setCallsign("DLH4AB");
    QSignalSpy volume2(m_radios.get(), &RadiosViewModel::radioCom2VolumeChanged);
    QSignalSpy ident(m_radios.get(), &RadiosViewModel::xpdrIdentAck);
    QSignalSpy ptt(m_audio.get(), &AudioSettingsViewModel::pttKeyUpdated);
    QSignalSpy flash(m_main.get(), &MainViewModel::requestFlashTaskbarIcon);
    // One batch covering a report of each kind. The volume reports show the radio numbering:
    // `3|40` sets COM2 to 40 and `1|70` sets COM1 to 70. In `1|0|0|1` the fields are voice active,
    // transmitting, then receiving on COM1 and COM2.
    m_peer.plugin.SendAll({
        Payload(0x2100).str("DLH4AB, climb FL100").str("EDDF_TWR"),
        Payload(0x2100).str("EDDF 171250Z").str("METAR"),
        Payload(0x2104).str("INFORMATION A"),
        Payload(0x2202).str("EDDF_TWR"),
        datum(0xDDE6, "3|40"),
        datum(0xDDE6, "1|70"),
        datum(0xDDE5, "1|0|0|1"),
        datum(0xDDEA, "0"),
        Payload(0x2310).u8(1),
        datum(0x0102, ""),
        datum(0xDDE9, "Control_R"),
        datum(0xDD00, "2"),
    });
    // The key and the network status are the last two reports of the batch. Reports are handled in
    // order, so once both have arrived the earlier ones have been applied and can be checked
    // without further waiting.
    ASSERT_TRUE(
        waitUntil([&] { return ptt.size() == 1 && m_mirror->networkStatus() == yarvik::SimulatorData::CONNECTED; }));
    EXPECT_EQ(log(), (QStringList{"EDDF_TWR (" + minute() + ")> DLH4AB, climb FL100|#00ff00",
                                  "METAR (" + minute() + ")> EDDF 171250Z|cyan",
                                  "NETWORK (" + minute() + ")> Connected to the network|green"}));
    EXPECT_EQ(m_messages->atisListModel()->data(m_messages->atisListModel()->index(0, 0), Qt::UserRole + 1).toString(),
              "INFORMATION A");
    EXPECT_EQ(m_messages->atisAtcList(), QStringList{"EDDF_TWR"});
    EXPECT_EQ(m_radios->radioCom2Volume(), 40);
    EXPECT_EQ(m_radios->radioCom1Volume(), 70);
    // One signal for two volume reports: the one for COM1 leaves COM2 alone.
    EXPECT_EQ(volume2.size(), 1);
    EXPECT_TRUE(m_radios->radioVoiceActive());
    EXPECT_FALSE(m_radios->radioVoiceTx());
    EXPECT_EQ(m_radios->radioVoiceRx(), (QList<bool>{false, true}));
    EXPECT_FALSE(m_audio->audioEffects());
    EXPECT_TRUE(m_audio->audioLocalTest());
    EXPECT_EQ(ident.size(), 1);
    // A key name that isn't a number passes through as it is; numeric codes are translated, as the
    // key capture test shows.
    EXPECT_EQ(ptt.first().first().toString(), "Control_R");
    EXPECT_EQ(flash.size(), 1);
    EXPECT_EQ(m_clock->connectedSince(), "00:00");
    // The online time shows hours and minutes and wraps after a day, so 25 hours read as 01:00.
    m_now = m_now.addSecs(25 * 3600);
    EXPECT_EQ(m_clock->connectedSince(), "01:00");
}

// The plugin answers a key capture with the key's X11 code: the pilot reads the key's name, and
// the name stays known when a later capture times out.
TEST_F(MainViewModelTest, CapturedPushToTalkKeyIsNamedAndKept)
{
    QSignalSpy ptt(m_audio.get(), &AudioSettingsViewModel::pttKeyUpdated);
    QSignalSpy named(m_audio.get(), &AudioSettingsViewModel::pttKeyNameChanged);
    // An empty report stands for a capture that timed out: it is still told to the listener, but
    // the kept name stays F9. A code with no known name falls back to its number, as in Key 250,
    // while code 10 gives the key's label, 1.
    const struct
    {
        const char* sent;
        const char* told;  // pttKeyUpdated
        const char* kept;  // pttKeyName afterwards
    } cases[] = {
        {"75", "F9", "F9"},
        {"", "", "F9"},
        {"105", "Right Ctrl", "Right Ctrl"},
        {"38", "A", "A"},
        {"250", "Key 250", "Key 250"},
        {"10", "1", "1"},
    };
    for (const auto& c : cases)
    {
        ptt.clear();
        m_peer.plugin.SendAll({datum(0xDDE9, c.sent)});
        ASSERT_TRUE(waitUntil([&] { return ptt.size() == 1; })) << c.sent;
        EXPECT_EQ(ptt.first().first().toString().toStdString(), c.told) << c.sent;
        EXPECT_EQ(m_audio->pttKeyName().toStdString(), c.kept) << c.sent;
    }
    // Six reports, one of them empty, and each of the other five names differs from the one before
    // it.
    EXPECT_EQ(named.size(), 5) << "a timed-out capture leaves the name as it was";
}

TEST_F(MainViewModelTest, ChangesFromAnotherThreadLandOnTheGuiThreadInOrder)
{
    QSignalSpy voice(m_radios.get(), &RadiosViewModel::radioVoiceStatusChanged);
    std::thread io([&] {
        m_messages->appendActiveFrequencyMessageFormatted("A", "first", "white");
        m_radios->updateRadioVolume(1, 10);
        m_radios->setRadioVoiceStatus(true, true, {true, false});
        m_messages->appendATISATCList("EDDF_APP");
        m_messages->appendActiveFrequencyMessageFormatted("B", "second", "white");
    });
    // The thread has finished, but its calls still wait in the GUI thread's queue because the
    // event loop hasn't run since. That makes the unchanged values below a certain result, not a
    // matter of timing.
    io.join();
    // Nothing the views read has changed on the other thread.
    EXPECT_EQ(m_radios->radioCom1Volume(), 50);
    EXPECT_TRUE(m_messages->atisAtcList().isEmpty());
    EXPECT_TRUE(log().isEmpty());
    // The second message was the last call made on the other thread, so its row shows that the
    // calls queued before it have run.
    ASSERT_TRUE(waitUntil([&] { return log().size() == 2; }));
    EXPECT_TRUE(log().first().startsWith("A ("));
    EXPECT_EQ(m_radios->radioCom1Volume(), 10);
    EXPECT_EQ(m_messages->atisAtcList(), QStringList{"EDDF_APP"});
    EXPECT_EQ(voice.size(), 1);
}

TEST_F(MainViewModelTest, ClockAndSettings)
{
    for (int i = 0; i < 11; ++i)
        m_clock->tick();
    EXPECT_EQ(m_clock->tickString(), "*");
    EXPECT_EQ(m_clock->utcTime(), "14:07");
    m_clock->setConnected();
    m_now = m_now.addSecs(90 * 60);
    EXPECT_EQ(m_clock->connectedSince(), "01:30");

    QSignalSpy shown(m_radios.get(), &RadiosViewModel::showEmittingStationNameChanged);
    // Setting the value it already has must not signal; the change to true that follows must,
    // once.
    m_radios->setShowEmittingStationName(m_radios->showEmittingStationName());
    EXPECT_EQ(shown.size(), 0);
    m_radios->setShowEmittingStationName(true);
    EXPECT_EQ(shown.size(), 1);
    // A separate configuration object reads the stored settings, which shows that the setter saved
    // the value and didn't just keep it in memory.
    ExternalUIConfiguration reloaded;
    reloaded.loadConfiguration();
    EXPECT_TRUE(reloaded.showEmittingStationName());

    m_main->setTaskbarAlert(false);
    EXPECT_FALSE(m_main->isFlashTaskbarIconEnabled());
    reloaded.loadConfiguration();
    EXPECT_FALSE(reloaded.alertTaskbarEnabled());
}

// The views re-read the clock texts only when they change: ticks within a minute signal nothing,
// the tick after the minute turns signals the new text, and the online time restarts at a connect.
TEST_F(MainViewModelTest, ClockTextsSignalTheMinute)
{
    m_clock->tick();  // the first tick tells the views the current texts
    QSignalSpy utc(m_clock.get(), &ClockViewModel::utcTimeChanged);
    QSignalSpy online(m_clock.get(), &ClockViewModel::connectedSinceChanged);
    QSignalSpy ticked(m_clock.get(), &ClockViewModel::ticked);
    // Twenty steps of 50 ms make one second, from 14:07:30 to 14:07:31, well within the minute.
    for (int i = 0; i < 20; ++i)
    {
        m_now = m_now.addMSecs(50);
        m_clock->tick();
    }
    EXPECT_EQ(ticked.size(), 20);
    EXPECT_EQ(utc.size(), 0);
    EXPECT_EQ(online.size(), 0);

    m_now = QDateTime(QDate(2026, 5, 17), QTime(14, 7, 59, 990), Qt::UTC);
    m_clock->tick();
    EXPECT_EQ(utc.size(), 0);
    // From 10 ms before the turn to 10 ms after it, at 14:08:00.010; the next tick must signal
    // exactly once.
    m_now = m_now.addMSecs(20);
    m_clock->tick();
    ASSERT_EQ(utc.size(), 1);
    EXPECT_EQ(m_clock->utcTime(), "14:08");

    // Connecting signals the restarted online time by itself, without a tick. Both clocks now turn
    // together: at 14:08:59.010 neither changes, and one second later the online time reaches a
    // full minute just as UTC shows 14:09.
    m_clock->setConnected();
    ASSERT_EQ(online.size(), 1);
    EXPECT_EQ(m_clock->connectedSince(), "00:00");
    m_now = m_now.addSecs(59);
    m_clock->tick();
    EXPECT_EQ(online.size(), 1);
    m_now = m_now.addSecs(1);
    m_clock->tick();
    ASSERT_EQ(online.size(), 2);
    EXPECT_EQ(m_clock->connectedSince(), "00:01");
    EXPECT_EQ(utc.size(), 2);
    EXPECT_EQ(m_clock->utcTime(), "14:09");
}

// Counts what is posted to an object for its thread to run (queued calls).
class QueuedCalls : public QObject
{
public:
    // A filter on the target sees its events before the target does. Qt requires both objects to
    // live in the same thread for this.
    explicit QueuedCalls(QObject* target) { target->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Queued calls are delivered as MetaCall events; the comparison adds 1 for those and 0 for
        // others. Returning false lets the event go on to the target, so counting doesn't change
        // what runs.
        count += event->type() == QEvent::MetaCall;
        return false;
    }
};

// The tick thread's ticks at rest reach the GUI thread only when a clock text is due to change (a
// minute turned, the clock set back), and tell the thread how long it may sleep; while someone
// listens to `ticked`, every tick emits it there and the next tick comes at its time.
TEST_F(MainViewModelTest, TimerTicksReachTheGuiThreadOnlyWithWorkThere)
{
    // Delivers what the set-up left queued, so that it isn't counted below.
    settle();
    QueuedCalls posted(m_clock.get());
    // Ticks come from a real second thread, as with the tick thread. The filter counts at
    // delivery, not at posting, so the loop must run after the join for the count to be up to
    // date.
    const auto timerTicks = [&](int count) {
        std::thread([&] {
            for (int i = 0; i < count; ++i)
                m_clock->timerTick();
        }).join();
        QCoreApplication::processEvents();
    };
    QSignalSpy utc(m_clock.get(), &ClockViewModel::utcTimeChanged);
    QSignalSpy online(m_clock.get(), &ClockViewModel::connectedSinceChanged);

    timerTicks(1);  // the first tells the views the current texts
    EXPECT_EQ(posted.count, 1);
    EXPECT_EQ(utc.size(), 1);
    timerTicks(20);
    EXPECT_EQ(posted.count, 1);
    EXPECT_EQ(m_clock->tickString(), "*");
    // Nothing due for 30 s: the tick thread may sleep ten seconds; ticks slept through still count.
    EXPECT_EQ(m_clock->timerTick(20), std::chrono::milliseconds(10000));
    EXPECT_EQ(m_clock->tickString(), "*");

    m_now = QDateTime(QDate(2026, 5, 17), QTime(14, 7, 59, 990), Qt::UTC);
    // Below the cap the answer is the time left to the turn: from 14:07:59.990 to 14:08:00 that is
    // 10 ms.
    EXPECT_EQ(m_clock->timerTick(), std::chrono::milliseconds(10));
    QCoreApplication::processEvents();
    EXPECT_EQ(posted.count, 1);
    m_now = m_now.addMSecs(20);
    timerTicks(1);
    EXPECT_EQ(posted.count, 2);
    ASSERT_EQ(utc.size(), 2);
    EXPECT_EQ(m_clock->utcTime(), "14:08");

    // More than an hour back: the shown text is out of date although no minute has turned
    // forwards, so this too must reach the GUI thread.
    m_now = QDateTime(QDate(2026, 5, 17), QTime(13, 0, 10), Qt::UTC);
    timerTicks(1);
    ASSERT_EQ(utc.size(), 3);
    EXPECT_EQ(m_clock->utcTime(), "13:00");

    // Online since 13:00:10: the online time turns at 13:01:10, the UTC time at 13:01:00.
    m_clock->setConnected();
    // Taken as a new base, so the counts below don't depend on whether connecting posted anything
    // itself.
    const int connected = posted.count;
    ASSERT_EQ(online.size(), 1);
    // Now 13:01:00: the UTC text turns while the online time stands at 50 s.
    m_now = m_now.addSecs(50);
    timerTicks(1);
    EXPECT_EQ(utc.size(), 4);
    EXPECT_EQ(online.size(), 1);
    // Now 13:01:09.999, one millisecond short of a full online minute: still the one call for the
    // UTC text and no more.
    m_now = m_now.addMSecs(9999);
    timerTicks(1);
    EXPECT_EQ(posted.count, connected + 1);
    m_now = m_now.addMSecs(1);
    timerTicks(1);
    EXPECT_EQ(posted.count, connected + 2);
    ASSERT_EQ(online.size(), 2);
    EXPECT_EQ(m_clock->connectedSince(), "00:01");

    std::atomic<bool> offTheGuiThread{false};
    int heard = 0;
    // Connected without a context object, so Qt runs the lambda on whichever thread emits the
    // signal. With a receiver in the GUI thread it would be queued there, and the thread check
    // would hold wherever the signal came from.
    const QMetaObject::Connection listener = QObject::connect(m_clock.get(), &ClockViewModel::ticked, [&] {
        ++heard;
        offTheGuiThread = offTheGuiThread || QThread::currentThread() != m_clock->thread();
    });
    timerTicks(3);
    EXPECT_EQ(heard, 3);
    EXPECT_FALSE(offTheGuiThread);
    // Zero tells the tick thread not to sleep past any tick while someone listens.
    EXPECT_EQ(m_clock->timerTick(), std::chrono::milliseconds(0));
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, 4);
    QObject::disconnect(listener);
    // With the listener gone, ticks go back to posting only for a due text, and none is due here.
    timerTicks(3);
    EXPECT_EQ(heard, 4);
    EXPECT_EQ(utc.size(), 4);
}
}
