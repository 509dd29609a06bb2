#pragma once
// One TCAS target as the TCAS window places it: the plugin's report of it, and its distance,
// bearing and relative altitude seen from the own aircraft. Created, changed and deleted on the
// GUI thread by the TCAS view model.

#include <QObject>
#include <QString>

class TCASTrafficModel : public QObject
{
    Q_OBJECT
public:
    enum TrafficType
    {
        OTHER_TRAFFIC = 1,
        PROXIMATE_TRAFFIC = 2,
        TRAFFIC_ADVISORY = 3,
        RESOLUTION_ADVISORY = 4
    };
    Q_ENUM(TrafficType)

private:
    Q_PROPERTY(QString callsign MEMBER m_callsign NOTIFY dataChanged)
    Q_PROPERTY(double latitude MEMBER m_latitude NOTIFY dataChanged)
    Q_PROPERTY(double longitude MEMBER m_longitude NOTIFY dataChanged)
    Q_PROPERTY(int altitude MEMBER m_altitude NOTIFY dataChanged)
    Q_PROPERTY(int speed MEMBER m_speed NOTIFY dataChanged)
    Q_PROPERTY(int heading MEMBER m_heading NOTIFY dataChanged)
    Q_PROPERTY(int verticalSpeed MEMBER m_verticalSpeed NOTIFY dataChanged)
    Q_PROPERTY(QString xpdrMode MEMBER m_xpdrMode NOTIFY dataChanged)
    Q_PROPERTY(TrafficType trafficType MEMBER m_trafficType NOTIFY dataChanged)

public:
    explicit TCASTrafficModel(QObject* parent = nullptr) : QObject(parent) {}

    // The traffic level the plugin writes as text: "2", "3" or "4"; anything else is other traffic.
    static TrafficType trafficTypeFromText(const QString& text);

    // Overwrites the reported values; the window repaints on its own timer, so no signal.
    void update(const QString& callsign, double latitude, double longitude, int altitude, int speed, int heading,
                int verticalSpeed, const QString& xpdrMode, TrafficType trafficType, qint64 nowSeconds);

    QString callsign() const { return m_callsign; }
    double latitude() const { return m_latitude; }
    double longitude() const { return m_longitude; }
    int altitude() const { return m_altitude; }
    int verticalSpeed() const { return m_verticalSpeed; }
    QString xpdrMode() const { return m_xpdrMode; }
    TrafficType trafficType() const { return m_trafficType; }
    qint64 lastUpdateSeconds() const { return m_lastUpdateSeconds; }

    // Great-circle distance from the own position, nautical miles (haversine, minutes of arc).
    Q_INVOKABLE double calculateDistance(double myLat, double myLon) const;
    // Initial course to the target minus the own heading, radians, between -2π and 2π.
    Q_INVOKABLE double calculateBearing(double myLat, double myLon, double myHeading) const;
    // Target altitude minus own altitude, feet.
    Q_INVOKABLE int calculateRelativeAltitude(int myAlt) const;
    // The difference in hundreds of feet as the display writes it: "+05", "-15", "+00", "0".
    Q_INVOKABLE QString calculateRelativeAltitudeString(int myAlt) const;

signals:
    void dataChanged();

private:
    QString m_callsign;
    double m_latitude = 0;
    double m_longitude = 0;
    int m_altitude = 0;
    int m_speed = 0;
    int m_heading = 0;
    int m_verticalSpeed = 0;
    QString m_xpdrMode;
    TrafficType m_trafficType = OTHER_TRAFFIC;
    qint64 m_lastUpdateSeconds = 0;
};
