#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace TCAS2
{
struct SLRow;
}

// One intruder of the TCAS II logic: its last accepted position and the kinematics, taus and
// threat level derived from the reports of the network (one every few seconds).
namespace TCAS2
{
namespace TCAS2_priv
{

struct LatLon
{
    double latitude;
    double longitude;
};

class tcas_track
{
public:
    tcas_track(const std::string& callsign, double latitude, double longitude, int altitude, time_t now);

    // Re-evaluates the intruder with a new report and the own state; `now` is whole seconds of
    // the calendar clock.
    void update(double latitude, double longitude, int altitude, double ownLatitude, double ownLongitude,
                int ownAltitude, int ownTrack, int ownGroundSpeed, int ownVerticalSpeed, int sensitivityLevel,
                time_t now);

    // Flat-earth distance in nm; the longitude difference is taken the short way round.
    static double calc_distance(double lat1, double lon1, double lat2, double lon2);
    // The point reached after `distance` nm on a straight heading.
    static LatLon posnext(double lat, double lon, double heading, double distance);
    // Bearing from point 1 to point 2, degrees 0..360; 0 for the same point.
    static double headingto(double lat1, double lon1, double lat2, double lon2);

    // Seconds to the closest point of approach, or 9999 without relative motion.
    int32_t t2cpa(double ownLatitude, double ownLongitude, int ownTrack, int ownGroundSpeed) const;
    // Distance in nm between both aircraft after each flew `seconds` on its track.
    double tau_distance(double seconds, double ownLatitude, double ownLongitude, int ownTrack,
                        int ownGroundSpeed) const;

    std::string callsign;
    double latitude = 0;
    double longitude = 0;
    double distance = -1;
    int32_t altitude = 0;
    time_t last_update = 0;
    time_t last_tau = 0;
    time_t high_vs_since = 0;
    int32_t level = 1;
    int32_t ra_code = 0;
    int32_t ground_speed = 0;
    int32_t closure = 0;
    int32_t vertical_speed = 0;
    int32_t track = 0;
    int32_t vertical_tau = 9999;
    int32_t range_tau = 9999;
    int32_t tau = 9999;
    double miss_distance = 0;

private:
    // Takes a new report: closure, vertical speed and ground speed over the time since the last
    // accepted one. False when the report brings nothing new (same second, or the same position
    // within 10 s).
    bool TakeReport(double latitude, double longitude, int altitude, double ownLatitude, double ownLongitude,
                    time_t now, LatLon& previous, double& moved);
    // Near enough, moving, plausible, and the own aircraft moving too.
    bool WorthWatching(int ownGroundSpeed) const;
    // A sudden high vertical rate is believed only once it has lasted 3 s.
    bool VerticalRateBelieved(time_t now);
    // Seconds until the vertical separation falls below ALIM; false when the aircraft do not close
    // vertically soon enough for a range tau to matter.
    bool UpdateVerticalTau(int64_t relativeAltitude, int ownVerticalSpeed, const SLRow& sl);
    // Seconds until the closest approach and the miss distance then.
    void UpdateRangeTau(double ownLatitude, double ownLongitude, int ownTrack, int ownGroundSpeed, const SLRow& sl);
    // The threat level from the distances and taus: 4 resolution, 3 traffic advisory, 2 proximate,
    // 1 other.
    void Classify(int64_t absRelativeAltitude, int sensitivityLevel, const SLRow& sl);
};

}  // namespace TCAS2_priv
}  // namespace TCAS2
