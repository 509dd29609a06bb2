#pragma once

#include <cstdint>

// One position sample of a network aircraft, or a drawn state of it. Times are the process clock
// in milliseconds kept in 32 bits.
struct PlanePosition
{
    double m_latitude = 0;   // degrees, north positive
    double m_longitude = 0;  // degrees, east positive
    double m_altitude = 0;   // feet
    double m_pitch = 0;      // degrees, as reported on the network
    double m_bank = 0;       // degrees, as reported on the network
    double m_heading = 0;    // degrees true, 0..360
    double m_speed = 0;      // interpolated like the altitude; no report fills it
    double m_reserved = 0;
    bool m_onGround = false;
    uint32_t m_time = 0;  // time of this state on the render time line
    uint32_t m_reservedTime = 0;
    uint32_t m_receivedTime = 0;  // when the report was received

    // All zero, m_time stamped with the process clock.
    PlanePosition();
    // All zero, m_time as given.
    explicit PlanePosition(uint32_t time);

    // True when all eight double fields are finite.
    bool IsFinite() const;
};
