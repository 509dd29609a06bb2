#pragma once
// A value that moves linearly to a target over a time proportional to the distance: the gear,
// flaps, slats, speed brake and reverser of a drawn network aircraft ramp to the reported state
// instead of jumping to it.

#include <cmath>
#include <limits>

bool dequal(double a, double b);

class MovingParam
{
public:
    // A move across the whole range min..max takes `duration` milliseconds. The full-circle flag is
    // accepted for the kit's signature and has no effect on these ranges.
    MovingParam(double duration, double max = 1.0, double min = 0.0, bool fullCircle = false);

    // Programs a move to `target` starting at `startTime` (process clock, ms; NaN means now).
    void moveTo(double target, double startTime = std::numeric_limits<double>::quiet_NaN());
    // Current value at the process clock's now, advancing along the programmed move.
    double get();

    // The same with an explicit clock reading (tests and the per-frame update read the clock once).
    void moveToAt(double target, double startTime, double now);
    double getAt(double now);

    bool moving() const { return m_moving; }
    double target() const { return m_valueTo; }

    static double Now();

private:
    double m_min;
    double m_max;
    double m_duration;
    double m_valueFrom = 0.0;
    double m_valueTo = 0.0;
    double m_valueDelta = 0.0;
    double m_timeFrom = 0.0;
    double m_timeTo = 0.0;
    double m_value;
    bool m_moving = false;  // no programmed move is a state of its own
};
