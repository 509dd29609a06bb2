/*
 * Keeps the own aircraft's position, attitude and motion in feet, knots and degrees, and carries
 * them to and from the simulator's datarefs. A change of position or attitude goes in three steps:
 * read the datarefs, change the fields, write all of them back. The motion values are not read
 * back; they come from SetMotion and take effect when Advance is called with a time step.
 */
#include "OwnAircraft.h"

#include "standin/Host.h"

#include <cmath>

namespace standin
{

namespace
{
constexpr double kFeetToMetres = 0.3048;
constexpr double kKnotsToMs = 0.514444;
constexpr double kEarthRadius = 6371000.0;
}  // namespace

void OwnAircraft::LoadFromDataRefs()
{
    m_lat = SimGet("sim/flightmodel/position/latitude").value_or(0);
    m_lon = SimGet("sim/flightmodel/position/longitude").value_or(0);
    // The dataref holds metres and the field feet, so Write must multiply by the same factor. A
    // dataref without a value counts as 0.
    m_altFt = SimGet("sim/flightmodel/position/elevation").value_or(0) / kFeetToMetres;
    m_pitch = SimGet("sim/flightmodel/position/theta").value_or(0);
    m_roll = SimGet("sim/flightmodel/position/phi").value_or(0);
    m_heading = SimGet("sim/flightmodel/position/psi").value_or(0);
}

void OwnAircraft::SetPosition(double lat, double lon, double altFt)
{
    LoadFromDataRefs();  // what "set" commands changed meanwhile stays
    m_lat = lat;
    m_lon = lon;
    m_altFt = altFt;
    Write();
}

void OwnAircraft::SetAttitude(double pitch, double roll, double heading)
{
    LoadFromDataRefs();
    m_pitch = pitch;
    m_roll = roll;
    m_heading = heading;
    Write();
}

void OwnAircraft::SetMotion(double groundSpeedKt, double trackDeg, double verticalSpeedFpm)
{
    m_gsKt = groundSpeedKt;
    m_track = trackDeg;
    m_vsFpm = verticalSpeedFpm;
    SimSetNumber("sim/flightmodel/position/groundspeed", m_gsKt * kKnotsToMs);
}

void OwnAircraft::Advance(double dt)
{
    // At rest nothing is written, so values changed with "set" stay untouched.
    if (m_gsKt == 0 && m_vsFpm == 0)
        return;
    LoadFromDataRefs();
    double dist = m_gsKt * kKnotsToMs * dt;
    double track = m_track * M_PI / 180;
    // 100 kt is 51.4 m/s, so one second due north adds about 0.00046 degrees.
    m_lat += dist * std::cos(track) / kEarthRadius * 180 / M_PI;
    // A degree of longitude shrinks with the cosine of the latitude, here the one just updated.
    m_lon += dist * std::sin(track) / (kEarthRadius * std::cos(m_lat * M_PI / 180)) * 180 / M_PI;
    m_altFt += m_vsFpm / 60 * dt;
    Write();
}

void OwnAircraft::Write() const
{
    SimSetNumber("sim/flightmodel/position/latitude", m_lat);
    SimSetNumber("sim/flightmodel/position/longitude", m_lon);
    SimSetNumber("sim/flightmodel/position/elevation", m_altFt * kFeetToMetres);
    // Both altitudes follow the elevation, without a pressure correction.
    SimSetNumber("sim/flightmodel/misc/h_ind", m_altFt);
    SimSetNumber("sim/flightmodel2/position/pressure_altitude", m_altFt);
    SimSetNumber("sim/flightmodel/position/theta", m_pitch);
    SimSetNumber("sim/flightmodel/position/phi", m_roll);
    SimSetNumber("sim/flightmodel/position/psi", m_heading);
}

}  // namespace standin
