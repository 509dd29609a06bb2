#include "yarvik/web/OAuth2PasswordGrantFlow.h"

#include <QFile>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>

#include <cmath>
#include <limits>

#include "yarvik/web/ReplyFailure.h"
#include "yarvik/web/WebText.h"

namespace
{
const QString LoginWhat = QStringLiteral("login");
// A refresh of the pilot's token while they stay logged in: not a login they asked for.
const QString RenewalWhat = QStringLiteral("login renewal");
// Longest expiry taken from a reply (a century): keeps the date arithmetic in range.
constexpr qint64 MaxExpiresInSeconds = 100LL * 366 * 24 * 3600;

// "expires_in" as a whole number of seconds; false when it is absent or not a whole number.
bool readExpiresIn(const QJsonValue& value, qint64& seconds)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number || number < -9.0e18 || number > 9.0e18)
        return false;
    seconds = static_cast<qint64>(number);
    return true;
}
}

OAuth2PasswordGrantFlow::OAuth2PasswordGrantFlow(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_refreshTimer(new QTimer(this)),
      m_clientCredentialsTimer(new QTimer(this)), m_sslConfiguration(QSslConfiguration::defaultConfiguration())
{
    m_refreshTimer->setSingleShot(true);
    connect(m_refreshTimer, &QTimer::timeout, this, &OAuth2PasswordGrantFlow::refreshAccessToken);
    m_clientCredentialsTimer->setSingleShot(true);
    // Renewal of the application token, needed only while the pilot is not logged in.
    connect(m_clientCredentialsTimer, &QTimer::timeout, this, [this] {
        if (m_status != Status::Granted)
            clientCredentialsGrant();
    });
}

OAuth2PasswordGrantFlow::~OAuth2PasswordGrantFlow() = default;

void OAuth2PasswordGrantFlow::setScope(const QString& scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    emit scopeChanged(scope);
}

void OAuth2PasswordGrantFlow::setClientIdentifier(const QString& clientIdentifier)
{
    if (m_clientIdentifier == clientIdentifier)
        return;
    m_clientIdentifier = clientIdentifier;
    emit clientIdentifierChanged(clientIdentifier);
}

void OAuth2PasswordGrantFlow::setClientIdentifierSharedKey(const QString& key)
{
    if (m_clientIdentifierSharedKey == key)
        return;
    m_clientIdentifierSharedKey = key;
    emit clientIdentifierSharedKeyChanged(key);
}

void OAuth2PasswordGrantFlow::setAccessTokenUrl(const QUrl& url)
{
    if (m_accessTokenUrl == url)
        return;
    m_accessTokenUrl = url;
    emit accessTokenUrlChanged(url);
}

void OAuth2PasswordGrantFlow::setUsername(const QString& username)
{
    if (m_username == username)
        return;
    m_username = username;
    emit credentialsChanged();
}

void OAuth2PasswordGrantFlow::setPassword(const QString& password)
{
    if (m_password == password)
        return;
    m_password = password;
    emit credentialsChanged();
}

void OAuth2PasswordGrantFlow::setToken(const QString& token)
{
    if (m_token == token)
        return;
    m_token = token;
    emit tokenChanged(token);
}

void OAuth2PasswordGrantFlow::setRefreshToken(const QString& refreshToken)
{
    if (m_refreshToken == refreshToken)
        return;
    m_refreshToken = refreshToken;
    emit refreshTokenChanged(refreshToken);
}

void OAuth2PasswordGrantFlow::setExpiration(const QDateTime& expiration)
{
    if (m_expiration == expiration)
        return;
    m_expiration = expiration;
    emit expirationAtChanged(expiration);
}

void OAuth2PasswordGrantFlow::setStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged(status);
    if (status == Status::Granted)
        emit granted();
}

void OAuth2PasswordGrantFlow::setRequestTimeoutMs(int timeoutMs) { m_requestTimeoutMs = qMax(0, timeoutMs); }

namespace
{
// The system's CA certificates and those of the PEM file, or none (logged) when the file cannot be
// read or holds no certificate. Runs on a worker thread.
QList<QSslCertificate> loadCaCertificates(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        qWarning() << "Cannot read the CA certificate file" << path;
        return {};
    }
    const QList<QSslCertificate> extra = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (extra.isEmpty())
    {
        qWarning() << "No CA certificate in" << path;
        return {};
    }
    // Setting CA certificates ends the on-demand loading of the system's: name them too. Reading
    // the system's store takes a while; it does not change while the program runs.
    static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    qInfo() << "Trusting" << extra.size() << "further CA certificate(s) from" << path;
    return system + extra;
}
}  // namespace

void OAuth2PasswordGrantFlow::addTrustedCaFile(const QString& path)
{
    if (path.isEmpty())
        return;
    applyLoadedCaCertificates();
    // Read beside the GUI thread, which only waits if a request must go out before it is done.
    m_caLoading = QtConcurrent::run(loadCaCertificates, path);
}

void OAuth2PasswordGrantFlow::applyLoadedCaCertificates() const
{
    if (!m_caLoading.isValid())
        return;
    const QList<QSslCertificate> certificates = m_caLoading.result();
    m_caLoading = {};
    if (certificates.isEmpty())
        return;
    const QList<QSslCertificate> trusted = m_sslConfiguration.caCertificates();
    m_sslConfiguration.setCaCertificates(trusted.isEmpty() ? certificates : trusted + certificates);
}

QNetworkRequest OAuth2PasswordGrantFlow::prepareRequest(const QUrl& url) const
{
    applyLoadedCaCertificates();
    QNetworkRequest request(url);
    request.setSslConfiguration(m_sslConfiguration);
    return request;
}

void OAuth2PasswordGrantFlow::watchReply(QNetworkReply* reply)
{
    connect(reply, &QNetworkReply::sslErrors, this, &OAuth2PasswordGrantFlow::onSslErrors);
    // The web API's answers are small; one far longer is refused as it arrives (announced or
    // counted), instead of being held in memory whole.
    if (const qint64 limit = m_maxReplyBytes; limit > 0)
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64 total) {
            if ((received <= limit && total <= limit) || ReplyFailure::isTooLarge(reply))
                return;
            qWarning().noquote()
                << QStringLiteral("Web reply longer than %1 bytes, aborted: %2").arg(limit).arg(reply->url().path());
            // A fast server may have delivered the whole body before this is seen: the mark alone
            // then fails the request.
            ReplyFailure::markTooLarge(reply, limit);
            if (reply->isRunning())
                reply->abort();
        });
    if (m_requestTimeoutMs <= 0)
        return;
    // A whole-request limit: a server that trickles bytes must not hold the login forever.
    auto* timeout = new QTimer(reply);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, reply, [reply] {
        qWarning() << "Web request timed out:" << reply->url().path();
        ReplyFailure::markTimedOut(reply);
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, timeout, &QTimer::stop);
    timeout->start(m_requestTimeoutMs);
}

bool OAuth2PasswordGrantFlow::hasAccessTokenUrl() const
{
    if (m_accessTokenUrl.isEmpty())
        qWarning("No access token URL set");
    return !m_accessTokenUrl.isEmpty();
}

QNetworkReply* OAuth2PasswordGrantFlow::postTokenRequest(TokenFor tokenFor,
                                                         const QList<QPair<QString, QString>>& fields)
{
    QNetworkRequest request = prepareRequest(m_accessTokenUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = m_network->post(request, WebText::formBody(fields));
    m_tokenReply = reply;
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    watchReply(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply, tokenFor] { onTokenReply(reply, tokenFor); });
    return reply;
}

void OAuth2PasswordGrantFlow::grant()
{
    if (!hasAccessTokenUrl())
        return;
    if (m_status == Status::RequestingToken || m_status == Status::RefreshingToken)
    {
        qWarning("Cannot request access token. Request is already in progress");
        return;
    }
    qDebug("Requesting access token");
    postTokenRequest(TokenFor::Pilot, {{QStringLiteral("grant_type"), QStringLiteral("password")},
                                       {QStringLiteral("username"), m_username},
                                       {QStringLiteral("password"), m_password},
                                       {QStringLiteral("client_id"), m_clientIdentifier},
                                       {QStringLiteral("client_secret"), m_clientIdentifierSharedKey},
                                       {QStringLiteral("scope"), m_scope}});
    setStatus(Status::RequestingToken);
}

void OAuth2PasswordGrantFlow::refreshAccessToken()
{
    if (!hasAccessTokenUrl())
        return;
    if (m_refreshToken.isEmpty())
    {
        qWarning("Cannot refresh access token. Empty refresh token");
        return;
    }
    if (m_status == Status::RequestingToken || m_status == Status::RefreshingToken)
    {
        qWarning("Cannot refresh access token. Request is already in progress");
        return;
    }
    qDebug("Refreshing access token");
    postTokenRequest(TokenFor::Pilot, {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                       {QStringLiteral("refresh_token"), m_refreshToken},
                                       {QStringLiteral("client_id"), m_clientIdentifier},
                                       {QStringLiteral("client_secret"), m_clientIdentifierSharedKey}});
    // A still valid token keeps serving while the refresh runs in the background, and so does a
    // run-out one kept through an outage.
    if (m_status != Status::Granted || (!tokenStillValid() && !m_keepThroughOutages))
        setStatus(Status::RefreshingToken);
}

void OAuth2PasswordGrantFlow::clientCredentialsGrant()
{
    if (!hasAccessTokenUrl())
        return;
    if (m_clientCredentialsReply)
        return;  // its answer serves this ask too
    qDebug("Requesting client credentials access token");
    m_clientCredentialsReply =
        postTokenRequest(TokenFor::Application, {{QStringLiteral("grant_type"), QStringLiteral("client_credentials")},
                                                 {QStringLiteral("client_id"), m_clientIdentifier},
                                                 {QStringLiteral("client_secret"), m_clientIdentifierSharedKey}});
}

void OAuth2PasswordGrantFlow::reset()
{
    setToken(QString());
    setRefreshToken(QString());
    setExpiration(QDateTime());
    m_extraTokens.clear();
    emit extraTokensChanged(m_extraTokens);
    setStatus(Status::NotAuthenticated);
}

bool OAuth2PasswordGrantFlow::readTokenReply(QNetworkReply* reply, const QString& what, QJsonObject& object,
                                             TokenReplyFailure& failure) const
{
    const QString invalid = QStringLiteral("invalid_reply");
    const QString invalidText = WebText::invalidReplyText(what, m_serviceStatusUrl);
    // No answer at all: name the cause, not the missing headers of an answer that never came.
    const ReplyFailure::Kind noAnswer = ReplyFailure::of(reply);
    if (noAnswer != ReplyFailure::Kind::None)
    {
        failure = {ReplyFailure::errorType(noAnswer), ReplyFailure::logText(reply),
                   ReplyFailure::userText(noAnswer, what, m_serviceStatusUrl)};
        return false;
    }
    const QVariant contentType = reply->header(QNetworkRequest::ContentTypeHeader);
    if (!contentType.isValid() || contentType.toString().isEmpty())
    {
        failure = {invalid, QStringLiteral("Empty Content-Type header"), invalidText};
        return false;
    }
    if (!contentType.toString().startsWith(QLatin1String("application/json")))
    {
        failure = {invalid, QStringLiteral("Invalid Content-Type header: %1").arg(contentType.toString()), invalidText};
        return false;
    }
    const QByteArray body = reply->readAll();
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
    {
        failure = {invalid, QStringLiteral("Received data is not a JSON object: %1").arg(WebText::bodyForLog(body)),
                   invalidText};
        return false;
    }
    object = document.object();
    if (object.isEmpty())
    {
        failure = {invalid, QStringLiteral("Received empty JSON object: %1").arg(WebText::bodyForLog(body)),
                   invalidText};
        return false;
    }
    if (object.contains(QLatin1String("error")))
    {
        const QString code = object.value(QLatin1String("error")).toString();
        const QString description = object.value(QLatin1String("error_description")).toString();
        const QString logText = QStringLiteral("Error received from server: %1 - %2").arg(code, description);
        // Refusals the pilot can act on (wrong password, suspended account) reach them as sent.
        const bool pilotRefused =
            description.contains(QLatin1String("credentials")) || description.startsWith(QLatin1String("User is"));
        if (pilotRefused)
            failure = {code, logText, description};
        else
            failure = {QStringLiteral("login_failed"), logText, WebText::serverErrorText(what, m_serviceStatusUrl)};
        failure.refused = pilotRefused || code == QLatin1String("invalid_grant") ||
                          code == QLatin1String("invalid_client") || code == QLatin1String("unauthorized_client");
        return false;
    }
    if (object.value(QLatin1String("access_token")).toString().isEmpty())
    {
        failure = {invalid, QStringLiteral("Access token not received"), invalidText};
        return false;
    }
    return true;
}

void OAuth2PasswordGrantFlow::scheduleFromExpiresIn(const QJsonValue& expiresIn, QTimer* timer, bool setExpirationToo)
{
    qint64 seconds = 0;
    if (!readExpiresIn(expiresIn, seconds))
        return;
    seconds = qMin(seconds, MaxExpiresInSeconds);
    if (setExpirationToo)
        setExpiration(QDateTime::currentDateTimeUtc().addSecs(seconds));
    if (seconds <= 0)
        return;  // no life to renew in: a renewal at once would only ask again and again
    // Renewed the lead time before it runs out; a token that lives under twice the lead at half its
    // life, so that it is renewed in time and not again and again.
    const qint64 lifeMs = seconds * 1000;
    const qint64 intervalMs = lifeMs >= 2 * m_refreshLeadMs ? lifeMs - m_refreshLeadMs : lifeMs / 2;
    // A very long life is renewed early rather than never: QTimer takes an int.
    timer->start(int(qMin<qint64>(intervalMs, std::numeric_limits<int>::max())));
}

void OAuth2PasswordGrantFlow::onTokenReply(QNetworkReply* reply, TokenFor tokenFor)
{
    QJsonObject object;
    TokenReplyFailure failure;
    // The pilot's token refreshed while the login still stands (the flow stays Granted) is a renewal.
    const QString what = tokenFor == TokenFor::Pilot && m_status == Status::Granted ? RenewalWhat : LoginWhat;
    const bool accepted = readTokenReply(reply, what, object, failure);
    if (tokenFor == TokenFor::Application)
    {
        m_clientCredentialsReply.clear();
        if (accepted)
            acceptApplicationToken(object);
        else
            onClientCredentialsFailure(QStringLiteral("CC request: ") + failure.logText, ReplyFailure::of(reply));
        return;
    }
    if (accepted)
    {
        acceptPilotToken(object);
        return;
    }
    // One look at the clock for both roads: a token that ran out between two looks would be
    // neither kept through the outage nor retried quietly, and the login would end.
    const bool stillValid = tokenStillValid();
    if (!keepThroughOutage(failure, stillValid))
        onAccessTokenRequestError(failure.type, failure.logText, failure.userText, stillValid);
}

bool OAuth2PasswordGrantFlow::tokenStillValid() const
{
    return m_expiration.isValid() && m_expiration > QDateTime::currentDateTimeUtc();
}

void OAuth2PasswordGrantFlow::acceptPilotToken(const QJsonObject& object)
{
    qInfo("Access token received");
    m_outageFailures = 0;
    setToken(object.value(QLatin1String("access_token")).toString());
    const QString refresh = object.value(QLatin1String("refresh_token")).toString();
    if (!refresh.isEmpty())
        setRefreshToken(refresh);
    setScope(object.value(QLatin1String("scope")).toString());
    static const QStringList known = {QStringLiteral("access_token"), QStringLiteral("expires_in"),
                                      QStringLiteral("refresh_token"), QStringLiteral("scope"),
                                      QStringLiteral("token_type")};
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
    {
        if (!known.contains(it.key()))
            m_extraTokens.insert(it.key(), it.value().toVariant());
    }
    emit extraTokensChanged(m_extraTokens);
    scheduleFromExpiresIn(object.value(QLatin1String("expires_in")), m_refreshTimer, true);
    setStatus(Status::Granted);
}

bool OAuth2PasswordGrantFlow::keepThroughOutage(const TokenReplyFailure& failure, bool stillValid)
{
    if (m_status != Status::Granted || stillValid || !m_keepThroughOutages || failure.refused)
        return false;
    qWarning().noquote() << failure.logText;
    ++m_outageFailures;
    const int backOff = qMin(1 << qMin(m_outageFailures - 1, 16), MaxRetryBackOff);
    m_refreshTimer->start(m_retryIntervalMs * backOff);
    if (m_outageFailures == 1)
        emit error(failure.type, failure.userText);
    return true;
}

void OAuth2PasswordGrantFlow::onAccessTokenRequestError(const QString& errorType, const QString& errorDescription,
                                                        const QString& errorPublicDescription, bool stillValid)
{
    qWarning().noquote() << errorDescription;
    if (m_status == Status::Granted && stillValid)
    {
        // A background refresh failed: the token still serves, so try again quietly.
        m_refreshTimer->start(m_retryIntervalMs);
        return;
    }
    setStatus(Status::NotAuthenticated);
    emit error(errorType, errorPublicDescription);
}

void OAuth2PasswordGrantFlow::acceptApplicationToken(const QJsonObject& object)
{
    qInfo("Client credentials access token received");
    m_clientCredentialsToken = object.value(QLatin1String("access_token")).toString();
    m_clientCredentialsFailureShown = false;
    emit clientCredentialsGranted();
    scheduleFromExpiresIn(object.value(QLatin1String("expires_in")), m_clientCredentialsTimer, false);
}

void OAuth2PasswordGrantFlow::onClientCredentialsFailure(const QString& logText, ReplyFailure::Kind noAnswer)
{
    qWarning().noquote() << logText;
    // Without the application token nothing before the login works: keep asking, tell the pilot once.
    m_clientCredentialsTimer->start(m_retryIntervalMs);
    if (m_clientCredentialsFailureShown)
        return;
    m_clientCredentialsFailureShown = true;
    const QString what = QStringLiteral("application login");
    if (noAnswer == ReplyFailure::Kind::None || noAnswer == ReplyFailure::Kind::Dropped)
        emit clientCredentialsError(QStringLiteral("client_credentials_failure"),
                                    WebText::serverErrorText(what, m_serviceStatusUrl));
    else
        emit clientCredentialsError(ReplyFailure::errorType(noAnswer),
                                    ReplyFailure::userText(noAnswer, what, m_serviceStatusUrl));
}

void OAuth2PasswordGrantFlow::onSslErrors(const QList<QSslError>& errors)
{
    // Logged here; the failed request reports the SSL error once, as its own failure.
    for (const QSslError& sslError : errors)
        qWarning().noquote() << "SSL error: " + sslError.errorString();
}

QNetworkReply* OAuth2PasswordGrantFlow::get(const QUrl& url, const QVariantMap& parameters)
{
    QUrl target = url;
    if (!parameters.isEmpty())
    {
        QUrlQuery query(target);
        for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it)
            query.addQueryItem(it.key(), it.value().toString());
        target.setQuery(query);
    }
    QNetworkRequest request = prepareRequest(target);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("ZARN Tarvelin"));
    const QString bearer = m_token.isEmpty() ? m_clientCredentialsToken : m_token;
    request.setRawHeader("Authorization", QStringLiteral("Bearer %1").arg(bearer).toUtf8());
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { emit finished(reply); });
    watchReply(reply);
    return reply;
}
