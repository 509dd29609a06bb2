#pragma once
// The user interface's client of the organisation's web API: logs the pilot in and out through
// its token flow, keeps the login state, and fetches the profile, permissions, server list,
// version list, Kiv texture list and airport ATIS frequencies. Results leave as signals carrying
// the JSON document the web API sent; failures as error(type, sentence for the user), except the
// Kiv list and ATIS requests, which have their own failure path. Start-up makes it right after the
// settings were loaded (it reads the web settings and the stored refresh token then). GUI thread.

#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "yarvik/web/OAuth2PasswordGrantFlow.h"
#include "yarvik/web/ReplyFailure.h"
#include "yarvik/web/SoftwareDownloadEndpoint.h"

class ExternalUIConfiguration;
struct CheckedReply;
class QNetworkReply;

class ZarnApi : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
public:
    static constexpr int DefaultServerListRetries = 5;
    static constexpr int DefaultVersionListWaits = 5;
    static constexpr int DefaultRetryDelayMs = 1000;

    // configuration: the loaded settings (base address, client id and secret, status page, extra
    // CA file, request time-out, stored refresh token); none uses the built-in defaults.
    explicit ZarnApi(ExternalUIConfiguration* configuration, QObject* parent = nullptr);

    bool isAuthenticated() const { return m_isAuthenticated; }
    // The refresh token the next login tries before the password; empty when there is none.
    QString refreshToken() const;

    // The download endpoint of the plugin's simulator type, and that of this program; none when
    // no plugin has reported a known type.
    SoftwareDownloadEndpoint* vembrelEndpoint() const;
    SoftwareDownloadEndpoint* yarvikEndpoint() const;

    // The web API's base address (no trailing "/"), as configured.
    QString baseUrl() const { return m_baseUrl; }
    OAuth2PasswordGrantFlow* flow() const { return m_flow; }

    // While the pilot is online a login outlives outages of the web API (see the token flow).
    void setKeepLoginThroughOutages(bool keep) { m_flow->setKeepThroughOutages(keep); }

    // Delay between the retries of the server list and the version list (tests shorten it).
    void setRetryDelayMs(int delayMs) { m_retryDelayMs = delayMs; }

public slots:
    void setCredentials(const QString& vid, const QString& password);
    void authorize();
    void deauthorize();
    void clientCredentialsAuthorize();
    void requestProfile();
    void requestPermissions();
    void requestServerList();
    void requestVersionList();
    void requestKivList();
    void requestAtisFrequency(const QString& airport);

signals:
    void isAuthenticatedChanged(bool isAuthenticated);
    void error(const QString& errorType, const QString& errorDescription);
    void authorized();
    void clientCredentialsAuthorized();
    void profileReceived(const QJsonDocument& document);
    void permissionsReceived(const QJsonDocument& document);
    void serverListReceived(const QJsonDocument& document);
    void versionListReceived(const QJsonDocument& document);
    void kivListReceived(const QJsonDocument& document);
    void kivListRequestFailed();
    void atisFrequencyReceived(const QString& airport, int frequency);

private slots:
    void onStatusChanged(OAuth2PasswordGrantFlow::Status status);
    void onGranted();
    void onError(const QString& errorType, const QString& errorDescription);
    void onRefreshTokenChanged(const QString& refreshToken);
    void onProfileRequestFinished();
    void onPermissionsRequestFinished();
    void onServerListRequestFinished();
    void onVersionListRequestFinished();
    void onKivListRequestFinished();
    void onAtisFrequencyRequestFinished();

private:
    void setAuthenticated(bool authenticated);
    bool isGranted() const;
    QNetworkReply* sendGet(const QString& path, void (ZarnApi::*handler)());
    QNetworkReply* sendGetUrl(const QUrl& url, void (ZarnApi::*handler)());
    // Emits "unauthorized" and answers false while the pilot is not logged in.
    bool checkGranted();
    void failRequest(ReplyFailure::Kind noAnswer, bool serverError, const QString& serverErrorType,
                     const QString& what);
    // The answer of a request with no more to it than its document: handed to `received`, or its
    // failure told as `failureType`, naming `what`.
    void finishPlainRequest(const CheckedReply& checked, void (ZarnApi::*received)(const QJsonDocument&),
                            const QString& failureType, const QString& what);
    void storeRefreshToken(const QString& refreshToken);

    ExternalUIConfiguration* m_configuration;
    OAuth2PasswordGrantFlow* m_flow;
    QString m_baseUrl;
    QString m_serviceStatusUrl;
    bool m_isAuthenticated = false;
    QList<SoftwareDownloadEndpoint*> m_endpoints;
    QHash<QString, int> m_atisFrequencies;
    QStringList m_pendingAtisAirports;
    int m_serverListFailures = 0;
    int m_versionListWaits = 0;
    int m_retryDelayMs = DefaultRetryDelayMs;
    // The VID the flow's refresh token was issued for.
    QString m_refreshTokenVid;
};
