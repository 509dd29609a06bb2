#pragma once

#include "vembrel/core/TCASUnit.h"

#include <cmath>
#include <ctime>
#include <memory>

// A calendar clock the tests move by hand.
struct ManualClock
{
    std::shared_ptr<time_t> now = std::make_shared<time_t>(1'700'000'000);
    TCAS2::tcas_unit::Clock AsClock() const
    {
        auto shared = now;
        return [shared] { return *shared; };
    }
    void Advance(time_t seconds) const { *now += seconds; }
};

// An aircraft flying a straight line at constant speeds.
struct Flight
{
    double latitude;
    double longitude;
    double altitude;       // ft
    double track;          // degrees
    double groundSpeed;    // kt
    double verticalSpeed;  // fpm

    void Fly(double seconds)
    {
        const double nm = groundSpeed * seconds / 3600.0;
        const double rad = track * M_PI / 180.0;
        latitude += std::cos(rad) * nm / 60.0;
        longitude += std::sin(rad) * nm / 60.0 / std::cos(latitude * M_PI / 180.0);
        altitude += verticalSpeed * seconds / 60.0;
    }
};

// A level-4 track placed so that it blocks a known band of vertical speeds (range tau 0 blocks
// from its speed - 500 upward when above the own aircraft, up to its speed + 500 when below).
inline TCAS2::TCAS2_priv::tcas_track BlockingTrack(const char* callsign, bool above, int verticalSpeed, int ownAltitude)
{
    TCAS2::TCAS2_priv::tcas_track t(callsign, 0, 0, ownAltitude + (above ? 300 : -300), 0);
    t.level = 4;
    t.range_tau = 0;
    t.tau = 0;
    t.vertical_speed = verticalSpeed;
    return t;
}
