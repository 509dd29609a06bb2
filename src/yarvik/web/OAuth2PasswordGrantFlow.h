#pragma once
// The token client of the web API: the pilot's bearer token through the password grant, kept
// alive with the refresh-token grant two minutes before it runs out (at half its life when it lives
// under four minutes), a separate application token
// through the client-credentials grant (used before the pilot has logged in), and the authorised
// GET requests of ZarnApi. GUI thread only.

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QFuture>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include "yarvik/web/ReplyFailure.h"

class OAuth2PasswordGrantFlow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(QString clientIdentifier READ clientIdentifier WRITE setClientIdentifier NOTIFY clientIdentifierChanged)
    Q_PROPERTY(QString clientIdentifierSharedKey READ clientIdentifierSharedKey WRITE setClientIdentifierSharedKey
                   NOTIFY clientIdentifierSharedKeyChanged)
    Q_PROPERTY(QUrl accessTokenUrl READ accessTokenUrl WRITE setAccessTokenUrl NOTIFY accessTokenUrlChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY credentialsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY credentialsChanged)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)
    Q_PROPERTY(QString refreshToken READ refreshToken WRITE setRefreshToken NOTIFY refreshTokenChanged)
    Q_PROPERTY(QDateTime expiration READ expiration NOTIFY expirationAtChanged)
    Q_PROPERTY(QVariantMap extraTokens READ extraTokens NOTIFY extraTokensChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
public:
    enum class Status
    {
        NotAuthenticated = 0,
        RequestingToken = 1,
        RefreshingToken = 2,
        Granted = 3
    };
    Q_ENUM(Status)

    // Lead time of the refresh before the token runs out (a token living under twice the lead is
    // refreshed at half its life), and the retry period of failed
    // background refreshes and client-credentials grants.
    static constexpr qint64 RefreshLeadMs = 120000;
    static constexpr int DefaultRetryIntervalMs = 10000;

    explicit OAuth2PasswordGrantFlow(QObject* parent = nullptr);
    ~OAuth2PasswordGrantFlow() override;

    QString scope() const { return m_scope; }
    void setScope(const QString& scope);
    QString clientIdentifier() const { return m_clientIdentifier; }
    void setClientIdentifier(const QString& clientIdentifier);
    QString clientIdentifierSharedKey() const { return m_clientIdentifierSharedKey; }
    void setClientIdentifierSharedKey(const QString& key);
    QUrl accessTokenUrl() const { return m_accessTokenUrl; }
    void setAccessTokenUrl(const QUrl& url);
    QString username() const { return m_username; }
    void setUsername(const QString& username);
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    QString token() const { return m_token; }
    void setToken(const QString& token);
    QString refreshToken() const { return m_refreshToken; }
    void setRefreshToken(const QString& refreshToken);
    QDateTime expiration() const { return m_expiration; }
    QVariantMap extraTokens() const { return m_extraTokens; }
    Status status() const { return m_status; }
    QString clientCredentialsToken() const { return m_clientCredentialsToken; }

    // The address of the service status page named in the user texts of failed logins.
    QString serviceStatusUrl() const { return m_serviceStatusUrl; }
    void setServiceStatusUrl(const QString& url) { m_serviceStatusUrl = url; }
    // Every request (token or get) is aborted after this many milliseconds without an answer;
    // 0 leaves requests without a time limit.
    int requestTimeoutMs() const { return m_requestTimeoutMs; }
    void setRequestTimeoutMs(int timeoutMs);
    // Whether the last token request sent (the pilot's or the application's) still waits for its answer.
    bool isTokenRequestRunning() const { return m_tokenReply && m_tokenReply->isRunning(); }
    // A reply whose body grows longer than this many bytes is aborted and fails as an invalid
    // reply: replies are read whole before they are checked. 0 sets no limit.
    void setMaxReplyBytes(qint64 bytes) { m_maxReplyBytes = qMax<qint64>(0, bytes); }
    static constexpr qint64 DefaultMaxReplyBytes = 16 * 1024 * 1024;
    // Period of the retries of failed background refreshes and client-credentials grants.
    void setRetryIntervalMs(int intervalMs) { m_retryIntervalMs = intervalMs; }
    // Time before the token runs out at which its refresh starts (tests shorten it).
    void setRefreshLeadMs(qint64 leadMs) { m_refreshLeadMs = leadMs; }
    // While set (the pilot is online), a token that runs out while the web API cannot be reached
    // or does not answer keeps the login: the refresh is retried with a growing pause (up to
    // MaxRetryBackOff times the retry interval), the first failure of such a run is signalled,
    // and only a refusal of the refresh token ends the login.
    void setKeepThroughOutages(bool keep) { m_keepThroughOutages = keep; }
    static constexpr int MaxRetryBackOff = 8;

    // A PEM file of CA certificates trusted in addition to the system's; empty for none. Read on
    // a worker thread; requests made before it is done wait for it. A file that cannot be read or
    // holds no certificate is logged and adds nothing.
    void addTrustedCaFile(const QString& path);
    // Whether the worker is still reading them (the first request would wait for it).
    bool isReadingCaCertificates() const { return m_caLoading.isValid() && !m_caLoading.isFinished(); }

    // The pending refresh timer of the pilot's token (inactive when none is pending), so its
    // interval can be checked without waiting for it.
    const QTimer* refreshTimer() const { return m_refreshTimer; }

    // An authorised GET: parameters are appended to the URL's query. The caller connects to the
    // reply and deletes it.
    QNetworkReply* get(const QUrl& url, const QVariantMap& parameters = QVariantMap());

public slots:
    void grant();
    void refreshAccessToken();
    void clientCredentialsGrant();
    void reset();

signals:
    void scopeChanged(const QString& scope);
    void clientIdentifierChanged(const QString& clientIdentifier);
    void clientIdentifierSharedKeyChanged(const QString& key);
    void accessTokenUrlChanged(const QUrl& url);
    void credentialsChanged();
    void tokenChanged(const QString& token);
    void refreshTokenChanged(const QString& refreshToken);
    void expirationAtChanged(const QDateTime& expiration);
    void extraTokensChanged(const QVariantMap& extraTokens);
    void statusChanged(OAuth2PasswordGrantFlow::Status status);
    void granted();
    void clientCredentialsGranted();
    void error(const QString& errorType, const QString& errorDescription);
    // The application token could not be had; retried every retryIntervalMs(), signalled once per
    // run of failures.
    void clientCredentialsError(const QString& errorType, const QString& errorDescription);
    void finished(QNetworkReply* reply);

protected slots:
    // stillValid: whether the token served when the failure was judged.
    void onAccessTokenRequestError(const QString& errorType, const QString& errorDescription,
                                   const QString& errorPublicDescription, bool stillValid);
    void onSslErrors(const QList<QSslError>& errors);

private:
    // Whose token a token request asks for: the pilot's (password and refresh-token grants) or the
    // application's (client-credentials grant).
    enum class TokenFor
    {
        Pilot,
        Application
    };
    // Why a token reply was refused: the type, the log text and the text for the user.
    struct TokenReplyFailure
    {
        QString type;
        QString logText;
        QString userText;
        // The web API refused the grant itself (an error object naming a refused grant).
        bool refused = false;
    };
    // False (with a warning) while no token URL is set: no grant can be asked for.
    bool hasAccessTokenUrl() const;
    // Posts a token request; its reply reaches onTokenReply.
    QNetworkReply* postTokenRequest(TokenFor tokenFor, const QList<QPair<QString, QString>>& fields);
    void onTokenReply(QNetworkReply* reply, TokenFor tokenFor);
    void acceptPilotToken(const QJsonObject& object);
    void acceptApplicationToken(const QJsonObject& object);
    QNetworkRequest prepareRequest(const QUrl& url) const;
    void watchReply(QNetworkReply* reply);
    // Reads a token reply into its JSON object, or says why it is refused.
    // `what` names the request in the pilot's sentences ("login", "login renewal").
    bool readTokenReply(QNetworkReply* reply, const QString& what, QJsonObject& object,
                        TokenReplyFailure& failure) const;
    // While online, a run-out token whose refresh got no answer is kept and retried; false when the
    // failure takes the usual road.
    bool keepThroughOutage(const TokenReplyFailure& failure, bool stillValid);
    // Whether the pilot's token has not run out yet.
    bool tokenStillValid() const;
    void scheduleFromExpiresIn(const QJsonValue& expiresIn, QTimer* timer, bool setExpiration);
    void onClientCredentialsFailure(const QString& logText, ReplyFailure::Kind noAnswer);
    void setStatus(Status status);
    void setExpiration(const QDateTime& expiration);

    QNetworkAccessManager* m_network;
    QString m_scope;
    QString m_clientIdentifier;
    QString m_clientIdentifierSharedKey;
    QUrl m_accessTokenUrl;
    QString m_username;
    QString m_password;
    QString m_token;
    QDateTime m_expiration;
    QString m_refreshToken;
    QVariantMap m_extraTokens;
    Status m_status = Status::NotAuthenticated;
    QString m_clientCredentialsToken;
    QPointer<QNetworkReply> m_tokenReply;
    // The application token's request on its way: asked for again meanwhile, it is not sent twice.
    QPointer<QNetworkReply> m_clientCredentialsReply;
    QString m_serviceStatusUrl;
    int m_requestTimeoutMs = 0;
    qint64 m_maxReplyBytes = DefaultMaxReplyBytes;
    int m_retryIntervalMs = DefaultRetryIntervalMs;
    QTimer* m_refreshTimer;
    QTimer* m_clientCredentialsTimer;
    bool m_clientCredentialsFailureShown = false;
    qint64 m_refreshLeadMs = RefreshLeadMs;
    bool m_keepThroughOutages = false;
    // Failed refreshes in a row of a token kept through an outage.
    int m_outageFailures = 0;
    // The certificates of addTrustedCaFile, merged into the configuration by the next request.
    void applyLoadedCaCertificates() const;
    mutable QSslConfiguration m_sslConfiguration;
    mutable QFuture<QList<QSslCertificate>> m_caLoading;
};
