/*
 * Holds one shared chat per endpoint id and passes the unread signals of its chats on as row
 * changes and as one flag for the whole list. createActiveChatWithEndpoint builds a chat, inserts
 * its row and connects it; closeChat takes the row out and cuts that connection. Lookups scan the
 * rows, so no index has to be kept in step when a row goes.
 */
#include "yarvik/models/ActivePrivateChatsListModel.h"
#include "yarvik/models/SharedObjectDeleter.h"

#include <QJSEngine>

#include <algorithm>

int ActivePrivateChatsListModel::rowOf(const QString& id) const
{
    for (int row = 0; row < m_chats.size(); ++row)
        if (m_chats[row]->endpointId() == id)
            return row;
    return -1;
}

int ActivePrivateChatsListModel::rowOf(const PrivateChatListModel* chat) const
{
    for (int row = 0; row < m_chats.size(); ++row)
        if (m_chats[row].get() == chat)
            return row;
    return -1;
}

ActivePrivateChatsListModel::ActivePrivateChatsListModel(yarvik::SimulatorData* mirror, QObject* parent)
    : BaseListModel(parent), m_mirror(mirror)
{
}

bool ActivePrivateChatsListModel::hasActiveChatWithEndpoint(const QString& id) const { return rowOf(id) >= 0; }

QSharedPointer<PrivateChatListModel> ActivePrivateChatsListModel::createActiveChatWithEndpoint(const QString& id)
{
    if (hasActiveChatWithEndpoint(id))
        return {};
    QSharedPointer<PrivateChatListModel> chat(new PrivateChatListModel(m_mirror), &deleteSharedObject);
    QJSEngine::setObjectOwnership(chat.get(), QJSEngine::CppOwnership);
    // Set before the row goes in, because a view may read the row as soon as endInsertRows
    // announces it.
    chat->setEndpointId(id);

    const int row = int(m_chats.size());
    beginInsertRows({}, row, row);
    m_chats.append(chat);
    endInsertRows();

    // The handler captures the bare pointer: a shared one would be held by the chat's own
    // connection and keep the chat alive.
    PrivateChatListModel* raw = chat.get();
    connect(raw, &PrivateChatListModel::hasUnreadMessagesChanged, this, [this, raw] {
        // Looked up at each signal, since closing an earlier chat moves this one up: row 2 becomes
        // row 1.
        const int at = rowOf(raw);
        if (at >= 0)
            emit dataChanged(index(at), index(at), {HasUnreadMessagesRole});
        emit hasUnreadMessagesChanged();
    });
    return chat;
}

QSharedPointer<PrivateChatListModel> ActivePrivateChatsListModel::getPrivateChatModelByEndpoint(const QString& id) const
{
    const int row = rowOf(id);
    return row >= 0 ? m_chats[row] : nullptr;
}

void ActivePrivateChatsListModel::closeChat(const QString& id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    // This local share keeps the chat alive for the disconnect and the unread check below, even if
    // the list was its last holder.
    const QSharedPointer<PrivateChatListModel> chat = m_chats.takeAt(row);
    endRemoveRows();
    // A holder elsewhere keeps the chat alive, but it no longer counts for the list.
    disconnect(chat.get(), nullptr, this, nullptr);
    if (chat->hasUnreadMessages())
        emit hasUnreadMessagesChanged();
}

void ActivePrivateChatsListModel::setHasUnreadMessages(const QString& id, bool hasUnreadMessages)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    m_chats[row]->setHasUnreadMessages(hasUnreadMessages);
    emit dataChanged(index(row), index(row), {HasUnreadMessagesRole});
}

bool ActivePrivateChatsListModel::hasUnreadMessages() const
{
    // Worked out on each read; an empty list gives false.
    return std::any_of(m_chats.cbegin(), m_chats.cend(), [](const auto& chat) { return chat->hasUnreadMessages(); });
}

QVariant ActivePrivateChatsListModel::rowData(int row, int role) const
{
    const auto& chat = m_chats[row];
    switch (role)
    {
    case EndpointIdRole: return chat->endpointId();
    case PrivateChatModelRole: return QVariant::fromValue<QObject*>(chat.get());
    case HasUnreadMessagesRole: return chat->hasUnreadMessages();
    default: return {};
    }
}

QHash<int, QByteArray> ActivePrivateChatsListModel::roleNames() const
{
    return {{EndpointIdRole, "endpointId"},
            {PrivateChatModelRole, "privateChatModel"},
            {HasUnreadMessagesRole, "hasUnreadMessages"}};
}
