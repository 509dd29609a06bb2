#include "yarvik/web/ZarnApi.h"

#include "yarvik/app/ExternalUIConfiguration.h"

ZarnApi::ZarnApi(ExternalUIConfiguration* configuration, QObject* parent)
    : QObject(parent), m_configuration(configuration)
{
    if (m_configuration)
        m_refreshToken = m_configuration->refreshToken();
}

void ZarnApi::setAuthenticated(bool authenticated)
{
    if (m_isAuthenticated == authenticated)
        return;
    m_isAuthenticated = authenticated;
    emit isAuthenticatedChanged(authenticated);
}
