/*
 * Rounds feet to hundreds and picks between feet and flight level by one of two transition rules.
 */
#include "yarvik/viewmodels/AutoUnicomAltitudes.h"

#include <cmath>

namespace AutoUnicomAltitudes
{
// floor keeps halves rounding up below zero too: -150 gives -1.
int hundreds(int feet) { return static_cast<int>(std::floor(feet / 100.0 + 0.5)); }

QString formatAltitude(int feet) { return QString::number(hundreds(feet) * 100) + QStringLiteral("ft"); }

QString formatFlightLevel(int feet) { return QStringLiteral("FL") + QString::number(hundreds(feet)); }

QString formatAltitudeOrFlightLevel(int feet, const Transition& transition, bool checkTransitionLevel)
{
    // By level 110, 10949 gives "10900ft"; by altitude 10000, 10001 gives "FL100".
    const bool below = checkTransitionLevel ? hundreds(feet) < transition.level : feet <= transition.altitude;
    return below ? formatAltitude(feet) : formatFlightLevel(feet);
}

QString formatCurrent(int altitude, int pressureAltitude, const Transition& transition, bool checkTransitionLevel)
{
    // Altitude 11200 with pressure altitude 10900 gives "11200ft" by level 110.
    const bool below =
        checkTransitionLevel ? hundreds(pressureAltitude) < transition.level : altitude <= transition.altitude;
    return below ? formatAltitude(altitude) : formatFlightLevel(pressureAltitude);
}
}
