#pragma once
// The three software ids (release, beta, alpha) of one simulator type in the web API, and the
// addresses of their file lists.

#include <QObject>
#include <QString>

#include "protocol/VembrelUIProtocol.h"

class SoftwareDownloadEndpoint : public QObject
{
    Q_OBJECT
public:
    // baseUrl: the web API's base address, without a trailing "/".
    SoftwareDownloadEndpoint(VembrelUIProtocol::SimulatorType simulatorType, int releaseId, int betaId, int alphaId,
                             const QString& baseUrl, QObject* parent = nullptr);

    VembrelUIProtocol::SimulatorType simulatorType() const { return m_simulatorType; }
    QString releaseUrl() const;
    QString betaUrl() const;
    QString alphaUrl() const;
    // The alpha list for a version ending in "a", the beta list for "b", else the release list.
    QString urlForVersion(const QString& version) const;
    QString downloadUrlForVersion(const QString& version) const;

private:
    QString filesUrl(int softwareId) const;

    VembrelUIProtocol::SimulatorType m_simulatorType;
    int m_releaseId;
    int m_betaId;
    int m_alphaId;
    QString m_baseUrl;
};
