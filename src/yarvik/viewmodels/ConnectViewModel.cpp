#include "yarvik/viewmodels/ConnectViewModel.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QtDebug>

#include "yarvik/services/ExternalUIConfiguration.h"
#include "yarvik/link/ExternalInterfaceNetworkClient.h"

namespace
{
const QString InvalidAddress = QStringLiteral("Invalid Vembrel IP or host name");
const QString NoIPv4 = QStringLiteral("No IPv4 address found for Vembrel");
}

ConnectViewModel::ConnectViewModel(ExternalInterfaceNetworkClient* link, ExternalUIConfiguration* settings,
                                   QObject* parent)
    : QObject(parent), m_link(link), m_settings(settings)
{
    ExternalInterfaceNetworkClient* client = m_link;
    connect(client, &ExternalInterfaceNetworkClient::stateChanged, this,
            &ConnectViewModel::onNetworkClientStateChanged);
    connect(client, &ExternalInterfaceNetworkClient::error, this, &ConnectViewModel::onConnectFailed);
    // The plugin listens on this computer only: the connect screen keeps its reason until the next try.
    connect(client, &ExternalInterfaceNetworkClient::linkNotice, this, &ConnectViewModel::setConnectErrorMessage);
}

void ConnectViewModel::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void ConnectViewModel::setConnectErrorMessage(const QString& message)
{
    if (message == m_connectErrorMessage)
        return;
    m_connectErrorMessage = message;
    emit connectErrorMessageChanged();
}

void ConnectViewModel::connectToVembrel(const QString& address)
{
    // The stored key, which is the link's built-in key unless the settings name another.
    connectToVembrel(address, m_settings->authorizationKey());
}

void ConnectViewModel::connectToVembrel(const QString& address, const QString& authorizationKey)
{
    if (m_state != INPUT || lookupPending())
        return;
    setConnectErrorMessage(QString());
    if (address.isEmpty())
    {
        setConnectErrorMessage(InvalidAddress);
        return;
    }
    QHostAddress literal;
    if (literal.setAddress(address) && literal.protocol() == QAbstractSocket::IPv4Protocol)
    {
        connectTo(literal.toString(), address, authorizationKey);
        return;
    }
    // The lookup runs beside the GUI thread; the overlay shows the connecting state meanwhile.
    m_lookupId = QHostInfo::lookupHost(address, this, [this, address, authorizationKey](const QHostInfo& info) {
        onLookedUp(info, address, authorizationKey);
    });
    setState(CONNECTING);
    emit lookupPendingChanged();
}

void ConnectViewModel::onLookedUp(const QHostInfo& info, const QString& address, const QString& key)
{
    if (info.lookupId() != m_lookupId)
        return;  // cancelled meanwhile
    endLookup();
    if (info.error() != QHostInfo::NoError)
    {
        setState(INPUT);
        setConnectErrorMessage(InvalidAddress);
        return;
    }
    for (const QHostAddress& candidate : info.addresses())
    {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol)
        {
            connectTo(candidate.toString(), address, key);
            return;
        }
    }
    setState(INPUT);
    setConnectErrorMessage(NoIPv4);
}

void ConnectViewModel::connectTo(const QString& ipv4, const QString& address, const QString& key)
{
    qDebug().noquote() << "Connect to" << ipv4;  // the key is a secret: never logged
    m_settings->setAddress(address);
    m_settings->setAuthorizationKey(key);
    m_settings->saveConfiguration();

    ExternalInterfaceNetworkClient* client = m_link;
    client->setAuthorizationKey(key);
    client->connectToHost(ipv4);
    // The client reported CONNECTING and CONNECTED on the way; the overlay shows "connecting" until
    // the socket is up (AUTHENTICATING), the link is established, or it fell back to IDLE.
    if (client->state() != ExternalInterfaceNetworkClient::IDLE)
        setState(CONNECTING);
}

void ConnectViewModel::endLookup()
{
    m_lookupId = -1;
    emit lookupPendingChanged();
}

void ConnectViewModel::disconnectFromVembrel()
{
    if (m_state == INPUT)
        return;
    if (lookupPending())
    {
        QHostInfo::abortHostLookup(m_lookupId);
        endLookup();
    }
    m_link->disconnectFromHost();
    setState(INPUT);
}

void ConnectViewModel::onNetworkClientStateChanged()
{
    if (lookupPending())
        return;  // the link is idle while the address is looked up
    const auto linkState = m_link->state();
    switch (linkState)
    {
    case ExternalInterfaceNetworkClient::IDLE: setState(INPUT); break;
    case ExternalInterfaceNetworkClient::CONNECTING:
    case ExternalInterfaceNetworkClient::CONNECTED:
    case ExternalInterfaceNetworkClient::AUTHENTICATING: setState(static_cast<State>(int(linkState))); break;
    case ExternalInterfaceNetworkClient::ESTABLISHED:
        if (m_state == ESTABLISHED)
            break;
        setState(ESTABLISHED);
        emit connectedToVembrel();
        break;
    }
}

void ConnectViewModel::onConnectFailed(const QString& errorMessage)
{
    setState(INPUT);
    setConnectErrorMessage(errorMessage);
}
