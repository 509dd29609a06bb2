/*
 * Turns degrees into radians, finds the central angle by the haversine formula and expresses it in
 * minutes of arc, so no Earth radius is needed.
 */
#include "common/GeoUtility.h"

#include <cmath>

double GeoUtility::GetDistanceNm(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double toRadians = pi / 180.0;
    const double phi1 = lat1 * toRadians;
    const double phi2 = lat2 * toRadians;
    const double lambda1 = lon1 * toRadians;
    const double lambda2 = lon2 * toRadians;
    const double sinLat = std::sin((phi1 - phi2) / 2.0);
    const double sinLon = std::sin((lambda2 - lambda1) / 2.0);
    double h = sinLat * sinLat + std::cos(phi1) * std::cos(phi2) * sinLon * sinLon;
    // asin of a value above 1 would give NaN.
    h = h > 1.0 ? 1.0 : h;  // rounding may push antipodal points just past 1
    const double angle = 2.0 * std::asin(std::sqrt(h));
    // A quarter circle, pi / 2, gives 90 * 60 = 5400 miles.
    return angle * 180.0 * 60.0 / pi;
}
