#pragma once
// What one paint of the TCAS display draws, read in one go on the GUI thread: the display settings
// of the TCAS view model and every target as seen from the own aircraft at that moment. The paint
// itself then touches no view model, traffic model or mirror.

#include <QString>

#include <vector>

class QObject;

struct TCASDisplaySnapshot
{
    // Modes and filters as the TCAS view model numbers them.
    enum Mode
    {
        STANDBY = 0,
        TA = 1,
        TA_RA = 2
    };
    enum Filter
    {
        ALL = 0,
        NORMAL = 1,
        ABOVE = 2,
        BELOW = 3
    };

    struct Target
    {
        double bearing = 0;        // radians, relative to the own heading
        double distance = 0;       // nautical miles
        int relativeAltitude = 0;  // feet, target minus own
        QString label;             // the relative altitude as the display writes it ("+05")
        int trafficType = 0;       // the traffic model's TrafficType
        int verticalSpeed = 0;     // feet per minute, negative when descending
    };

    int range = 10;
    int mode = STANDBY;
    int filter = ALL;
    // In ascending order of callsign, without the targets whose transponder is off; none in STANDBY.
    std::vector<Target> targets;

    // Reads the TCAS view model (range, mode, filter, tcasTrafficList) and the simulator-data mirror
    // (own position, heading and altitude). Traffic entries are TCASTrafficModel objects, read
    // directly; any other object is read through the same members by name, as QML would.
    static TCASDisplaySnapshot read(QObject* viewModel, QObject* simulatorData);
};
