#pragma once
// One private chat (or the wallop chat, endpoint "[WALLOP]"): its messages and the whole chat as
// plain text. GUI thread only.

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>

#include "yarvik/link/SimulatorData.h"
#include "yarvik/models/BaseListModel.h"

class PrivateChatListModel : public BaseListModel
{
    Q_OBJECT
    Q_PROPERTY(QString endpointId READ endpointId WRITE setEndpointId NOTIFY endpointIdChanged)
    Q_PROPERTY(bool hasUnreadMessages READ hasUnreadMessages WRITE setHasUnreadMessages NOTIFY hasUnreadMessagesChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
public:
    enum Roles
    {
        DirectionRole = Qt::UserRole + 1,
        TextMessageRole,
        TimestampRole,
        SourceRole,
        // The message as one line of the chat's text, without its line break; the chat view
        // shows these rows, so only the lines in sight are laid out.
        ChatLineRole
    };

    // The endpoint of the wallop chat, whose lines each name their sender.
    static constexpr const char* WallopEndpoint = "[WALLOP]";

    // The pilot's lines name the callsign of `mirror` (none: "ME").
    explicit PrivateChatListModel(yarvik::SimulatorData* mirror = nullptr, QObject* parent = nullptr);

    QString endpointId() const { return m_endpointId; }
    void setEndpointId(const QString& endpointId);
    bool hasUnreadMessages() const { return m_hasUnreadMessages; }
    void setHasUnreadMessages(bool hasUnreadMessages);

    // Appends a message stamped with the current UTC time; `sent` is true for the pilot's own.
    void appendMessage(bool sent, const QString& text, const QString& source = QString());

    // One line per message: "speaker (mm)> text\n", mm the UTC minute. The pilot's lines name the
    // network callsign current at the time of reading, "ME" while there is none.
    QString text() const;

    QHash<int, QByteArray> roleNames() const override;

signals:
    void endpointIdChanged();
    void hasUnreadMessagesChanged();
    void textChanged();

private:
    int rowTotal() const override { return int(m_messages.size()); }
    QVariant rowData(int row, int role) const override;

    struct Message;
    QString lineOf(const Message& message, const QString& ownCallsign, bool wallop) const;
    QString ownCallsign() const;
    // The lines name the endpoint and the pilot's current callsign: their rows change with them.
    void reportLinesChanged();

    struct Message
    {
        bool sent;
        QString text;
        QDateTime timestamp;
        QString source;
    };
    QPointer<yarvik::SimulatorData> m_mirror;
    QString m_endpointId;
    bool m_hasUnreadMessages = false;
    QList<Message> m_messages;
};
