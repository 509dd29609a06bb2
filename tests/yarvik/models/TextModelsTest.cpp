// The frequency log, the ATIS lines and the private chats: their rows, their texts, and the
// rich text of the log that must never turn received text into markup.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSignalSpy>

#include "ModelTestSupport.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/models/ATISListModel.h"
#include "yarvik/models/ActiveFrequencyMessagesListModel.h"
#include "yarvik/models/ActivePrivateChatsListModel.h"

namespace
{
// Appends lines and chats to the text models and checks three things together: the rows read with
// get(), the joined text, and the signals sent on the way. Most tests also attach Qt's model
// checker, so a wrongly announced insertion or removal aborts the run at once. Chats are created
// through the chat list and shared with it, so a flag set on either side must show on the other.
// The mirror supplies the pilot's callsign for the test of chat texts.
class TextModelsTest : public ::testing::Test
{
protected:
    void SetUp() override { ensureApp(); }
    yarvik::SimulatorData mirror;
};

TEST_F(TextModelsTest, FrequencyLogRowsAndRichText)
{
    ActiveFrequencyMessagesListModel log;
    auto tester = checkModel(&log);
    QSignalSpy appended(&log, &ActiveFrequencyMessagesListModel::messageAppended);
    EXPECT_EQ(log.htmlText(), "");

    log.appendMessage("a", "white");
    log.appendMessage("b", "red");
    EXPECT_EQ(appended.count(), 2);
    // The break stands between messages only, so there is none before the first or after the last.
    EXPECT_EQ(log.htmlText(), R"(<font color="white">a</font><br><font color="red">b</font>)");
    EXPECT_EQ(log.property("htmlText").toString(), log.htmlText());
    EXPECT_EQ(log.get(1).toMap(), (QVariantMap{{"messageText", "b"}, {"messageColor", "red"}}));
    // Roles that the model does not name give an invalid value, both Qt's display role and the
    // number just past the last own role.
    EXPECT_FALSE(log.data(log.index(0), Qt::DisplayRole).isValid());
    EXPECT_FALSE(log.data(log.index(0), ActiveFrequencyMessagesListModel::MessageColorRole + 1).isValid());
    EXPECT_FALSE(log.get(2).isValid());
}

TEST_F(TextModelsTest, FrequencyLogShowsMarkupAsTextAndOnlyPlainColours)
{
    struct Case
    {
        QString text, color, html;
    };
    // In the text, <, > and & become entities while double quotes stay as they are. The colour
    // goes inside a quoted attribute, so only plain forms pass: letters alone, or # with 3, 6 or 8
    // hex digits in these cases. Anything else, such as the value with a quote that would end the
    // attribute, is replaced by white and the message is still shown.
    const Case cases[] = {
        {R"(<img src="http://x/y.png">)", "white", R"(<font color="white">&lt;img src="http://x/y.png"&gt;</font>)"},
        {"A&B </font><b>bold", "green", R"(<font color="green">A&amp;B &lt;/font&gt;&lt;b&gt;bold</font>)"},
        {"hex", "#00ff00", R"(<font color="#00ff00">hex</font>)"},
        {"short hex", "#0f0", R"(<font color="#0f0">short hex</font>)"},
        {"alpha hex", "#8000ff00", R"(<font color="#8000ff00">alpha hex</font>)"},
        {"too long", "#000000000", R"(<font color="white">too long</font>)"},
        {"too short", "#00", R"(<font color="white">too short</font>)"},
        {"not hex", "#00gg00", R"(<font color="white">not hex</font>)"},
        {"quote", R"(red" onclick="x)", R"(<font color="white">quote</font>)"},
        {"blank", "dark red", R"(<font color="white">blank</font>)"},
        {"empty", "", R"(<font color="white">empty</font>)"},
        {"digits", "123", R"(<font color="white">digits</font>)"},
    };
    for (const Case& c : cases)
    {
        // A new log for each case, since htmlText() joins all messages of a log.
        ActiveFrequencyMessagesListModel log;
        log.appendMessage(c.text, c.color);
        EXPECT_EQ(log.htmlText(), c.html) << c.color.toStdString();
        // The row keeps the text as received.
        EXPECT_EQ(log.get(0).toMap().value("messageText").toString(), c.text);
    }
}

TEST_F(TextModelsTest, AtisTextJoinsLinesWithoutLeadingBreak)
{
    ATISListModel atis;
    auto tester = checkModel(&atis);
    QSignalSpy appended(&atis, &ATISListModel::atisMessageAppended);
    atis.appendATISMessage("");
    atis.appendATISMessage("EDDF ATIS INFO A");
    atis.appendATISMessage("RWY 25L");
    EXPECT_EQ(appended.count(), 3);
    // The empty first message is a row and counts towards the 3, but adds no line break ahead of
    // the text.
    EXPECT_EQ(atis.text(), "EDDF ATIS INFO A\nRWY 25L");
    EXPECT_EQ(atis.count(), 3);
    EXPECT_EQ(atis.get(0).toMap(), (QVariantMap{{"atisMessage", ""}}));
    EXPECT_FALSE(atis.data(atis.index(1), Qt::DisplayRole).isValid());
    // Invokable from the views.
    EXPECT_TRUE(QMetaObject::invokeMethod(&atis, "appendATISMessage", Q_ARG(QString, "<b>")));
    EXPECT_EQ(atis.text(), "EDDF ATIS INFO A\nRWY 25L\n<b>");
}

TEST_F(TextModelsTest, ChatListCreatesFindsAndClosesChatsByExactId)
{
    ActivePrivateChatsListModel chats;
    auto tester = checkModel(&chats);

    const auto dlh = chats.createActiveChatWithEndpoint("DLH4AB");
    ASSERT_TRUE(dlh);
    EXPECT_EQ(dlh->endpointId(), "DLH4AB");
    // An id that is already open gives a null result, not the existing chat;
    // getPrivateChatModelByEndpoint() is the way to that one. The count stays at 1.
    EXPECT_FALSE(chats.createActiveChatWithEndpoint("DLH4AB"));
    EXPECT_EQ(chats.count(), 1);
    const auto lower = chats.createActiveChatWithEndpoint("dlh4ab");
    ASSERT_TRUE(lower);
    const auto wallop = chats.createActiveChatWithEndpoint("[WALLOP]");
    EXPECT_EQ(chats.count(), 3);

    EXPECT_TRUE(chats.hasActiveChatWithEndpoint("dlh4ab"));
    // A mere prefix of an open id does not match.
    EXPECT_FALSE(chats.hasActiveChatWithEndpoint("DLH4A"));
    EXPECT_EQ(chats.getPrivateChatModelByEndpoint("DLH4AB"), dlh);
    EXPECT_FALSE(chats.getPrivateChatModelByEndpoint("BAW1"));

    const QVariantMap row = chats.get(2).toMap();
    EXPECT_EQ(row.value("endpointId").toString(), "[WALLOP]");
    // The row exposes the very object the caller holds, not a copy, so messages appended through
    // either are the same.
    EXPECT_EQ(row.value("privateChatModel").value<QObject*>(), wallop.get());
    EXPECT_EQ(row.value("hasUnreadMessages").toBool(), false);

    chats.closeChat("BAW1");  // unknown: nothing
    chats.closeChat("dlh4ab");
    EXPECT_EQ(chats.count(), 2);
    // Removing row 1 moves the wallop chat up from row 2.
    EXPECT_EQ(chats.get(1).toMap().value("endpointId").toString(), "[WALLOP]");

    // A closed chat opened again starts empty; a holder of the old one keeps it readable.
    dlh->appendMessage(false, "hello");
    chats.closeChat("DLH4AB");
    const auto again = chats.createActiveChatWithEndpoint("DLH4AB");
    EXPECT_EQ(again->count(), 0);
    // The test's own shared pointer keeps the closed chat and its one message alive, while the new
    // chat for the same id is a separate object.
    EXPECT_EQ(dlh->count(), 1);
}

TEST_F(TextModelsTest, UnreadFlagsNotifyRowsAndTheList)
{
    ActivePrivateChatsListModel chats;
    auto tester = checkModel(&chats);
    const auto a = chats.createActiveChatWithEndpoint("A");
    const auto b = chats.createActiveChatWithEndpoint("B");
    QSignalSpy listUnread(&chats, &ActivePrivateChatsListModel::hasUnreadMessagesChanged);
    QSignalSpy chatUnread(b.get(), &PrivateChatListModel::hasUnreadMessagesChanged);
    // Attached alongside the two flag spies because row updates and flag changes follow different
    // rules: a repeated set reports the row but not the flag.
    QSignalSpy rowsChanged(&chats, &QAbstractItemModel::dataChanged);

    chats.setHasUnreadMessages("B", true);
    EXPECT_TRUE(chats.hasUnreadMessages());
    EXPECT_TRUE(chats.get(1).toMap().value("hasUnreadMessages").toBool());
    EXPECT_EQ(chatUnread.count(), 1);
    EXPECT_EQ(listUnread.count(), 1);

    rowsChanged.clear();
    chats.setHasUnreadMessages("B", true);  // already so: the row is still reported, the flag signals nothing
    EXPECT_GE(rowsChanged.count(), 1);
    EXPECT_EQ(rowsChanged.last().at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(chatUnread.count(), 1);
    EXPECT_EQ(listUnread.count(), 1);

    chats.setHasUnreadMessages("X", true);  // unknown: nothing
    // A chat cleared directly (the view model's selection) updates its row and the list too.
    rowsChanged.clear();
    b->setHasUnreadMessages(false);
    EXPECT_FALSE(chats.hasUnreadMessages());
    // The list's flag has gone to true and back to false, one signal each.
    EXPECT_EQ(listUnread.count(), 2);
    EXPECT_EQ(rowsChanged.count(), 1);

    // Closing the only unread chat clears the list's flag.
    chats.setHasUnreadMessages("A", true);
    chats.closeChat("A");
    EXPECT_FALSE(chats.hasUnreadMessages());
    // Two more signals: A turning unread makes 3, and closing it makes 4.
    EXPECT_EQ(listUnread.count(), 4);
    // The pointer keeps the closed chat alive, so this change really happens; the count below
    // shows that the list no longer listens to it.
    a->setHasUnreadMessages(false);  // a closed chat no longer counts
    EXPECT_EQ(listUnread.count(), 4);
}

TEST_F(TextModelsTest, ChatTextNamesTheSpeakersWithTheCurrentCallsign)
{
    // The fixture owns the mirror, so it outlives the list and the chats that read the callsign
    // from it.
    ActivePrivateChatsListModel chats(&mirror);
    const auto chat = chats.createActiveChatWithEndpoint("DLH4AB");
    auto tester = checkModel(chat.get());
    QSignalSpy textChanged(chat.get(), &PrivateChatListModel::textChanged);

    mirror.setNetworkCallsign("ABC123");
    chat->appendMessage(false, "hello");
    chat->appendMessage(true, "hi there");
    EXPECT_EQ(textChanged.count(), 2);

    // The minutes are read back from the rows, because the clock may pass a full minute between
    // the two messages.
    const QString minute0 = chat->get(0).toMap().value("timestamp").toDateTime().toString("mm");
    const QString minute1 = chat->get(1).toMap().value("timestamp").toDateTime().toString("mm");
    EXPECT_EQ(chat->text(), QString("DLH4AB (%1)> hello\nABC123 (%2)> hi there\n").arg(minute0, minute1));
    EXPECT_EQ(chat->get(1).toMap().value("timestamp").toDateTime().timeSpec(), Qt::UTC);
    EXPECT_EQ(chat->get(1).toMap().value("direction").toBool(), true);
    // Without a third argument the sender is empty, and received lines are then headed by the
    // endpoint's id.
    EXPECT_EQ(chat->get(1).toMap().value("source").toString(), "");

    EXPECT_EQ(chat->get(1).toMap().value("chatLine").toString(), QString("ABC123 (%1)> hi there").arg(minute1));

    // The pilot's lines follow the callsign current when the text is read, and the chat view's
    // rows are told to read theirs again.
    QSignalSpy rowsChanged(chat.get(), &QAbstractItemModel::dataChanged);
    mirror.setNetworkCallsign("");
    // An empty callsign is shown as ME. The stored message is unchanged: the speaker's name is put
    // in when the text is read.
    EXPECT_EQ(chat->text(), QString("DLH4AB (%1)> hello\nME (%2)> hi there\n").arg(minute0, minute1));
    ASSERT_EQ(rowsChanged.count(), 1);
    // Argument 1 of dataChanged is the last row of the changed range, here the pilot's own line at
    // row 1.
    EXPECT_EQ(rowsChanged[0][1].value<QModelIndex>().row(), 1);
    EXPECT_EQ(chat->get(1).toMap().value("chatLine").toString(), QString("ME (%1)> hi there").arg(minute1));

    // In the wallop chat, received lines name their sender.
    const auto wallop = chats.createActiveChatWithEndpoint("[WALLOP]");
    wallop->appendMessage(false, "check your squawk", "ABC_SUP");
    wallop->appendMessage(true, "roger");
    // The callsign is still empty, hence ME. The minutes are matched as two digits because their
    // value depends on when the test runs.
    EXPECT_TRUE(QRegularExpression(R"(^ABC_SUP \(\d\d\)> check your squawk\nME \(\d\d\)> roger\n$)")
                    .match(wallop->text())
                    .hasMatch())
        << wallop->text().toStdString();
}

TEST_F(TextModelsTest, ChatPropertiesSignalOnlyOnChange)
{
    PrivateChatListModel chat;
    QSignalSpy idChanged(&chat, &PrivateChatListModel::endpointIdChanged);
    QSignalSpy unreadChanged(&chat, &PrivateChatListModel::hasUnreadMessagesChanged);
    chat.setEndpointId("A");
    chat.setEndpointId("A");
    // A new chat has no unread messages, so this is no change; of the three calls only the first
    // true signals.
    chat.setHasUnreadMessages(false);
    chat.setHasUnreadMessages(true);
    chat.setHasUnreadMessages(true);
    EXPECT_EQ(idChanged.count(), 1);
    EXPECT_EQ(unreadChanged.count(), 1);
}
}  // namespace
