/*
 * Holds the servers offered for connecting as rows for the views. Loading clears the rows, adds
 * the usable entries of the web answer and then a fixed local one, and hands the voice server's
 * address back to the caller instead of listing it. Rows are appended first and, where asked, the
 * entire list is then reordered by load, lowest first, with the views' persistent indexes moved
 * along.
 */
#include "yarvik/viewmodels/ServerListModel.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

QString ServerListModel::loadWebServerList(const QJsonDocument& document)
{
    clear();
    QString voiceServer;
    // A document that is not an array yields no entries, which leaves just the local row and an
    // empty voice server.
    for (const QJsonValue& value : document.array())
    {
        const QJsonObject server = value.toObject();
        const QString id = server.value(QLatin1String("id")).toString();
        const QString ip = server.value(QLatin1String("ip")).toString();
        const QString type = server.value(QLatin1String("type")).toString();
        const int users = server.value(QLatin1String("currentConnections")).toInt();
        const int maxUsers = server.value(QLatin1String("maximumConnections")).toInt();
        // Also drops entries whose maximum is missing, since toInt then gives 0; this applies to
        // voice servers too.
        if (maxUsers <= 0)
            continue;
        if (type == QLatin1String("N"))
            addServer(id, ip, users, maxUsers, !id.contains(QLatin1String(WebSocketMarker)));
        else if (type == QLatin1String("U"))
            voiceServer = ip;
    }
    // Added last and unsorted: its load of 0 would otherwise move it ahead of the busier servers.
    addServer(QStringLiteral("Connector"), QStringLiteral("127.0.0.1"), 0, 100, false);
    return voiceServer;
}

void ServerListModel::addServer(const QString& name, const QString& ip, int users, int maxUsers, bool sortByLoad)
{
    // A percentage: 30 of 120 users gives 25.0. The check avoids dividing by zero.
    Server server{name, ip, users, maxUsers, maxUsers > 0 ? double(users) / double(maxUsers) * 100.0 : 0.0};
    const int row = int(m_servers.size());
    beginInsertRows(QModelIndex(), row, row);
    m_servers.append(server);
    endInsertRows();
    if (!sortByLoad)
        return;
    // Stable, so rows of equal load keep their order; announced as a new layout so views follow.
    emit layoutAboutToBeChanged();
    // Taken after the announcement, because views may create persistent indexes in response to it.
    const QModelIndexList before = persistentIndexList();
    QList<int> order(m_servers.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return m_servers[a].load < m_servers[b].load; });
    QList<Server> sorted;
    // The inverse of order. Loads 20, 50, 30 give order 0, 2, 1, so old row 1 moves to row 2 and
    // old row 2 to row 1.
    QList<int> newRowOf(m_servers.size());
    for (int i = 0; i < order.size(); ++i)
    {
        sorted.append(m_servers[order[i]]);
        newRowOf[order[i]] = i;
    }
    m_servers = sorted;
    QModelIndexList after;
    // this-> is needed because the loop variable hides the index() method. Both lists must match
    // entry by entry.
    for (const QModelIndex& index : before)
        after.append(this->index(newRowOf[index.row()], index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void ServerListModel::clear()
{
    beginResetModel();
    m_servers.clear();
    endResetModel();
}

QString ServerListModel::getIpByIndex(int index) const
{
    // Covers a view's -1 for no selection.
    if (index < 0 || index >= m_servers.size())
        return {};
    return m_servers[index].ip;
}

QVariant ServerListModel::rowData(int row, int role) const
{
    // Not range-checked here, so row must be an existing one.
    const Server& server = m_servers[row];
    switch (role)
    {
    case NameRole: return server.name;
    case IpRole: return server.ip;
    case UsersRole: return server.users;
    case MaxUsersRole: return server.maxUsers;
    case NameAndLoadRole:
        return server.name + QStringLiteral(" (") + QString::number(server.load, 'f', 1) + QStringLiteral("%)");
    default: return {};
    }
}

QHash<int, QByteArray> ServerListModel::roleNames() const
{
    // Views use these names; a new role needs an entry here and a case in rowData.
    return {{NameRole, "name"},
            {IpRole, "ip"},
            {UsersRole, "users"},
            {MaxUsersRole, "maxUsers"},
            {NameAndLoadRole, "nameAndLoad"}};
}
