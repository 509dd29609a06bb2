#pragma once
// One version of the user-interface program: either the program's own version text or an entry of
// the web API's version list. Ordered by its four numbers, then release > beta > alpha.

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <array>

class SoftwareVersion : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString versionSuffix READ versionSuffix CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(bool valid READ valid CONSTANT)
    Q_PROPERTY(QString changeLog READ changeLog CONSTANT)
public:
    // From a version text: the first "n.n.n.n" in it, optionally followed by "a" or "b".
    explicit SoftwareVersion(const QString& versionText, QObject* parent = nullptr);
    // From an entry of the version list.
    SoftwareVersion(int id, const QString& name, const QString& versionSuffix, const QString& version, bool valid,
                    const QString& changeLog, QObject* parent = nullptr);
    // From one element of the version list reply; absent or mistyped members give 0, empty, false.
    static SoftwareVersion* fromJson(const QJsonObject& entry, QObject* parent = nullptr);

    int id() const { return m_id; }
    QString name() const { return m_name; }
    QString versionSuffix() const { return m_versionSuffix; }
    QString version() const { return m_version; }
    bool valid() const { return m_valid; }
    QString changeLog() const { return m_changeLog; }
    QString fullVersion() const { return m_version + m_versionSuffix; }
    const std::array<int, 4>& numbers() const { return m_numbers; }

    bool operator==(const SoftwareVersion& other) const;
    bool operator!=(const SoftwareVersion& other) const { return !(*this == other); }
    bool operator>(const SoftwareVersion& other) const;

private:
    int m_id = -1;
    QString m_name;
    QString m_versionSuffix;
    QString m_version;
    bool m_valid = false;
    QString m_changeLog;
    std::array<int, 4> m_numbers{0, 0, 0, 0};
};
