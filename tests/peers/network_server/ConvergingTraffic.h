#pragma once
// The demo world's converging aircraft for one client: while the client's aircraft flies, it
// comes up from behind on a parallel track, a little faster, passes abeam and above, and once it is
// as far ahead as it started behind, starts again. Its place follows the client's aircraft as the
// client's position reports (every few seconds) show it moving, so the encounter is the same at
// every speed and keeps its shape between two reports. A turn of the client's aircraft starts the
// encounter again on the new track.

#include "DemoWorld.h"

#include <optional>

class ConvergingTraffic
{
public:
    struct Position
    {
        double latitude = 0, longitude = 0, altitudeFt = 0, heading = 0, speedKt = 0;
    };

    // `startSeconds` skips the start of each encounter: it begins that many seconds into its path,
    // still behind the client's aircraft as long as that is less than the whole run from behind.
    explicit ConvergingTraffic(DemoWorld::Converging entry, double startSeconds = 0);

    // A position report of the client's aircraft at `seconds` (any clock that only goes forward).
    void OwnReport(double seconds, double latitude, double longitude, double altitudeFt, bool onGround);
    // Where the converging aircraft is at `seconds`; none while the client's aircraft is on the
    // ground or its motion is not known yet (it takes two reports in the air).
    std::optional<Position> At(double seconds);

private:
    struct Report
    {
        double seconds = 0, latitude = 0, longitude = 0, altitudeFt = 0;
    };

    // Where an encounter starts: how far ahead (negative: behind) along the track.
    double StartAlongNm() const;

    DemoWorld::Converging m_entry;
    double m_startSeconds = 0;
    std::optional<Report> m_last, m_previous;  // of the client's aircraft in the air
    // The encounter: how far ahead (negative: behind) along its track, and since when.
    bool m_active = false;
    double m_trackDeg = 0, m_alongNm = 0, m_advancedAt = 0;
};
