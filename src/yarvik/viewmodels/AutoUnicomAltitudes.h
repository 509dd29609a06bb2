#pragma once
// The altitude texts of the Auto UNICOM reports: feet rounded to hundreds ("4500ft") below the
// transition, flight levels ("FL350") above it. Halves round up, towards positive infinity.

#include <QString>

namespace AutoUnicomAltitudes
{
// An altitude in whole hundreds of feet (10949 gives 109, 10950 gives 110).
int hundreds(int feet);
QString formatAltitude(int feet);
QString formatFlightLevel(int feet);

struct Transition
{
    int altitude = 10000;  // feet
    int level = 110;       // hundreds of feet
};

// A given altitude: with the transition-altitude rule feet up to and including the transition
// altitude; with the transition-level rule feet while below the transition level.
QString formatAltitudeOrFlightLevel(int feet, const Transition& transition, bool checkTransitionLevel);

// The own aircraft: feet come from the true altitude, flight levels from the pressure altitude.
QString formatCurrent(int altitude, int pressureAltitude, const Transition& transition, bool checkTransitionLevel);
}
