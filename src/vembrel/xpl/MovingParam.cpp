/*
 * Computes a value's position on a straight ramp from clock readings. moveToAt stores the start,
 * distance and end time, and getAt works out the value for a given time; nothing advances between
 * reads, so a new move starts from the value last read.
 */
#include "vembrel/xpl/MovingParam.h"

#include "common/SystemUtility.h"

bool dequal(double a, double b) { return a - 0.00001 < b && b < a + 0.00001; }

MovingParam::MovingParam(double duration, double max, double min, bool /*fullCircle*/)
    : m_min(min), m_max(max), m_duration(duration), m_value(min)
{
}

double MovingParam::Now() { return static_cast<double>(SystemUtility::GetTimerMilliseconds()); }

void MovingParam::moveTo(double target, double startTime)
{
    moveToAt(target, startTime, std::isnan(startTime) ? Now() : startTime);
}

double MovingParam::get() { return getAt(Now()); }

void MovingParam::moveToAt(double target, double startTime, double now)
{
    if (dequal(m_value, target))
    {
        m_value = target;
        m_moving = false;
        return;
    }
    // Repeated reports of the same target must not restart a ramp under way.
    if (m_moving && dequal(target, m_valueTo))
        return;
    m_valueFrom = m_value;
    m_valueTo = target;
    m_valueDelta = target - m_value;
    m_timeFrom = std::isnan(startTime) ? now : startTime;
    // With a range of 0 to 1 and a duration of 5000, going from 0.2 to 0.7 takes 2500 ms.
    m_timeTo = m_timeFrom + std::fabs(m_valueDelta / (m_max - m_min)) * m_duration;
    m_moving = true;
}

double MovingParam::getAt(double now)
{
    if (!m_moving)
        return m_value;
    if (m_timeTo <= now)
    {
        m_value = m_valueTo;
        m_moving = false;
        return m_value;
    }
    if (m_timeFrom <= now)
    {
        m_value = m_valueFrom + m_valueDelta * (now - m_timeFrom) / (m_timeTo - m_timeFrom);
        return m_value;
    }
    // The start lies in the future, so the value holds.
    return m_value;
}
