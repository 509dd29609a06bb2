#pragma once
// A staff position the logged-in user holds in a division.

#include <QJsonObject>
#include <QObject>
#include <QString>

class StaffPosition : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString divisionId READ divisionId CONSTANT)
    Q_PROPERTY(QString staffPositionId READ staffPositionId CONSTANT)
    Q_PROPERTY(bool onTrial READ onTrial CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
public:
    StaffPosition(const QString& id, const QString& divisionId, const QString& staffPositionId, bool onTrial,
                  const QString& description, QObject* parent = nullptr);
    // From an element of the profile's staff positions; mistyped members read as empty or false.
    static StaffPosition* fromJson(const QJsonObject& position, QObject* parent = nullptr);

    QString id() const { return m_id; }
    QString divisionId() const { return m_divisionId; }
    QString staffPositionId() const { return m_staffPositionId; }
    bool onTrial() const { return m_onTrial; }
    QString description() const { return m_description; }

private:
    QString m_id;
    QString m_divisionId;
    QString m_staffPositionId;
    bool m_onTrial;
    QString m_description;
};
