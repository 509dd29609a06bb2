/*
 * Builds the web API addresses for the files of one simulator type from a base address and three
 * software ids. The last character of a version text picks the id, and the download address is the
 * chosen list address plus a fixed tail.
 */
#include "yarvik/web/SoftwareDownloadEndpoint.h"

SoftwareDownloadEndpoint::SoftwareDownloadEndpoint(VembrelUIProtocol::SimulatorType simulatorType, int releaseId,
                                                   int betaId, int alphaId, const QString& baseUrl, QObject* parent)
    : QObject(parent), m_simulatorType(simulatorType), m_releaseId(releaseId), m_betaId(betaId), m_alphaId(alphaId),
      m_baseUrl(baseUrl)
{
}

QString SoftwareDownloadEndpoint::filesUrl(int softwareId) const
{
    return m_baseUrl + QStringLiteral("/v2/softwares/tarvelin/%1/files").arg(softwareId);
}

QString SoftwareDownloadEndpoint::releaseUrl() const { return filesUrl(m_releaseId); }
QString SoftwareDownloadEndpoint::betaUrl() const { return filesUrl(m_betaId); }
QString SoftwareDownloadEndpoint::alphaUrl() const { return filesUrl(m_alphaId); }

QString SoftwareDownloadEndpoint::urlForVersion(const QString& version) const
{
    if (version.endsWith(QLatin1Char('a')))
        return alphaUrl();
    if (version.endsWith(QLatin1Char('b')))
        return betaUrl();
    return releaseUrl();
}

QString SoftwareDownloadEndpoint::downloadUrlForVersion(const QString& version) const
{
    return urlForVersion(version) + QStringLiteral("/latest/download");
}
