/*
 * Runs the login as a chain of web API replies. The version list leads to checkVersion, which logs
 * in by itself when no newer valid version is listed; a granted login requests profile and
 * permissions, and their arrival changes the user data. checkAuthorization is the gate at the end:
 * it waits until user data and version check are both there, whichever comes last, then sets
 * AUTHORIZED or ends the login with a reason. The state decides what a step may do: logIn starts
 * only from INPUT, and a failed request is just a notice while the pilot is AUTHORIZED, online and
 * still holds a token.
 */
#include "yarvik/viewmodels/LoginViewModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtDebug>

#include "yarvik/services/ExternalUIConfiguration.h"
#include "yarvik/services/YarvikVersion.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/viewmodels/MainViewModel.h"
#include "yarvik/viewmodels/MessagesViewModel.h"
#include "yarvik/web/SoftwareDownloadEndpoint.h"
#include "yarvik/web/SoftwareVersion.h"
#include "yarvik/web/User.h"
#include "yarvik/web/ZarnApi.h"

LoginViewModel::LoginViewModel(ZarnApi* api, ExternalUIConfiguration* settings, yarvik::SimulatorData* simulatorData,
                               MainViewModel* main, MessagesViewModel* messages, QObject* parent)
    : QObject(parent), m_api(api), m_settings(settings), m_simulatorData(simulatorData), m_main(main),
      m_messages(messages), m_user(new User(QString::fromLatin1(YarvikVersion), this))
{
    if (m_settings)
    {
        m_vid = m_settings->networkUserId();
        m_password = m_settings->networkPassword();
    }
    connect(m_api, &ZarnApi::isAuthenticatedChanged, this, &LoginViewModel::onAuthenticationStateChange);
    connect(m_api, &ZarnApi::clientCredentialsAuthorized, this, &LoginViewModel::onClientCredentialsAuthorized);
    connect(m_api, &ZarnApi::error, this, &LoginViewModel::onLogInFailed);
    connect(m_api, &ZarnApi::profileReceived, this, &LoginViewModel::onProfileReceived);
    connect(m_api, &ZarnApi::permissionsReceived, this, &LoginViewModel::onPermissionsReceived);
    connect(m_api, &ZarnApi::versionListReceived, this, &LoginViewModel::onVersionListReceived);
    connect(m_user, &User::profileChanged, this, &LoginViewModel::onUserChanged);
    connect(m_user, &User::permissionsChanged, this, &LoginViewModel::onUserChanged);
    // A new token ends an outage: its next failure is told again.
    connect(m_api->flow(), &OAuth2PasswordGrantFlow::tokenChanged, this, [this] { m_lastOnlineNotice.clear(); });
    if (m_simulatorData)
        connect(m_simulatorData, &yarvik::SimulatorData::networkStatusChanged, this,
                &LoginViewModel::onNetworkStatusChanged);
    // The signal reports changes only, so the web API is told the present status once here.
    onNetworkStatusChanged();
}

bool LoginViewModel::isOnline() const
{
    return m_simulatorData && m_simulatorData->networkStatus() != yarvik::SimulatorData::DISCONNECTED;
}

void LoginViewModel::onNetworkStatusChanged()
{
    m_api->setKeepLoginThroughOutages(isOnline());
    m_lastOnlineNotice.clear();
}

void LoginViewModel::showOnlineNotice(const QString& text)
{
    // Only the last text is remembered: failures A, A, B, A give the notices A, B, A.
    if (text == m_lastOnlineNotice)
        return;
    m_lastOnlineNotice = text;
    qWarning().noquote() << "Web API failure while online:" << text;
    if (m_messages)
        m_messages->appendActiveFrequencyMessage(text, QStringLiteral("Orange"));
}

void LoginViewModel::setState(State state)
{
    if (state == m_state)
        return;
    // Set before the signal, so that a slot called from the emit already sees the new state.
    m_state = state;
    emit stateChanged();
}

void LoginViewModel::setVid(const QString& vid)
{
    if (vid == m_vid)
        return;
    m_vid = vid;
    emit credentialsChanged();
}

void LoginViewModel::setPassword(const QString& password)
{
    if (password == m_password)
        return;
    m_password = password;
    emit credentialsChanged();
}

void LoginViewModel::setLoginErrorMessage(const QString& message)
{
    if (message == m_loginErrorMessage)
        return;
    m_loginErrorMessage = message;
    emit loginErrorMessageChanged();
}

void LoginViewModel::logIn()
{
    setLoginErrorMessage(QString());
    if (m_state != INPUT)
        return;
    // The whole text: "$" alone would let a trailing line break through.
    static const QRegularExpression vidPattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{6,7}")));
    if (!vidPattern.match(m_vid).hasMatch())
    {
        setLoginErrorMessage(QString::fromLatin1(InvalidVidText));
        return;
    }
    if (m_password.isEmpty())
    {
        setLoginErrorMessage(QString::fromLatin1(MissingPasswordText));
        return;
    }
    if (m_settings)
    {
        // Stored before the web API has judged them, so a refused VID and password are kept in the
        // settings too.
        m_settings->setNetworkUserId(m_vid);
        m_settings->setNetworkPassword(m_password);
        m_settings->saveConfiguration();
    }
    m_api->setCredentials(m_vid, m_password);
    m_api->authorize();
    // A failed request shows the login again while the web API still holds the pilot's valid
    // token: authorize() then only refreshes it in the background and no grant will be announced,
    // so the held login goes on from here (profile and permissions afresh).
    if (m_api->isAuthenticated())
    {
        onAuthenticationStateChange(true);
        return;
    }
    // The grant may already have answered (a stored refresh token); only a pending login shows
    // the progress.
    if (m_state == INPUT)
        setState(LOGIN_IN_PROGRESS);
}

void LoginViewModel::logOut()
{
    m_api->deauthorize();
    m_user->eraseUser();
    setState(INPUT);
}

void LoginViewModel::clientCredentialsAuthorize() { m_api->clientCredentialsAuthorize(); }

// The version list needs no pilot login: the client credentials grant is enough, so the version
// check can run before logIn.
void LoginViewModel::onClientCredentialsAuthorized() { m_api->requestVersionList(); }

void LoginViewModel::onAuthenticationStateChange(bool isAuthenticated)
{
    if (!isAuthenticated)
    {
        setState(INPUT);
        return;
    }
    setState(LOGGED_IN);
    // Checked before each request: a slot on stateChanged may already have logged out, and the
    // first request may have ended the login.
    if (m_api->isAuthenticated())
        m_api->requestProfile();
    if (m_api->isAuthenticated())
        m_api->requestPermissions();
}

void LoginViewModel::onLogInFailed(const QString& /*errorType*/, const QString& errorDescription)
{
    // A login the web API still holds (the flow keeps it through outages while online) is not
    // ended by a failed request: the session and the main screen stay.
    if (m_state == AUTHORIZED && isOnline() && m_api->isAuthenticated())
    {
        showOnlineNotice(errorDescription);
        return;
    }
    // Other failures show the login again with their text, even if the web API still holds the
    // token; the next logIn then carries on with it.
    setState(INPUT);
    setLoginErrorMessage(errorDescription);
}

void LoginViewModel::onProfileReceived(const QJsonDocument& document)
{
    if (document.isObject())
        m_user->loadProfile(document.object());
}

void LoginViewModel::onPermissionsReceived(const QJsonDocument& document)
{
    if (document.isObject())
        m_user->loadPermissions(document.object());
}

void LoginViewModel::onVersionListReceived(const QJsonDocument& document)
{
    // The list is filled once. Later replies add no duplicates and are not read; they only repeat
    // the check against the versions already held. If the first reply is no array, the list stays
    // empty and this build counts as not valid.
    if (m_versions.isEmpty() && document.isArray())
    {
        for (const QJsonValue& entry : document.array())
            m_versions.append(SoftwareVersion::fromJson(entry.toObject(), this));
    }
    checkVersion();
}

void LoginViewModel::checkVersion()
{
    SoftwareVersion own(QString::fromLatin1(YarvikVersion));
    // Stays false when the list does not hold this build: an unlisted build is refused.
    m_buildValid = false;
    // Starts at this build and moves only to valid, newer entries: with own 2.0, a valid 2.1 and
    // an invalid 2.2 it ends at 2.1. It points to the local own or into m_versions, so it must not
    // outlive this call.
    const SoftwareVersion* best = &own;
    for (const SoftwareVersion* version : m_versions)
    {
        if (*version == own)
            m_buildValid = version->valid();
        else if (version->valid() && *version > *best)
            best = version;
    }
    // Must be set before logIn below: should the user data arrive during that call,
    // checkAuthorization would ignore it while the flag is false.
    m_versionChecked = true;

    if (*best != own)
    {
        qInfo().noquote() << "New version available:" << best->fullVersion();
        if (m_main)
        {
            m_main->setNewVersionAvailable(best->fullVersion());
            // Without a known endpoint there is no address to offer; the notice still shows.
            SoftwareDownloadEndpoint* endpoint = m_api->yarvikEndpoint();
            m_main->setNewVersionDownloadUrl(endpoint ? QUrl(endpoint->downloadUrlForVersion(best->fullVersion()))
                                                      : QUrl());
            m_main->setNewVersionChangeLog(best->changeLog());
        }
    }
    else
    {
        qInfo().noquote() << "Version up-to-date:" << own.fullVersion();
        qInfo("Trying auto-login");
        logIn();
    }
    // Judges user data that came before the version list; when none is there yet, nothing happens.
    checkAuthorization();
}

void LoginViewModel::onUserChanged() { checkAuthorization(); }

void LoginViewModel::checkAuthorization()
{
    if (!m_user->isReady() || !m_versionChecked)
        return;
    if (m_user->isAuthorized() && m_buildValid)
    {
        setState(AUTHORIZED);
        setLoginErrorMessage(QString());
        return;
    }
    setState(INPUT);
    // The reason outlasts the deauthorize below, because onAuthenticationStateChange(false) sets
    // the state but leaves the message alone.
    setLoginErrorMessage(QString::fromLatin1(m_user->isAuthorized() ? BuildNotAllowedText : UserNotAllowedText));
    m_api->deauthorize();
    m_user->eraseUser();
    setState(INPUT);
}
