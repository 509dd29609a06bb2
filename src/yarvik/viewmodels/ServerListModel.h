#pragma once
// The network servers the pilot can choose, as the web API lists them, least loaded first; the
// local "Connector" entry comes last. GUI thread only.

#include <QJsonDocument>
#include <QList>
#include <QString>

#include "yarvik/models/BaseListModel.h"

class ServerListModel : public BaseListModel
{
    Q_OBJECT
public:
    enum ServerListRoles
    {
        NameRole = Qt::UserRole + 1,
        IpRole,
        UsersRole,
        MaxUsersRole,
        NameAndLoadRole,
    };
    Q_ENUM(ServerListRoles)

    struct Server
    {
        QString name;
        QString ip;
        int users = 0;
        int maxUsers = 0;
        double load = 0.0;  // users / maxUsers in per cent
    };

    // Servers whose name holds it take WebSocket connections only: they keep their place unsorted.
    static constexpr const char* WebSocketMarker = "WS";

    using BaseListModel::BaseListModel;

    // Replaces the rows by the network servers ("N") of the web API's server list, then the local
    // "Connector" entry; returns the address of its voice server ("U"), empty without one.
    QString loadWebServerList(const QJsonDocument& document);

    // Appends the server; with sortByLoad the whole list is then ordered by load, stably, and the
    // views are told of the new order.
    void addServer(const QString& name, const QString& ip, int users, int maxUsers, bool sortByLoad);
    void clear();
    // The row's address; empty outside the rows.
    Q_INVOKABLE QString getIpByIndex(int index) const;
    const QList<Server>& servers() const { return m_servers; }

    QHash<int, QByteArray> roleNames() const override;

private:
    int rowTotal() const override { return int(m_servers.size()); }
    QVariant rowData(int row, int role) const override;

    QList<Server> m_servers;
};
