/*
 * Holds the messages of one conversation and builds each chat line when it is read, so no line is
 * stored. A line depends on the endpoint and the own callsign as well as on the message; when
 * either changes, reportLinesChanged() makes the views reread that role in all rows. Single rows
 * and the whole text() share lineOf() and so show the same words.
 */
#include "yarvik/models/PrivateChatListModel.h"

#include "yarvik/link/SimulatorData.h"

PrivateChatListModel::PrivateChatListModel(yarvik::SimulatorData* mirror, QObject* parent)
    : BaseListModel(parent), m_mirror(mirror)
{
    // Without a mirror no callsign is followed, and sent lines carry "ME".
    if (mirror)
        connect(mirror, &yarvik::SimulatorData::networkCallsignChanged, this,
                &PrivateChatListModel::reportLinesChanged);
}

void PrivateChatListModel::reportLinesChanged()
{
    // An empty list has no first or last row to name in the signal.
    if (!m_messages.isEmpty())
        emit dataChanged(index(0), index(int(m_messages.size()) - 1), {ChatLineRole});
}

QString PrivateChatListModel::ownCallsign() const
{
    const QString callsign = m_mirror ? m_mirror->networkCallsign() : QString();
    return callsign.isEmpty() ? QStringLiteral("ME") : callsign;
}

// Received lines name the endpoint, except in the wallop conversation, where each message names
// its own source. The callsign and the wallop flag are passed in so that text() works them out
// once for all messages.
QString PrivateChatListModel::lineOf(const Message& message, const QString& ownCallsign, bool wallop) const
{
    const QString& speaker = message.sent ? ownCallsign : (wallop ? message.source : m_endpointId);
    return speaker + QLatin1String(" (") + message.timestamp.toString(QStringLiteral("mm")) + QLatin1String(")> ") +
           message.text;
}

void PrivateChatListModel::setEndpointId(const QString& endpointId)
{
    if (m_endpointId == endpointId)
        return;
    m_endpointId = endpointId;
    emit endpointIdChanged();
    reportLinesChanged();
}

void PrivateChatListModel::setHasUnreadMessages(bool hasUnreadMessages)
{
    if (m_hasUnreadMessages == hasUnreadMessages)
        return;
    m_hasUnreadMessages = hasUnreadMessages;
    emit hasUnreadMessagesChanged();
}

void PrivateChatListModel::appendMessage(bool sent, const QString& text, const QString& source)
{
    const int row = int(m_messages.size());
    beginInsertRows({}, row, row);
    m_messages.append({sent, text, QDateTime::currentDateTimeUtc(), source});
    endInsertRows();
    // Comes after the row is in place, so a listener that calls text() finds the new message. The
    // unread flag is left to the caller.
    emit textChanged();
}

QString PrivateChatListModel::text() const
{
    const QString callsign = ownCallsign();
    const bool wallop = m_endpointId == QLatin1String(WallopEndpoint);
    QString out;
    for (const Message& message : m_messages)
    {
        out += lineOf(message, callsign, wallop);
        // Every line ends in a line break, the last one too; no messages give empty text.
        out += QLatin1Char('\n');
    }
    return out;
}

QVariant PrivateChatListModel::rowData(int row, int role) const
{
    const Message& message = m_messages[row];
    switch (role)
    {
    case DirectionRole: return message.sent;
    case TextMessageRole: return message.text;
    case TimestampRole: return message.timestamp;
    case SourceRole: return message.source;
    case ChatLineRole: return lineOf(message, ownCallsign(), m_endpointId == QLatin1String(WallopEndpoint));
    default: return {};
    }
}

QHash<int, QByteArray> PrivateChatListModel::roleNames() const
{
    return {{DirectionRole, "direction"},
            {TextMessageRole, "textMessage"},
            {TimestampRole, "timestamp"},
            {SourceRole, "source"},
            {ChatLineRole, "chatLine"}};
}
