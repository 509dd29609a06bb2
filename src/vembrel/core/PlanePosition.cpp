/*
 * Makes position samples stamped with the process clock or a given time, and checks that none of
 * their doubles is NaN or infinite.
 */
#include "vembrel/core/PlanePosition.h"

#include "common/SystemUtility.h"

#include <cmath>

PlanePosition::PlanePosition() : m_time(static_cast<uint32_t>(SystemUtility::GetTimerMilliseconds())) {}

PlanePosition::PlanePosition(uint32_t time) : m_time(time) {}

bool PlanePosition::IsFinite() const
{
    return std::isfinite(m_latitude) && std::isfinite(m_longitude) && std::isfinite(m_altitude) &&
           std::isfinite(m_pitch) && std::isfinite(m_bank) && std::isfinite(m_heading) && std::isfinite(m_speed) &&
           std::isfinite(m_reserved);
}
