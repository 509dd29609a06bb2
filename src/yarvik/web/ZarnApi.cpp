/*
 * Drives the login and the web API requests through one OAuth2 flow object and reports the results
 * as signals. A request sends a GET and leaves the reply to its own finished slot, which checks it
 * and passes on the document or a failure. The refresh token is stored together with the id of the
 * user it belongs to, so that a later login can use it again. Server and version list requests
 * repeat themselves on a timer before they give up.
 */
#include "yarvik/web/ZarnApi.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QTimer>
#include <QtDebug>

#include "protocol/VembrelUIProtocol.h"
#include "yarvik/services/ExternalUIConfiguration.h"
#include "yarvik/services/YarvikVersion.h"
#include "yarvik/web/AtisPositions.h"
#include "yarvik/web/ReplyCheck.h"
#include "yarvik/web/ReplyFailure.h"
#include "yarvik/web/WebText.h"

namespace
{
const QString InvalidReply = QStringLiteral("invalid_reply");
const QString Unauthorized = QStringLiteral("Application is not authorized");

const ReplyKind ProfileReply{false, true, "Profile reply error: "};
const ReplyKind PermissionsReply{false, false, "Permissions reply error:"};
const ReplyKind ServerListReply{true, false, "Server list reply error:"};
const ReplyKind VersionListReply{true, false, "Version list reply error:"};
const ReplyKind KivListReply{true, false, "KIV list reply error:"};
const ReplyKind AtisReply{true, false, "ATIS frequency reply error:"};
}

// Works without a configuration: each setting then takes its default, and refresh tokens are not
// stored.
ZarnApi::ZarnApi(ExternalUIConfiguration* configuration, QObject* parent)
    : QObject(parent), m_configuration(configuration), m_flow(new OAuth2PasswordGrantFlow(this))
{
    m_baseUrl =
        configuration ? configuration->webApiUrl() : QString::fromLatin1(ExternalUIConfiguration::DefaultWebApiUrl);
    m_serviceStatusUrl = configuration ? configuration->serviceStatusUrl()
                                       : QString::fromLatin1(ExternalUIConfiguration::DefaultServiceStatusUrl);
    m_flow->setClientIdentifier(configuration ? configuration->webClientId()
                                              : QString::fromLatin1(ExternalUIConfiguration::DefaultWebClientId));
    m_flow->setClientIdentifierSharedKey(configuration
                                             ? configuration->webClientSecret()
                                             : QString::fromLatin1(ExternalUIConfiguration::DefaultWebClientSecret));
    // Needs m_baseUrl, which must therefore be set first; the endpoints made below use the same
    // base.
    m_flow->setAccessTokenUrl(QUrl(m_baseUrl + QStringLiteral("/v2/oauth/token")));
    m_flow->setScope(QStringLiteral("profile"));
    m_flow->setServiceStatusUrl(m_serviceStatusUrl);
    m_flow->setRequestTimeoutMs(configuration ? configuration->webRequestTimeoutMs()
                                              : ExternalUIConfiguration::DefaultWebRequestTimeoutMs);
    if (configuration && !configuration->webCaFile().isEmpty())
        m_flow->addTrustedCaFile(configuration->webCaFile());
    if (configuration && !configuration->refreshToken().isEmpty())
    {
        m_flow->setRefreshToken(configuration->refreshToken());
        // The owner is restored along with the token, because authorize uses the token only when
        // its owner is the current user.
        m_refreshTokenVid = configuration->refreshTokenUserId();
    }

    // Connected after the stored token is set, so restoring it cannot run onRefreshTokenChanged.
    connect(m_flow, &OAuth2PasswordGrantFlow::statusChanged, this, &ZarnApi::onStatusChanged);
    connect(m_flow, &OAuth2PasswordGrantFlow::error, this, &ZarnApi::onError);
    connect(m_flow, &OAuth2PasswordGrantFlow::granted, this, &ZarnApi::onGranted);
    connect(m_flow, &OAuth2PasswordGrantFlow::clientCredentialsGranted, this, &ZarnApi::clientCredentialsAuthorized);
    // A missing application token is no login failure: it must not drop the pilot's refresh token.
    connect(m_flow, &OAuth2PasswordGrantFlow::clientCredentialsError, this, &ZarnApi::error);
    connect(m_flow, &OAuth2PasswordGrantFlow::refreshTokenChanged, this, &ZarnApi::onRefreshTokenChanged);

    using Sim = VembrelUIProtocol::SimulatorType;
    // Each row is a simulator type followed by its release, beta and alpha software ids. Types 2
    // and 3 share their ids, and so do 5 and 6.
    const struct
    {
        uint32_t type;
        int release, beta, alpha;
    } endpoints[] = {{1, 52, 80, 89}, {2, 4, 79, 88}, {3, 4, 79, 88}, {4, 5, 78, 87}, {5, 1, 76, 84}, {6, 1, 76, 84}};
    for (const auto& e : endpoints)
        m_endpoints.append(new SoftwareDownloadEndpoint(Sim(e.type), e.release, e.beta, e.alpha, m_baseUrl, this));
}

QString ZarnApi::refreshToken() const { return m_flow->refreshToken(); }

SoftwareDownloadEndpoint* ZarnApi::vembrelEndpoint() const
{
    // Asked anew on each call, because the type may become known only after the start. Null is
    // returned while no row has that type.
    const VembrelUIProtocol::SimulatorType type = VembrelUIProtocol::simulatorType();
    for (SoftwareDownloadEndpoint* endpoint : m_endpoints)
    {
        if (endpoint->simulatorType() == type)
            return endpoint;
    }
    return nullptr;
}

SoftwareDownloadEndpoint* ZarnApi::yarvikEndpoint() const
{
    SoftwareDownloadEndpoint* endpoint = vembrelEndpoint();
    if (!endpoint)
        return nullptr;
    // Types 5 and 6 use their own row and the lower ones are sent to row 6: for type 2 this gives
    // release id 1, where vembrelEndpoint gives 4.
    if (endpoint->simulatorType() >= 5)
        return endpoint;
    for (SoftwareDownloadEndpoint* candidate : m_endpoints)
    {
        if (candidate->simulatorType() == 6)
            return candidate;
    }
    return nullptr;
}

bool ZarnApi::isGranted() const { return m_flow->status() == OAuth2PasswordGrantFlow::Status::Granted; }

void ZarnApi::setAuthenticated(bool authenticated)
{
    // Only a change is signalled; a repeated status with the same outcome stays silent.
    if (m_isAuthenticated == authenticated)
        return;
    m_isAuthenticated = authenticated;
    emit isAuthenticatedChanged(authenticated);
}

void ZarnApi::onStatusChanged(OAuth2PasswordGrantFlow::Status status)
{
    setAuthenticated(status == OAuth2PasswordGrantFlow::Status::Granted);
    qDebug().noquote() << QStringLiteral("ZARN API authentication status: ") +
                              QString::fromLatin1(
                                  QMetaEnum::fromType<OAuth2PasswordGrantFlow::Status>().valueToKey(int(status)));
}

void ZarnApi::storeRefreshToken(const QString& refreshToken)
{
    if (!m_configuration)
        return;
    m_configuration->setRefreshToken(refreshToken);
    // An empty token is stored with an empty user id, so no owner is left behind without its
    // token.
    m_configuration->setRefreshTokenUserId(refreshToken.isEmpty() ? QString() : m_refreshTokenVid);
    m_configuration->saveConfiguration();
}

void ZarnApi::onGranted()
{
    // Must come before the store, which writes this id next to the token.
    m_refreshTokenVid = m_flow->username();
    storeRefreshToken(m_flow->refreshToken());
    emit authorized();
    // Copied and cleared before the loop: if a slot of authorized has ended the login meanwhile,
    // requestAtisFrequency puts the airport back on this list, which must not be the one being
    // walked.
    const QStringList pending = m_pendingAtisAirports;
    m_pendingAtisAirports.clear();
    for (const QString& airport : pending)
        requestAtisFrequency(airport);
}

// Does nothing before the grant, when m_refreshTokenVid may still name another user; onGranted
// then stores the token with the right id. An empty token is not written here either, as
// deauthorize does that.
void ZarnApi::onRefreshTokenChanged(const QString& refreshToken)
{
    // The server may rotate the refresh token on a background refresh: the old one is dead then.
    if (isGranted() && !refreshToken.isEmpty())
        storeRefreshToken(refreshToken);
}

void ZarnApi::onError(const QString& errorType, const QString& errorDescription)
{
    // The flow is reset only when no grant is held. An error during a granted session leaves the
    // session running and is just passed on.
    if (!isGranted())
        m_flow->reset();
    emit error(errorType, errorDescription);
}

void ZarnApi::setCredentials(const QString& vid, const QString& password)
{
    // Set before authorize is called, since that compares this name with the owner of the refresh
    // token.
    m_flow->setUsername(vid);
    m_flow->setPassword(password);
}

// Refreshes when the token's owner is known and is the current user. With no token, an unknown
// owner or another user, the flow is reset and a full grant is started.
void ZarnApi::authorize()
{
    // A refresh token serves only the VID it was issued for.
    if (!m_flow->refreshToken().isEmpty() && !m_refreshTokenVid.isEmpty() && m_refreshTokenVid == m_flow->username())
    {
        m_flow->refreshAccessToken();
        return;
    }
    m_flow->reset();
    m_flow->grant();
}

void ZarnApi::deauthorize()
{
    m_flow->reset();
    // Clearing the id and storing an empty token leaves the next start with nothing to refresh
    // from.
    m_refreshTokenVid.clear();
    storeRefreshToken(QString());
}

void ZarnApi::clientCredentialsAuthorize()
{
    // A token already held is kept, so repeated calls send no further request.
    if (m_flow->clientCredentialsToken().isEmpty())
        m_flow->clientCredentialsGrant();
}

QNetworkReply* ZarnApi::sendGet(const QString& path, void (ZarnApi::*handler)())
{
    // The path is appended as it stands, so it must begin with "/".
    return sendGetUrl(QUrl(m_baseUrl + path), handler);
}

QNetworkReply* ZarnApi::sendGetUrl(const QUrl& url, void (ZarnApi::*handler)())
{
    QNetworkReply* reply = m_flow->get(url);
    // The handlers find their reply through sender(), so they work only when called by this
    // signal. The deletion waits for the event loop, which lets the handler read the reply first.
    connect(reply, &QNetworkReply::finished, this, handler);
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return reply;
}

// Logs and reports a missing login for its callers, which have nothing left to do when they get
// false.
bool ZarnApi::checkGranted()
{
    if (isGranted())
        return true;
    qWarning().noquote() << Unauthorized;
    emit error(QStringLiteral("unauthorized"), Unauthorized);
    return false;
}

void ZarnApi::requestProfile()
{
    if (checkGranted())
        sendGet(QStringLiteral("/v2/users/me"), &ZarnApi::onProfileRequestFinished);
}

void ZarnApi::requestPermissions()
{
    if (checkGranted())
        sendGet(QStringLiteral("/v2/users/me/permissions/all"), &ZarnApi::onPermissionsRequestFinished);
}

void ZarnApi::requestServerList()
{
    // Retries come through here too: if the login has ended since the failure, the series stops
    // with the unauthorized error.
    if (checkGranted())
        sendGet(QStringLiteral("/v2/servers/all?isActive=true&type[]=N&type[]=U"),
                &ZarnApi::onServerListRequestFinished);
}

void ZarnApi::requestVersionList()
{
    // While the simulator is unknown, the method calls itself again by timer, at most
    // DefaultVersionListWaits times. After that it goes on regardless, and a type that still has
    // no endpoint ends in the unknown_simulator error.
    if (VembrelUIProtocol::simulatorType() == VembrelUIProtocol::SIMULATOR_UNKNOWN &&
        m_versionListWaits < DefaultVersionListWaits)
    {
        ++m_versionListWaits;
        qDebug("Simulator type not yet known, retrying version list request in 1 second");
        QTimer::singleShot(m_retryDelayMs, this, &ZarnApi::requestVersionList);
        return;
    }
    // Gives a later call its full number of waits again.
    m_versionListWaits = 0;
    if (SoftwareDownloadEndpoint* endpoint = yarvikEndpoint())
    {
        // The program's own suffix picks the list, so a version ending in "b" asks for the beta
        // files. No login is checked for this request.
        sendGetUrl(QUrl(endpoint->urlForVersion(QString::fromLatin1(YarvikVersion))),
                   &ZarnApi::onVersionListRequestFinished);
        return;
    }
    qWarning("Simulator type unknown");
    emit error(QStringLiteral("unknown_simulator"),
               QStringLiteral("Simulator type unknown, can't check Tarvelin version. Please retry in a few seconds."));
}

void ZarnApi::requestKivList()
{
    // Not checkGranted, because this request reports failure through kivListRequestFailed and not
    // through the error signal.
    if (!isGranted())
    {
        qWarning().noquote() << Unauthorized;
        emit kivListRequestFailed();
        return;
    }
    sendGet(QStringLiteral("/v2/aircrafts/all/textures"), &ZarnApi::onKivListRequestFinished);
}

void ZarnApi::requestAtisFrequency(const QString& airport)
{
    // Tested first, so that only airport codes reach the pending list, the cache and the request
    // path.
    if (!AtisPositions::isAirportCode(airport))
    {
        // The text can be anything at this point, so at most 16 characters of it are logged.
        qWarning().noquote() << QStringLiteral("Not an airport code, no ATIS frequency asked: ") + airport.left(16);
        return;
    }
    if (!isGranted())
    {
        // Stations listed before the login get their frequency once it is granted.
        if (!m_pendingAtisAirports.contains(airport))
            m_pendingAtisAirports.append(airport);
        return;
    }
    const auto cached = m_atisFrequencies.constFind(airport);
    if (cached != m_atisFrequencies.constEnd())
    {
        emit atisFrequencyReceived(airport, cached.value());
        return;
    }
    // The 0 marks the airport as asked: a second call while the request runs finds it in the cache
    // and sends nothing.
    m_atisFrequencies.insert(airport, 0);
    qDebug().noquote() << QStringLiteral("Requesting ATIS frequency for ") + airport;
    sendGet(QStringLiteral("/v2/airports/%1/ATCPositions?position=ATIS")
                .arg(QString::fromLatin1(QUrl::toPercentEncoding(airport))),
            &ZarnApi::onAtisFrequencyRequestFinished);
    // Listeners get 0 at once, meaning no frequency yet; a reply that names one brings a second
    // signal.
    emit atisFrequencyReceived(airport, 0);
}

void ZarnApi::failRequest(ReplyFailure::Kind noAnswer, bool serverError, const QString& serverErrorType,
                          const QString& what)
{
    // The order sets which cause is told: no answer at all comes first, then a server error under
    // the request's own error type, and whatever remains counts as an invalid reply.
    if (noAnswer != ReplyFailure::Kind::None)
        emit error(ReplyFailure::errorType(noAnswer), ReplyFailure::userText(noAnswer, what, m_serviceStatusUrl));
    else if (serverError)
        emit error(serverErrorType, WebText::serverErrorText(what, m_serviceStatusUrl));
    else
        emit error(InvalidReply, WebText::invalidReplyText(what, m_serviceStatusUrl));
}

void ZarnApi::finishPlainRequest(const CheckedReply& checked, void (ZarnApi::*received)(const QJsonDocument&),
                                 const QString& failureType, const QString& what)
{
    // The pointer names one of this class's signals, so calling through it emits that signal with
    // the document.
    if (checked.ok)
        emit(this->*received)(checked.document);
    else
        failRequest(checked.noAnswer, checked.serverError, failureType, what);
}

void ZarnApi::onProfileRequestFinished()
{
    finishPlainRequest(checkReply(qobject_cast<QNetworkReply*>(sender()), ProfileReply), &ZarnApi::profileReceived,
                       QStringLiteral("profile_failure"), QStringLiteral("user profile"));
}

void ZarnApi::onPermissionsRequestFinished()
{
    finishPlainRequest(checkReply(qobject_cast<QNetworkReply*>(sender()), PermissionsReply),
                       &ZarnApi::permissionsReceived, QStringLiteral("permissions_failure"),
                       QStringLiteral("permissions"));
}

void ZarnApi::onServerListRequestFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    const CheckedReply checked = checkReply(reply, ServerListReply);
    if (checked.ok)
    {
        // A success ends the series, so the next failure has all its retries again.
        m_serverListFailures = 0;
        emit serverListReceived(checked.document);
        return;
    }
    // The counter runs across the retries. With a limit of 3, three failures in a row are retried
    // and the fourth is reported.
    if (m_serverListFailures >= DefaultServerListRetries)
    {
        // Cleared before reporting, so that a later request starts a new series.
        m_serverListFailures = 0;
        failRequest(checked.noAnswer, checked.serverError, QStringLiteral("server_list_failure"),
                    QStringLiteral("server list"));
        return;
    }
    ++m_serverListFailures;
    qDebug("Server list request failed, retrying server list request in 1 second");
    // With this object as context, the timer calls nothing once the object is gone.
    QTimer::singleShot(m_retryDelayMs, this, &ZarnApi::requestServerList);
}

void ZarnApi::onVersionListRequestFinished()
{
    finishPlainRequest(checkReply(qobject_cast<QNetworkReply*>(sender()), VersionListReply),
                       &ZarnApi::versionListReceived, QStringLiteral("version_list_failure"),
                       QStringLiteral("software version list"));
}

void ZarnApi::onKivListRequestFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    const CheckedReply checked = checkReply(reply, KivListReply);
    // Listeners learn only that the list failed; the cause found by the check is not passed on.
    if (checked.ok)
        emit kivListReceived(checked.document);
    else
        emit kivListRequestFailed();
}

void ZarnApi::onAtisFrequencyRequestFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    // An empty list only means the airport has no ATIS: nothing to log.
    if (reply->error() == QNetworkReply::NoError)
    {
        // peek leaves the bytes in the reply, so checkReply can still read the whole body
        // afterwards.
        const QByteArray body = reply->peek(reply->bytesAvailable());
        if (QJsonDocument::fromJson(body).isArray() && QJsonDocument::fromJson(body).array().isEmpty())
            return;
    }
    const CheckedReply checked = checkReply(reply, AtisReply);
    // No error signal here: listeners already got 0 when the request was sent.
    if (!checked.ok)
        return;
    // The airports come from the reply and not from the request, so one reply may update several
    // of them. Each value replaces the cached one before it is signalled.
    for (const auto& [airport, frequency] : AtisPositions::read(checked.document))
    {
        m_atisFrequencies.insert(airport, frequency);
        qDebug().noquote() << QStringLiteral("ATIS frequency for ") + airport + QStringLiteral(" is ") +
                                  QString::number(frequency);
        emit atisFrequencyReceived(airport, frequency);
    }
}
