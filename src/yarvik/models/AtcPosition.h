#pragma once
// One ATC station the plugin hears on the network session, as the station lists show it.

#include <QObject>
#include <QString>

#include "protocol/SATCListEntry.h"

class AtcPosition : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString callsign READ callsign CONSTANT)
    Q_PROPERTY(int frequency READ frequency WRITE setFrequency NOTIFY frequencyChanged)
    Q_PROPERTY(int atisFrequency READ atisFrequency WRITE setAtisFrequency NOTIFY atisFrequencyChanged)
    Q_PROPERTY(QString realName READ realName CONSTANT)
    Q_PROPERTY(QString userId READ userId CONSTANT)
    Q_PROPERTY(int rating READ rating CONSTANT)
    Q_PROPERTY(int distance READ distance WRITE setDistance NOTIFY distanceChanged)
public:
    // A station from the plugin's list entry; its ATIS frequency is unknown (0) until asked.
    explicit AtcPosition(const SATCListEntry& entry, QObject* parent = nullptr);

    QString callsign() const { return m_callsign; }
    // The part of the callsign before its first '_' (EDDF for EDDF_TWR), the whole callsign without one.
    QString airport() const;
    int frequency() const { return m_frequency; }
    void setFrequency(int frequency);
    int atisFrequency() const { return m_atisFrequency; }
    void setAtisFrequency(int atisFrequency);
    QString realName() const { return m_realName; }
    QString userId() const { return m_userId; }
    int rating() const { return m_rating; }
    int distance() const { return m_distance; }
    void setDistance(int distance);

    static QString airportOf(const QString& callsign);

signals:
    void frequencyChanged();
    void atisFrequencyChanged();
    void distanceChanged();

private:
    QString m_callsign;
    int m_frequency;
    int m_atisFrequency = 0;
    QString m_realName;
    QString m_userId;
    int m_rating;
    int m_distance;
};
