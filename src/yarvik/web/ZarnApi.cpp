#include "yarvik/web/ZarnApi.h"

#include "yarvik/app/ExternalUIConfiguration.h"

ZarnApi::ZarnApi(ExternalUIConfiguration* configuration, QObject* parent)
    : QObject(parent), m_configuration(configuration), m_flow(new OAuth2PasswordGrantFlow(this))
{
    if (m_configuration)
        m_flow->setRefreshToken(m_configuration->refreshToken());
}

QString ZarnApi::refreshToken() const { return m_flow->refreshToken(); }
SoftwareDownloadEndpoint* ZarnApi::vembrelEndpoint() const { return nullptr; }
SoftwareDownloadEndpoint* ZarnApi::yarvikEndpoint() const { return nullptr; }
void ZarnApi::setCredentials(const QString&, const QString&) {}
void ZarnApi::authorize() {}
void ZarnApi::deauthorize() {}
void ZarnApi::clientCredentialsAuthorize() {}
void ZarnApi::requestProfile() {}
void ZarnApi::requestPermissions() {}
void ZarnApi::requestServerList() {}
void ZarnApi::requestVersionList() {}
void ZarnApi::requestKivList() { emit kivListRequestFailed(); }
void ZarnApi::requestAtisFrequency(const QString&) {}
void ZarnApi::onStatusChanged(OAuth2PasswordGrantFlow::Status) {}
void ZarnApi::onGranted() {}
void ZarnApi::onError(const QString&, const QString&) {}
void ZarnApi::onRefreshTokenChanged(const QString&) {}
void ZarnApi::onProfileRequestFinished() {}
void ZarnApi::onPermissionsRequestFinished() {}
void ZarnApi::onServerListRequestFinished() {}
void ZarnApi::onVersionListRequestFinished() {}
void ZarnApi::onKivListRequestFinished() {}
void ZarnApi::onAtisFrequencyRequestFinished() {}

void ZarnApi::setAuthenticated(bool authenticated)
{
    if (m_isAuthenticated == authenticated)
        return;
    m_isAuthenticated = authenticated;
    emit isAuthenticatedChanged(authenticated);
}
