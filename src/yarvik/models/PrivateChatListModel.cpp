#include "yarvik/models/PrivateChatListModel.h"

#include "yarvik/link/SimulatorData.h"

void PrivateChatListModel::setEndpointId(const QString& endpointId)
{
    if (m_endpointId == endpointId)
        return;
    m_endpointId = endpointId;
    emit endpointIdChanged();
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
    emit textChanged();
}

QString PrivateChatListModel::text() const
{
    QString ownCallsign = sYarvikSimulatorData ? sYarvikSimulatorData->networkCallsign() : QString();
    if (ownCallsign.isEmpty())
        ownCallsign = QStringLiteral("ME");
    const bool wallop = m_endpointId == QLatin1String(WallopEndpoint);

    QString out;
    for (const Message& message : m_messages)
    {
        const QString& speaker = message.sent ? ownCallsign : (wallop ? message.source : m_endpointId);
        out += speaker;
        out += QLatin1String(" (");
        out += message.timestamp.toString(QStringLiteral("mm"));
        out += QLatin1String(")> ");
        out += message.text;
        out += QLatin1Char('\n');
    }
    return out;
}

int PrivateChatListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant PrivateChatListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_messages.size())
        return {};
    const Message& message = m_messages[index.row()];
    switch (role)
    {
    case DirectionRole: return message.sent;
    case TextMessageRole: return message.text;
    case TimestampRole: return message.timestamp;
    case SourceRole: return message.source;
    default: return {};
    }
}

QHash<int, QByteArray> PrivateChatListModel::roleNames() const
{
    return {{DirectionRole, "direction"},
            {TextMessageRole, "textMessage"},
            {TimestampRole, "timestamp"},
            {SourceRole, "source"}};
}
