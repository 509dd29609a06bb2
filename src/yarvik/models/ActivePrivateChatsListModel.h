#pragma once
// The open private chats, in the order they were opened, and whether any of them holds unread
// messages. GUI thread only.
//
// The chats are shared: the list, the main view model's selection and the views may hold one at
// the same time. A chat has no QObject parent (a parent would delete it under a shared pointer);
// it is deleted, later, when the last holder lets go, and QML never takes it over.

#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include "yarvik/models/BaseListModel.h"
#include "yarvik/models/PrivateChatListModel.h"

class ActivePrivateChatsListModel : public BaseListModel
{
    Q_OBJECT
    Q_PROPERTY(bool hasUnreadMessages READ hasUnreadMessages NOTIFY hasUnreadMessagesChanged)
public:
    enum Roles
    {
        EndpointIdRole = Qt::UserRole + 1,
        PrivateChatModelRole,
        HasUnreadMessagesRole
    };

    // New chats name the pilot by the callsign of `mirror`.
    explicit ActivePrivateChatsListModel(yarvik::SimulatorData* mirror = nullptr, QObject* parent = nullptr);

    // Exact, case-sensitive comparisons of endpoint ids throughout.
    bool hasActiveChatWithEndpoint(const QString& id) const;
    // A new chat appended as the last row; none when a chat with that id exists already.
    QSharedPointer<PrivateChatListModel> createActiveChatWithEndpoint(const QString& id);
    QSharedPointer<PrivateChatListModel> getPrivateChatModelByEndpoint(const QString& id) const;
    void closeChat(const QString& id);
    // Sets the chat's unread flag and reports its row changed (also when the flag was so already).
    void setHasUnreadMessages(const QString& id, bool hasUnreadMessages);

    bool hasUnreadMessages() const;

    QHash<int, QByteArray> roleNames() const override;

signals:
    void hasUnreadMessagesChanged();

private:
    int rowTotal() const override { return int(m_chats.size()); }
    QVariant rowData(int row, int role) const override;
    int rowOf(const QString& id) const;
    int rowOf(const PrivateChatListModel* chat) const;

    QPointer<yarvik::SimulatorData> m_mirror;
    QList<QSharedPointer<PrivateChatListModel>> m_chats;
};
