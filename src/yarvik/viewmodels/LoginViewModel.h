#pragma once
// The pilot's login to the web API and the program's version gate. Once the UI link is
// established it fetches the released versions, tells the main view model about a newer one, logs
// in automatically when this build is current, loads the profile and the permissions, and lets
// the pilot through (AUTHORIZED) only when the web API allows both the pilot and this build.
// While the pilot is online, web failures never take the main screen away: they become notices,
// and only a refusal of the stored login asks the pilot to log in again. GUI thread only.

#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "yarvik/link/SimulatorData.h"
#include "yarvik/web/User.h"
#include "yarvik/viewmodels/QmlSingleton.h"

class ExternalUIConfiguration;
class MainViewModel;
class MessagesViewModel;
class SoftwareVersion;
class ZarnApi;

class LoginViewModel : public QObject, public QmlSingleton<LoginViewModel>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum State
    {
        INPUT = 0,
        LOGIN_IN_PROGRESS = 1,
        LOGGED_IN = 2,
        AUTHORIZED = 3
    };
    Q_ENUM(State)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString vid READ vid WRITE setVid NOTIFY credentialsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY credentialsChanged)
    Q_PROPERTY(
        QString loginErrorMessage READ loginErrorMessage WRITE setLoginErrorMessage NOTIFY loginErrorMessageChanged)
    Q_PROPERTY(User* user READ user NOTIFY userChanged)

    static constexpr const char* InvalidVidText = "Please enter a valid VID";
    static constexpr const char* MissingPasswordText = "Please enter your password";
    static constexpr const char* BuildNotAllowedText =
        "This version of Tarvelin is not allowed on the network. Please install the latest version available on "
        "the Zarn website.";
    static constexpr const char* UserNotAllowedText = "You are not authorized to use this version of Tarvelin.";

    // Keeps the credentials in the settings, follows the network status the mirror reports and tells
    // the main view model of new versions and the frequency log of web failures.
    LoginViewModel(ZarnApi* api, ExternalUIConfiguration* settings, yarvik::SimulatorData* simulatorData,
                   MainViewModel* main, MessagesViewModel* messages, QObject* parent = nullptr);

    State state() const { return m_state; }
    QString vid() const { return m_vid; }
    void setVid(const QString& vid);
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    QString loginErrorMessage() const { return m_loginErrorMessage; }
    void setLoginErrorMessage(const QString& message);
    User* user() const { return m_user; }

public slots:
    Q_INVOKABLE void logIn();
    Q_INVOKABLE void logOut();
    Q_INVOKABLE void clientCredentialsAuthorize();

signals:
    void stateChanged();
    void credentialsChanged();
    void loginErrorMessageChanged();
    void userChanged();

private slots:
    void onAuthenticationStateChange(bool isAuthenticated);
    void onClientCredentialsAuthorized();
    void onLogInFailed(const QString& errorType, const QString& errorDescription);
    void onProfileReceived(const QJsonDocument& document);
    void onPermissionsReceived(const QJsonDocument& document);
    void onVersionListReceived(const QJsonDocument& document);
    void onUserChanged();

private:
    void setState(State state);
    // The pilot is in a network session (connecting or connected).
    bool isOnline() const;
    void onNetworkStatusChanged();
    // A web failure while online: a line in the frequency window, once until the next success.
    void showOnlineNotice(const QString& text);
    void checkVersion();
    void checkAuthorization();

    ZarnApi* m_api;
    ExternalUIConfiguration* m_settings;
    yarvik::SimulatorData* m_simulatorData;
    MainViewModel* m_main;
    MessagesViewModel* m_messages;
    State m_state = INPUT;
    QString m_vid;
    QString m_password;
    QString m_loginErrorMessage;
    User* m_user;
    QList<SoftwareVersion*> m_versions;
    bool m_versionChecked = false;
    bool m_buildValid = false;
    QString m_lastOnlineNotice;
};
