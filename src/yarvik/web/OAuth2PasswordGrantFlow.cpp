#include "yarvik/web/OAuth2PasswordGrantFlow.h"

#include <QSslConfiguration>

OAuth2PasswordGrantFlow::OAuth2PasswordGrantFlow(QObject* parent)
    : QObject(parent),
      m_network(new QNetworkAccessManager(this)),
      m_refreshTimer(new QTimer(this)),
      m_clientCredentialsTimer(new QTimer(this))
{
}

OAuth2PasswordGrantFlow::~OAuth2PasswordGrantFlow() = default;

void OAuth2PasswordGrantFlow::setScope(const QString& v) { m_scope = v; }
void OAuth2PasswordGrantFlow::setClientIdentifier(const QString& v) { m_clientIdentifier = v; }
void OAuth2PasswordGrantFlow::setClientIdentifierSharedKey(const QString& v) { m_clientIdentifierSharedKey = v; }
void OAuth2PasswordGrantFlow::setAccessTokenUrl(const QUrl& v) { m_accessTokenUrl = v; }
void OAuth2PasswordGrantFlow::setUsername(const QString& v) { m_username = v; }
void OAuth2PasswordGrantFlow::setPassword(const QString& v) { m_password = v; }
void OAuth2PasswordGrantFlow::setToken(const QString& v) { m_token = v; }
void OAuth2PasswordGrantFlow::setRefreshToken(const QString& v) { m_refreshToken = v; }
void OAuth2PasswordGrantFlow::setRequestTimeoutMs(int v) { m_requestTimeoutMs = v; }
bool OAuth2PasswordGrantFlow::addTrustedCaFile(const QString&) { return false; }
QNetworkReply* OAuth2PasswordGrantFlow::get(const QUrl& url, const QVariantMap&)
{
    return m_network->get(QNetworkRequest(url));
}
void OAuth2PasswordGrantFlow::grant() {}
void OAuth2PasswordGrantFlow::refreshAccessToken() {}
void OAuth2PasswordGrantFlow::clientCredentialsGrant() {}
void OAuth2PasswordGrantFlow::reset() {}
void OAuth2PasswordGrantFlow::onAccessTokenRequestError(const QString&, const QString&, const QString&) {}
void OAuth2PasswordGrantFlow::onSslErrors(const QList<QSslError>&) {}
void OAuth2PasswordGrantFlow::onAccessTokenRequestFinished() {}
void OAuth2PasswordGrantFlow::onClientCredentialsAccessTokenRequestFinished() {}
