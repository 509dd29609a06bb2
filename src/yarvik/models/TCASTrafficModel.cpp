/*
 * Keeps the last report of one target and works out where it lies from an own position passed in
 * with each call. Reports come in through update; the calculations read the stored values and
 * change nothing, so they can be repeated as the own aircraft moves. Positions and headings are in
 * degrees, and the bearing comes out in radians.
 */
#include "yarvik/models/TCASTrafficModel.h"

#include <algorithm>
#include <cmath>

namespace
{
// The display's geometry uses this value of π throughout.
constexpr double Pi = 3.14159265359;
constexpr double toRadians(double degrees) { return degrees * Pi / 180.0; }
}  // namespace

TCASTrafficModel::TrafficType TCASTrafficModel::trafficTypeFromText(const QString& text)
{
    if (text == QLatin1String("2"))
        return PROXIMATE_TRAFFIC;
    if (text == QLatin1String("3"))
        return TRAFFIC_ADVISORY;
    if (text == QLatin1String("4"))
        return RESOLUTION_ADVISORY;
    return OTHER_TRAFFIC;
}

void TCASTrafficModel::update(const QString& callsign, double latitude, double longitude, int altitude, int speed,
                              int heading, int verticalSpeed, const QString& xpdrMode, TrafficType trafficType,
                              qint64 nowSeconds)
{
    m_callsign = callsign;
    m_latitude = latitude;
    m_longitude = longitude;
    m_altitude = altitude;
    m_speed = speed;
    m_heading = heading;
    m_verticalSpeed = verticalSpeed;
    m_xpdrMode = xpdrMode;
    m_trafficType = trafficType;
    // The caller supplies the clock, so ages must be measured against that same clock.
    m_lastUpdateSeconds = nowSeconds;
}

double TCASTrafficModel::calculateDistance(double myLat, double myLon) const
{
    const double lat1 = toRadians(myLat);
    const double lat2 = toRadians(m_latitude);
    const double sinHalfLat = std::sin((lat2 - lat1) / 2);
    const double sinHalfLon = std::sin((toRadians(myLon) - toRadians(m_longitude)) / 2);
    // Rounding can push this just above 1 for points on opposite sides of the globe, where asin
    // would give NaN; hence the min below. One degree of latitude apart gives an angle of one
    // degree, which is 60 nautical miles.
    const double a = sinHalfLat * sinHalfLat + std::cos(lat1) * std::cos(lat2) * sinHalfLon * sinHalfLon;
    return 2 * std::asin(std::sqrt(std::min(1.0, a))) * 180.0 * 60.0 / Pi;
}

double TCASTrafficModel::calculateBearing(double myLat, double myLon, double myHeading) const
{
    const double phiOwn = toRadians(myLat);
    const double phiTarget = toRadians(m_latitude);
    const double deltaLon = toRadians(m_longitude) - toRadians(myLon);
    const double theta = std::atan2(std::sin(deltaLon) * std::cos(phiTarget),
                                    std::cos(phiOwn) * std::sin(phiTarget) -
                                        std::sin(phiOwn) * std::cos(phiTarget) * std::cos(deltaLon));
    // atan2 gives -180 to 180 degrees; adding 360 before fmod brings the course into 0 to 360. Due
    // west is -90, so 270; with heading 300 the result is -30 degrees, in radians.
    const double course = std::fmod(theta * 180.0 / Pi + 360.0, 360.0);
    return toRadians(course - myHeading);
}

int TCASTrafficModel::calculateRelativeAltitude(int myAlt) const { return m_altitude - myAlt; }

QString TCASTrafficModel::calculateRelativeAltitudeString(int myAlt) const
{
    const int difference = calculateRelativeAltitude(myAlt);
    // Division drops the remainder towards zero: 550 gives "5" and then "+05", -1550 gives "-15",
    // and -50 gives "0", which keeps neither sign nor padding.
    QString text = QString::number(difference / 100);
    if (difference >= 0)
    {
        if (text.size() == 1)
            text.prepend(QLatin1Char('0'));
        return QLatin1Char('+') + text;
    }
    if (text.size() == 2)  // a minus and one digit
        text.insert(1, QLatin1Char('0'));
    return text;
}
