#include "yarvik/web/SoftwareVersion.h"

SoftwareVersion::SoftwareVersion(const QString&, QObject* parent) : QObject(parent), m_name(QStringLiteral("current")) {}
SoftwareVersion::SoftwareVersion(int id, const QString& name, const QString& versionSuffix, const QString& version,
                                 bool valid, const QString& changeLog, QObject* parent)
    : QObject(parent), m_id(id), m_name(name), m_versionSuffix(versionSuffix), m_version(version), m_valid(valid),
      m_changeLog(changeLog)
{
}
SoftwareVersion* SoftwareVersion::fromJson(const QJsonObject&, QObject* parent) { return new SoftwareVersion(QString(), parent); }
bool SoftwareVersion::operator==(const SoftwareVersion& o) const { return m_versionSuffix == o.m_versionSuffix && m_version == o.m_version; }
bool SoftwareVersion::operator>(const SoftwareVersion&) const { return false; }
