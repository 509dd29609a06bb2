/*
 * Breaks a version into four numbers and a suffix, read either from free text or from a JSON
 * entry, and compares two versions. Both constructors fill the same number array, which decides
 * the order before the suffix is looked at; equality uses the stored texts instead.
 */
#include "yarvik/web/SoftwareVersion.h"

#include <QRegularExpression>
#include <QStringList>

namespace
{
int numberOrZero(const QString& text)
{
    // toInt also fails on a number too large for int, so "99999999999" counts as 0.
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// Release above beta above alpha, for versions of equal numbers.
int suffixRank(const QString& suffix)
{
    if (suffix.isEmpty())
        return 2;
    if (suffix == QLatin1String("b"))
        return 1;
    if (suffix == QLatin1String("a"))
        return 0;
    // An unknown suffix has no rank: operator> then answers false in both directions when the
    // numbers are equal.
    return -1;
}
}

SoftwareVersion::SoftwareVersion(const QString& versionText, QObject* parent)
    : QObject(parent), m_name(QStringLiteral("current"))
{
    static const QRegularExpression pattern(QStringLiteral("(\\d+)\\.(\\d+)\\.(\\d+)\\.(\\d+)([ab]?)"));
    const QRegularExpressionMatch match = pattern.match(versionText);
    // Without a match the version text stays empty and the numbers stay 0.
    if (!match.hasMatch())
        return;
    QStringList groups;
    for (int i = 0; i < 4; ++i)
    {
        groups.append(match.captured(i + 1));
        m_numbers[size_t(i)] = numberOrZero(groups.last());
    }
    m_version = groups.join(QLatin1Char('.'));
    m_versionSuffix = match.captured(5);
}

SoftwareVersion::SoftwareVersion(int id, const QString& name, const QString& versionSuffix, const QString& version,
                                 bool valid, const QString& changeLog, QObject* parent)
    : QObject(parent), m_id(id), m_name(name), m_versionSuffix(versionSuffix), m_version(version), m_valid(valid),
      m_changeLog(changeLog)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    // A text without exactly four parts is kept as it is but is ordered as 0.0.0.0.
    if (parts.size() != 4)
        return;
    for (int i = 0; i < 4; ++i)
        m_numbers[size_t(i)] = numberOrZero(parts.at(i));
}

SoftwareVersion* SoftwareVersion::fromJson(const QJsonObject& entry, QObject* parent)
{
    return new SoftwareVersion(
        entry.value(QLatin1String("id")).toInt(), entry.value(QLatin1String("name")).toString(),
        entry.value(QLatin1String("versionSuffix")).toString(), entry.value(QLatin1String("version")).toString(),
        entry.value(QLatin1String("valid")).toBool(), entry.value(QLatin1String("changeLog")).toString(), parent);
}

bool SoftwareVersion::operator==(const SoftwareVersion& other) const
{
    return m_versionSuffix == other.m_versionSuffix && m_version == other.m_version;
}

bool SoftwareVersion::operator>(const SoftwareVersion& other) const
{
    for (size_t i = 0; i < m_numbers.size(); ++i)
    {
        if (m_numbers[i] != other.m_numbers[i])
            return m_numbers[i] > other.m_numbers[i];
    }
    const int mine = suffixRank(m_versionSuffix);
    const int theirs = suffixRank(other.m_versionSuffix);
    return mine >= 0 && theirs >= 0 && mine > theirs;
}
