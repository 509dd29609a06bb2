#pragma once
// Prepares and starts the network session: what the pilot chose in the network connect popup
// (callsign, server, port, voice, flags, Kiv model), the server list from the web API, the
// observer and follow-me callsign rules, the settings of the last flight, and the session's
// parameters handed to the plugin in a fixed order. Also changes the Kiv model while connected and
// disconnects. GUI thread only.

#include <QJsonDocument>
#include <QObject>

#include <functional>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "yarvik/models/KIV.h"
#include "yarvik/models/KivAircraftListModel.h"
#include "yarvik/models/KivListModel.h"
#include "yarvik/viewmodels/ServerListModel.h"
#include "yarvik/viewmodels/QmlSingleton.h"

class ExternalInterfaceNetworkClient;
class ExternalUIConfiguration;
class LoginViewModel;
class MainViewModel;
class MessagesViewModel;
class ZarnApi;
class QHostInfo;

class NetworkConnectViewModel : public QObject, public QmlSingleton<NetworkConnectViewModel>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum UseVoice
    {
        NO_VOICE = 0,
        RX_TX = 1,
        RX_ONLY = 2
    };
    Q_ENUM(UseVoice)

    Q_PROPERTY(QString callsign READ callsign WRITE setCallsign NOTIFY dataChanged)
    Q_PROPERTY(UseVoice useVoice READ useVoice WRITE setUseVoice NOTIFY dataChanged)
    Q_PROPERTY(bool hideAdmSupRating READ hideAdmSupRating WRITE setHideAdmSupRating NOTIFY dataChanged)
    Q_PROPERTY(bool connectAsObserver READ connectAsObserver WRITE setConnectAsObserver NOTIFY dataChanged)
    Q_PROPERTY(bool connectAsFollowMe READ connectAsFollowMe WRITE setConnectAsFollowMe NOTIFY dataChanged)
    Q_PROPERTY(QString serverIP READ serverIP WRITE setServerIP NOTIFY dataChanged)
    Q_PROPERTY(int serverPort READ serverPort WRITE setServerPort NOTIFY dataChanged)
    Q_PROPERTY(KivListModel* selectedKivList READ selectedKivList WRITE setSelectedKivList NOTIFY selectedKivChanged)
    Q_PROPERTY(ServerListModel* serverListModel READ serverListModel WRITE setServerListModel NOTIFY serverListChanged)
    Q_PROPERTY(QString lastSelectedKivAircraft READ lastSelectedKivAircraft WRITE setLastSelectedKivAircraft NOTIFY
                   selectedKivChanged)
    Q_PROPERTY(QString lastSelectedKivVariant READ lastSelectedKivVariant WRITE setLastSelectedKivVariant NOTIFY
                   selectedKivChanged)
    // True while the server's address is being looked up; networkConnectFinished follows.
    Q_PROPERTY(bool lookupPending READ lookupPending NOTIFY lookupPendingChanged)
    // True from the session's start until it logged in (networkLoggedIn) or failed (connectError).
    Q_PROPERTY(bool connecting READ connecting NOTIFY connectingChanged)
    // Why the last connect failed, as the plugin told the pilot; empty while none failed.
    Q_PROPERTY(QString connectError READ connectError NOTIFY connectingChanged)

    // Looks a host name up and hands the answer to `done` on the GUI thread, unless `context` is
    // gone by then. Tests put a slow one in its place.
    using HostLookup =
        std::function<void(const QString& name, QObject* context, std::function<void(const QHostInfo&)> done)>;

    static constexpr int DefaultServerPort = 6809;
    static constexpr const char* WebSocketMarker = ServerListModel::WebSocketMarker;

    // Sends through the link client, keeps the choices in the settings, reads the account from the
    // login view model, shows alerts through the main view model and lines in the frequency log.
    NetworkConnectViewModel(ZarnApi* api, ExternalInterfaceNetworkClient* link, ExternalUIConfiguration* settings,
                            MainViewModel* main, MessagesViewModel* messages, LoginViewModel* login,
                            QObject* parent = nullptr);

    QString callsign() const { return m_callsign; }
    void setCallsign(const QString& callsign);
    UseVoice useVoice() const { return m_useVoice; }
    void setUseVoice(UseVoice useVoice);
    bool hideAdmSupRating() const { return m_hideAdmSupRating; }
    void setHideAdmSupRating(bool hide);
    bool connectAsObserver() const { return m_connectAsObserver; }
    void setConnectAsObserver(bool observer);
    bool connectAsFollowMe() const { return m_connectAsFollowMe; }
    void setConnectAsFollowMe(bool followMe);
    QString serverIP() const { return m_serverIP; }
    void setServerIP(const QString& serverIP);
    int serverPort() const { return m_serverPort; }
    void setServerPort(int port);
    KivListModel* selectedKivList() const { return m_selectedKivList; }
    void setSelectedKivList(KivListModel* list);
    ServerListModel* serverListModel() const { return m_serverListModel; }
    void setServerListModel(ServerListModel* model);
    QString lastSelectedKivAircraft() const { return m_lastSelectedKivAircraft; }
    void setLastSelectedKivAircraft(const QString& code);
    QString lastSelectedKivVariant() const { return m_lastSelectedKivVariant; }
    void setLastSelectedKivVariant(const QString& kivName);
    bool lookupPending() const { return m_lookupPending; }
    bool connecting() const { return m_connecting; }
    QString connectError() const { return m_connectError; }
    void setHostLookup(HostLookup lookup) { m_hostLookup = std::move(lookup); }
    QString voiceServer() const { return m_voiceServer; }

    Q_INVOKABLE void loadServerList();
    // True when the session was started. A server given by name is looked up first: then the call
    // returns false at once and networkConnectFinished tells the outcome. A started session's
    // outcome follows: networkLoggedIn, or `connectError`. Nothing while a connect is under way.
    Q_INVOKABLE bool networkConnect();
    Q_INVOKABLE void networkDisconnect();
    Q_INVOKABLE void selectKivAircraft(const QString& code);
    Q_INVOKABLE void selectKivVariant(const QString& kivName);
    Q_INVOKABLE void changeKiv();

signals:
    void dataChanged();
    void serverListChanged();
    void kivLoaded();
    void selectedKivChanged();
    void lookupPendingChanged();
    void networkConnectFinished(bool started);
    void connectingChanged();
    void networkLoggedIn();

private slots:
    void onServerListResponse(const QJsonDocument& document);
    void onKivLoaded();

private:
    void onServerLookedUp(const QHostInfo& info);
    // Steps after the server's IPv4 address is known.
    bool connectTo(const QString& ipv4);
    bool fail(const QString& alert);
    // The outcome of the started session, from the plugin.
    void onLoggedIn();
    void onSessionEnded();
    void onErrorReported(const QString& message);
    void setConnecting(bool connecting, const QString& error);

    ZarnApi* m_api;
    ExternalInterfaceNetworkClient* m_link;
    ExternalUIConfiguration* m_settings;
    MainViewModel* m_main;
    MessagesViewModel* m_messages;
    LoginViewModel* m_login;
    KivAircraftListModel* m_kivAircraftList = nullptr;
    QString m_callsign;
    QString m_realName;
    UseVoice m_useVoice = RX_TX;
    bool m_hideAdmSupRating = false;
    bool m_connectAsObserver = false;
    bool m_connectAsFollowMe = false;
    QString m_serverIP;
    int m_serverPort = DefaultServerPort;
    QString m_voiceServer;
    QPointer<KivListModel> m_selectedKivList;
    QPointer<KIV> m_selectedKiv;
    ServerListModel* m_serverListModel;
    QString m_lastSelectedKivAircraft;
    QString m_lastSelectedKivVariant;
    bool m_lookupPending = false;
    bool m_connecting = false;
    // The session ended before its reason came: the plugin's next error line is the reason.
    bool m_awaitingReason = false;
    QString m_connectError;
    HostLookup m_hostLookup;
};
