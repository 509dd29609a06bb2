#pragma once
// The views' handle on the UI link to the plugin: looks up the address the pilot typed, starts
// the link client towards its first IPv4 address, keeps address and key in the settings, mirrors
// the link's state for the connect overlay and shows its error text (or the plugin's notice that it
// listens on this computer only, and why). `connectedToVembrel` is
// emitted once per established link. GUI thread only.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "yarvik/viewmodels/QmlSingleton.h"

class ExternalInterfaceNetworkClient;
class ExternalUIConfiguration;
class QHostInfo;

class ConnectViewModel : public QObject, public QmlSingleton<ConnectViewModel>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // Mirrors ExternalInterfaceNetworkClient::State value for value (IDLE is INPUT here).
    enum State
    {
        INPUT = 0,
        CONNECTING = 1,
        CONNECTED = 2,
        AUTHENTICATING = 3,
        ESTABLISHED = 4
    };
    Q_ENUM(State)
    Q_PROPERTY(State state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(QString connectErrorMessage READ connectErrorMessage WRITE setConnectErrorMessage NOTIFY
                   connectErrorMessageChanged)
    // True while the address is being looked up (the state shows CONNECTING meanwhile).
    Q_PROPERTY(bool lookupPending READ lookupPending NOTIFY lookupPendingChanged)

    // Drives the link client; keeps the address and key in the settings.
    ConnectViewModel(ExternalInterfaceNetworkClient* link, ExternalUIConfiguration* settings,
                     QObject* parent = nullptr);

    State state() const { return m_state; }
    void setState(State state);
    QString connectErrorMessage() const { return m_connectErrorMessage; }
    void setConnectErrorMessage(const QString& message);
    bool lookupPending() const { return m_lookupId >= 0; }

    // Only in INPUT. The one-argument form uses the UI link's built-in key.
    Q_INVOKABLE void connectToVembrel(const QString& address, const QString& authorizationKey);
    Q_INVOKABLE void connectToVembrel(const QString& address);
    Q_INVOKABLE void disconnectFromVembrel();

signals:
    void connectedToVembrel();
    void stateChanged();
    void connectErrorMessageChanged();
    void lookupPendingChanged();

private slots:
    void onNetworkClientStateChanged();
    void onConnectFailed(const QString& errorMessage);

private:
    void onLookedUp(const QHostInfo& info, const QString& address, const QString& key);
    void connectTo(const QString& ipv4, const QString& address, const QString& key);
    void endLookup();

    ExternalInterfaceNetworkClient* m_link;
    ExternalUIConfiguration* m_settings;
    State m_state = INPUT;
    QString m_connectErrorMessage;
    int m_lookupId = -1;
};
