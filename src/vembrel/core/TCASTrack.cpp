/*
 * Turns successive position reports of one other aircraft into a threat level from 1 to 4. An
 * update first derives speeds and closure from the report, then filters out traffic that is not
 * worth watching, refreshes the taus at intervals and finally classifies. The stages hand their
 * results on through the member fields, so their order matters, and an early exit leaves the later
 * fields as the previous report set them. The static geometry functions work on their arguments
 * alone.
 */
#include "vembrel/core/TCASTrack.h"

#include "common/MathUtility.h"
#include "vembrel/core/TCASTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace TCAS2
{
namespace TCAS2_priv
{

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kNmPerRadian = 3437.746770784713;

double ToRadians(double degrees) { return degrees * kPi / 180.0; }


struct Vec3
{
    double x, y, z;
};

Vec3 OnSphere(double latDeg, double lonDeg)
{
    const double phi = ToRadians(latDeg);
    const double lambda = ToRadians(lonDeg);
    return {kNmPerRadian * std::cos(phi) * std::cos(lambda), kNmPerRadian * std::cos(phi) * std::sin(lambda),
            kNmPerRadian * std::sin(phi)};
}

double Length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Relative position of `to` seen from `from` as north and east components in nm.
void Relative(double fromLat, double fromLon, double toLat, double toLon, double& north, double& east)
{
    // Bearings count clockwise from north, so the cosine gives the north component and the sine
    // the east one.
    const double d = tcas_track::calc_distance(fromLat, fromLon, toLat, toLon);
    const double b = ToRadians(tcas_track::headingto(fromLat, fromLon, toLat, toLon));
    north = d * std::cos(b);
    east = d * std::sin(b);
}
}  // namespace

tcas_track::tcas_track(const std::string& callsign_, double latitude_, double longitude_, int altitude_, time_t now)
    : callsign(callsign_), latitude(latitude_), longitude(longitude_), altitude(altitude_), last_update(now)
{
}

double tcas_track::calc_distance(double lat1, double lon1, double lat2, double lon2)
{
    const double dLat = lat2 - lat1;
    const double dLon = MathUtility::Normalise180(lon2 - lon1);
    // Meridians converge towards the poles: at latitude 60 one degree of longitude counts as half
    // a degree, or 30 nm. The scale comes from the first point's latitude alone.
    const double east = std::fabs(std::cos(ToRadians(lat1))) * dLon;
    return 60.0 * std::sqrt(dLat * dLat + east * east);
}

LatLon tcas_track::posnext(double lat, double lon, double heading, double distance)
{
    const double h = ToRadians(MathUtility::Normalise360(heading));
    // Near a pole the cosine vanishes; keep the east step finite there.
    const double cosLat = std::max(std::fabs(std::cos(ToRadians(lat))), 1e-6);
    LatLon out;
    out.latitude = lat + std::cos(h) * distance / 60.0;
    out.longitude = MathUtility::Normalise180(lon + std::sin(h) * (distance / 60.0) / cosLat);
    return out;
}

double tcas_track::headingto(double lat1, double lon1, double lat2, double lon2)
{
    if (!std::isfinite(lat1) || !std::isfinite(lon1) || !std::isfinite(lat2) || !std::isfinite(lon2))
        return 0.0;
    // Mirrored across the equator and exchanged when the start lies south, as the bearing is
    // built from the northern half.
    double a = lat1, b = lat2;
    if (lat1 < 0)
    {
        // Negating and exchanging the latitudes keeps their difference: -10 to 5 becomes -5 to 10,
        // still 15 degrees northward.
        a = -lat2;
        b = -lat1;
    }
    const Vec3 p1 = OnSphere(a, lon1);
    const Vec3 p2 = OnSphere(b, lon2);
    const Vec3 d{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    const double dLen = Length(d);
    // Written as a negation so that a NaN length also ends here.
    if (!(dLen > 1e-9))
        return 0.0;  // the same point has no bearing

    const Vec3 s{p1.x + p2.x, p1.y + p2.y, p1.z + p2.z};
    const double w = Length(s);
    const double o = s.z;
    // The length of this vector is irrelevant, because the cosine below is divided by it.
    Vec3 n{0.0, 0.0, kNmPerRadian};
    // The midpoint's north: only when the z values differ and the midpoint is off the equator
    // and off the earth's centre, else the plain axis direction.
    if (p1.z != p2.z && std::fabs(o) > 1e-9 && w > 1e-9)
        n = {-s.x / w, -s.y / w, w / o - o / w};
    const double nLen = Length(n);
    // A midpoint on the polar axis makes all three components zero, which would divide by zero
    // below.
    if (!(nLen > 0.0) || !std::isfinite(nLen))
        n = {0.0, 0.0, kNmPerRadian};

    double c = (n.x * d.x + n.y * d.y + n.z * d.z) / (dLen * Length(n));
    if (std::isnan(c))
        return 0.0;
    // Rounding can push the cosine slightly past 1, where acos returns NaN.
    c = std::clamp(c, -1.0, 1.0);
    double bearing = std::acos(c) * 180.0 / kPi;
    if (lon2 < lon1)
        bearing = 360.0 - bearing;
    return bearing;
}

// Both aircraft are moved on by one second, and the change in relative position is the relative
// velocity in nm per second. The separation is smallest at -(r0 . v) / |v|^2: 2 nm apart and
// closing at 0.1 nm/s gives 0.2 / 0.01 = 20 s. A negative result means the closest point has
// passed.
int32_t tcas_track::t2cpa(double ownLatitude, double ownLongitude, int ownTrack, int ownGroundSpeed) const
{
    double r0n, r0e;
    Relative(latitude, longitude, ownLatitude, ownLongitude, r0n, r0e);
    const LatLon me = posnext(latitude, longitude, track, ground_speed / 3600.0);
    const LatLon own = posnext(ownLatitude, ownLongitude, ownTrack, ownGroundSpeed / 3600.0);
    double r1n, r1e;
    Relative(me.latitude, me.longitude, own.latitude, own.longitude, r1n, r1e);
    const double vn = r1n - r0n;
    const double ve = r1e - r0e;
    const double v2 = vn * vn + ve * ve;
    // The limit corresponds to 0.01 nm/s, or 36 knots of relative speed; anything slower counts as
    // no relative motion.
    if (!(v2 > 1e-4))
        return 9999;
    return RoundToInt(-(r0n * vn + r0e * ve) / v2, 9999);
}

double tcas_track::tau_distance(double seconds, double ownLatitude, double ownLongitude, int ownTrack,
                                int ownGroundSpeed) const
{
    const LatLon me = posnext(latitude, longitude, track, ground_speed * seconds / 3600.0);
    const LatLon own = posnext(ownLatitude, ownLongitude, ownTrack, ownGroundSpeed * seconds / 3600.0);
    return calc_distance(me.latitude, me.longitude, own.latitude, own.longitude);
}

void tcas_track::update(double lat, double lon, int alt, double ownLatitude, double ownLongitude, int ownAltitude,
                        int ownTrack, int ownGroundSpeed, int ownVerticalSpeed, int sensitivityLevel, time_t now)
{
    LatLon previous{};
    double moved = 0;
    if (!TakeReport(lat, lon, alt, ownLatitude, ownLongitude, now, previous, moved))
        return;

    const SLRow* sl = SLRowFor(sensitivityLevel);
    if (sl == nullptr || !WorthWatching(ownGroundSpeed))
    {
        level = 1;
        ra_code = 0;
        return;
    }
    // Without displacement headingto returns 0, which would turn the stored track to north.
    if (moved > 0)
        track = RoundToInt(headingto(previous.latitude, previous.longitude, latitude, longitude));
    // While the rate is doubted the level stays as it was, although position and speeds have
    // already been replaced.
    if (!VerticalRateBelieved(now))
        return;

    const int64_t rel = int64_t(altitude) - ownAltitude;
    // Taus are refreshed after 2 s within 9 nm and after 4 s beyond. Reports in between are
    // classified with fresh distances but the stored taus.
    if ((distance < 9 && now - last_tau >= 2) || now - last_tau >= 4)
    {
        const bool rangeNeeded = UpdateVerticalTau(rel, ownVerticalSpeed, *sl);
        range_tau = 9999;
        if (rangeNeeded)
            UpdateRangeTau(ownLatitude, ownLongitude, ownTrack, ownGroundSpeed, *sl);
        // The larger tau counts because a threat needs both separations to run out: 10 s
        // vertically and 25 s in range give 25. One value of 9999 therefore rules out a tau alert.
        tau = std::max(vertical_tau, range_tau);
        last_tau = now;
    }
    Classify(std::llabs(rel), sensitivityLevel, *sl);
}

bool tcas_track::TakeReport(double lat, double lon, int alt, double ownLatitude, double ownLongitude, time_t now,
                            LatLon& previous, double& moved)
{
    // Also refuses a clock that has stepped back, so dt is at least 1 in the divisions below.
    if (now <= last_update)
        return false;
    const int64_t dt = static_cast<int64_t>(now - last_update);
    if (dt <= 10 && lat == latitude && lon == longitude)
        return false;

    last_update = now;
    const double d = calc_distance(lat, lon, ownLatitude, ownLongitude);
    // The distance starts at -1, so the first report has nothing to compare with. Positive closure
    // means approaching: 10 nm to 9.8 nm in 4 s is 180 knots.
    if (distance > 0)
        closure = RoundToInt((distance - d) * 3600.0 / static_cast<double>(dt));
    distance = d;

    // Feet per minute, taken before the old altitude is overwritten: 100 ft in 4 s is 1500. The
    // 64-bit difference cannot overflow.
    vertical_speed =
        static_cast<int32_t>(std::clamp<int64_t>((int64_t(alt) - altitude) * 60 / dt, INT32_MIN, INT32_MAX));
    altitude = alt;

    moved = calc_distance(lat, lon, latitude, longitude);
    previous = {latitude, longitude};
    latitude = lat;
    longitude = lon;
    ground_speed = RoundToInt(moved * 3600.0 / static_cast<double>(dt));
    return true;
}

bool tcas_track::WorthWatching(int ownGroundSpeed) const
{
    const int64_t absVs = std::llabs(int64_t(vertical_speed));
    // Both conditions must hold, so a slow aircraft climbing at 500 ft/min is not standing.
    const bool standing = ground_speed <= 25 && absVs <= 5;
    const bool implausible = ground_speed > 1000 || absVs > 10000;
    return !standing && !implausible && distance <= 14.0 && ownGroundSpeed > 25;
}

bool tcas_track::VerticalRateBelieved(time_t now)
{
    const int64_t absVs = std::llabs(int64_t(vertical_speed));
    // A rate of 3000 first seen at second 100 is refused until second 103. Rates from 1900 to 2500
    // are accepted but leave the timer running; only 1899 or less clears it.
    if (absVs > 2500)
    {
        if (high_vs_since == 0)
        {
            high_vs_since = now;
            return false;
        }
        if (now - high_vs_since < 3)
            return false;
    }
    else if (absVs <= 1899)
    {
        high_vs_since = 0;
    }
    return true;
}

bool tcas_track::UpdateVerticalTau(int64_t rel, int ownVerticalSpeed, const SLRow& sl)
{
    if (std::llabs(rel) <= sl.ALIM)
    {
        vertical_tau = 0;
        return true;
    }
    vertical_tau = 9999;
    if (ownVerticalSpeed == vertical_speed)
        return false;
    // Time until the altitudes meet: an intruder 1000 ft above descending at 1500 while the own
    // aircraft climbs at 500 gives 60000 / 2000 = 30 s.
    const int64_t vt = rel * 60 / (int64_t(ownVerticalSpeed) - vertical_speed);
    if (vt <= -6)
        return false;
    // A crossing 1 to 5 s ago still counts as happening now; from 6 s on the aircraft are taken as
    // separating.
    if (vt <= -1)
        vertical_tau = 0;
    else if (vt <= 9998)
        vertical_tau = static_cast<int32_t>(vt);
    else
    {
        vertical_tau = static_cast<int32_t>(std::min<int64_t>(vt, INT32_MAX));
        return false;
    }
    return true;
}

void tcas_track::UpdateRangeTau(double ownLatitude, double ownLongitude, int ownTrack, int ownGroundSpeed,
                                const SLRow& sl)
{
    if (distance <= sl.DMOD_RA)
    {
        range_tau = 0;
        miss_distance = 0;
        return;
    }
    const int32_t tcpa = t2cpa(ownLatitude, ownLongitude, ownTrack, ownGroundSpeed);
    if (closure != 0)
    {
        // 5 nm at 300 knots of closure is 60 s. When opening, the result is negative and becomes
        // 9999 unless it is within 5 s of zero; with zero closure the caller's 9999 stands.
        range_tau = RoundToInt(distance * 3600.0 / closure, 9999);
        if (range_tau <= -6)
            range_tau = 9999;
        else if (range_tau <= -1)
            range_tau = 0;
    }
    // Otherwise the old miss distance remains, but the caller's tau is then at least 9999 and
    // fails the threshold tests.
    if (range_tau >= 0 && range_tau <= 9998)
        miss_distance = tau_distance(tcpa, ownLatitude, ownLongitude, ownTrack, ownGroundSpeed);
}

void tcas_track::Classify(int64_t absRel, int sensitivityLevel, const SLRow& sl)
{
    // The limits of level 0 are zero, which an intruder at zero distance and equal altitude would
    // still meet.
    if (sensitivityLevel > 0)
    {
        if ((distance <= sl.DMOD_RA && absRel <= sl.ALIM) || (tau <= sl.TAU_RA && miss_distance < sl.TAU_RA))
        {
            level = 4;
            return;
        }
    }
    // A closing intruder at RA level keeps it (and taus of zero) while it stays within the
    // vertical threshold.
    if (closure > 40 && absRel <= sl.ZTHR_TA && level == 4)
    {
        // These zeros last until the next tau refresh.
        vertical_tau = 0;
        range_tau = 0;
        tau = 0;
        return;
    }
    if ((distance <= sl.DMOD_TA && absRel <= sl.ZTHR_TA) || (tau <= sl.TAU_TA && miss_distance < sl.TAU_TA))
    {
        level = 3;
        return;
    }
    // Reached only below advisory level, so levels 3 and 4 keep the sense the intruder chose. At 5
    // nm and 1000 ft the level is 2.
    ra_code = 0;
    level = (distance < 6 && absRel <= 1199) ? 2 : 1;
}

}  // namespace TCAS2_priv
}  // namespace TCAS2
