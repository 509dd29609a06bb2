// The pilot's own aircraft as the scenario flies it: position, attitude and a steady motion, written into the
// simulator's datarefs (position, elevation, indicated and pressure altitude, attitude) every frame while it
// moves. Values changed meanwhile with "set" are taken up first.
#pragma once

namespace standin
{

class OwnAircraft
{
public:
    // Takes the current values from the datarefs.
    void LoadFromDataRefs();
    void SetPosition(double lat, double lon, double altFt);
    void SetAttitude(double pitch, double roll, double heading);
    void SetMotion(double groundSpeedKt, double trackDeg, double verticalSpeedFpm);
    // Moves the aircraft by dt seconds of its motion and writes the datarefs.
    void Advance(double dt);
    void Write() const;

private:
    double m_lat = 0, m_lon = 0, m_altFt = 0;
    double m_pitch = 0, m_roll = 0, m_heading = 0;
    double m_gsKt = 0, m_track = 0, m_vsFpm = 0;
};

}  // namespace standin
