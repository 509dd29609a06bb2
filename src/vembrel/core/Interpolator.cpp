/*
 * Smooths an aircraft's reported positions into one continuous motion, drawn a render delay behind
 * the clock. AddPosition keeps the two latest samples and freezes the currently drawn state as the
 * start of a new segment. CalculateGoal then works out where that segment should end, and
 * CalculatePosition moves from the start towards that end for a given time. The lock covers the
 * samples, the segment start and the creation of the output, while goal and delta are used outside
 * it, so the two Calculate methods need calls that do not overlap.
 */
#include "vembrel/core/Interpolator.h"

#include "common/MathUtility.h"
#include "common/LogUtility.h"

#include <algorithm>
#include <cmath>

namespace
{
// Signed difference of two 32-bit clock values.
int32_t Diff(uint32_t later, uint32_t earlier) { return static_cast<int32_t>(later - earlier); }


// An angle change brought once into -180..180: turns take the short way.
double ShortTurn(double d)
{
    // One correction is enough for the difference of two angles that share a 360-degree range:
    // from 350 to 10 gives -340, which becomes a turn of 20. Exactly 180 or -180 stays as it is.
    if (d > 180.0)
        d -= 360.0;
    else if (d < -180.0)
        d += 360.0;
    return d;
}

// Any number outside the listed parameters yields the speed, so a caller with an unchecked number
// has to test its range first, as GoalOnLine does.
double& Field(PlanePosition& p, int parameter)
{
    switch (parameter)
    {
    case Interpolator::Latitude: return p.m_latitude;
    case Interpolator::Longitude: return p.m_longitude;
    case Interpolator::Altitude: return p.m_altitude;
    case Interpolator::Pitch: return p.m_pitch;
    case Interpolator::Bank: return p.m_bank;
    case Interpolator::Heading: return p.m_heading;
    default: return p.m_speed;
    }
}

double Value(const PlanePosition& p, int parameter) { return Field(const_cast<PlanePosition&>(p), parameter); }

bool IsAngle(int parameter)
{
    return parameter == Interpolator::Pitch || parameter == Interpolator::Bank || parameter == Interpolator::Heading;
}

// Only logs: an invalid position is still stored or returned by the caller.
void WarnIfInvalid(const PlanePosition& p, const char* place)
{
    if (p.IsFinite())
        return;
    sLog->Warn("Invalid plane position at %s (%f, %f, %f) (%f, %f, %f) (%f, %f)", place, p.m_latitude, p.m_longitude,
               p.m_altitude, p.m_pitch, p.m_heading, p.m_bank, p.m_speed, p.m_reserved);
}
}  // namespace

Interpolator::Interpolator() = default;

Interpolator::~Interpolator()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_samples.clear();
    m_interpolated.reset();
}

void Interpolator::AddPosition(PlanePosition* sample) { AddPosition(std::unique_ptr<PlanePosition>(sample)); }

void Interpolator::AddPosition(std::unique_ptr<PlanePosition> sample)
{
    if (!sample)
        return;
    WarnIfInvalid(*sample, "add position");

    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_samples.empty())
    {
        PlanePosition& previousNewest = *m_samples.front();
        // The signed difference survives the wrap of the 32-bit clock: received at 4294967000 and
        // then at 704 gives 1000. An interval above kMaxReplayedInterval is not replayed at its
        // real length and falls back to the default delay.
        const int32_t interval = Diff(sample->m_receivedTime, previousNewest.m_receivedTime);
        const int32_t delay = interval <= kMaxReplayedInterval ? interval : kDefaultRenderDelay;
        m_renderDelay.store(delay);
        // Re-times the older sample so that the pair spans exactly the delay, whatever times were
        // reported. With a delay of 5000 and a new sample time of 15000, the older one moves to
        // 10000.
        previousNewest.m_time = sample->m_time - static_cast<uint32_t>(delay);
    }
    if (m_samples.size() >= 2)
        m_samples.pop_back();
    // Read before the move below, which leaves `sample` null.
    const uint32_t receivedTime = sample->m_receivedTime;
    // Pushed before OutputLocked is called, because an output that does not exist yet is copied
    // from the front sample.
    m_samples.push_front(std::move(sample));

    PlanePosition* output = OutputLocked();
    // The new segment starts where the aircraft is drawn now: no jump.
    m_present.m_latitude = output->m_latitude;
    m_present.m_longitude = output->m_longitude;
    m_present.m_altitude = output->m_altitude;
    m_present.m_pitch = output->m_pitch;
    m_present.m_bank = output->m_bank;
    m_present.m_heading = output->m_heading;
    m_present.m_speed = output->m_speed;
    m_present.m_onGround = output->m_onGround;
    // Render time runs the same delay behind the clock, so the segment starts at the moment of
    // reception: received at 15000 with a delay of 5000, both are 10000.
    m_present.m_time = receivedTime - static_cast<uint32_t>(m_renderDelay.load());
    WarnIfInvalid(m_present, "present position");
    m_goalDirty = true;
}

// Needs m_mutex held by the caller. The object is made once and then kept until destruction, so
// its address stays the same.
PlanePosition* Interpolator::OutputLocked()
{
    if (!m_interpolated)
    {
        if (!m_samples.empty())
            m_interpolated = std::make_unique<PlanePosition>(*m_samples.front());
        else
            m_interpolated = std::make_unique<PlanePosition>();
    }
    return m_interpolated.get();
}

// Index 0 is the newest sample, 1 the one before. The interpolator keeps ownership, and the
// pointer dies when AddPosition drops that sample.
PlanePosition* Interpolator::GetPosition(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || static_cast<size_t>(index) >= m_samples.size())
        return nullptr;
    return m_samples[static_cast<size_t>(index)].get();
}

PlanePosition Interpolator::GetPresentPosition() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_present;
}

// AddPosition starts each segment from this object, so results of CalculatePosition have to be
// written into it for the motion to join up.
PlanePosition* Interpolator::GetInterpolatedPosition()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return OutputLocked();
}

bool Interpolator::Usable() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_samples.size() > 1;
}

// Moves the delay towards the target by at most maxStep without overshooting: from 5000 to a
// target of 4900 with a step of 150 it stops at 4900. The next AddPosition that finds an earlier
// sample sets the delay anew.
void Interpolator::SetRenderDelay(int target, int maxStep)
{
    const int delay = m_renderDelay.load();
    if (delay > target)
        m_renderDelay.store(std::max(target, delay - maxStep));
    else if (delay < target)
        m_renderDelay.store(std::min(target, delay + maxStep));
}

int Interpolator::GetRenderDelay() const { return m_renderDelay.load(); }

double Interpolator::GoalOnLine(const PlanePosition& previous, const PlanePosition& newest, int parameter,
                                uint32_t time)
{
    if (parameter < 0 || parameter > Speed)
        return 0.0;
    const int32_t span = Diff(newest.m_time, previous.m_time);
    const double ratio = span == 0 ? 0.0 : static_cast<double>(Diff(time, previous.m_time)) / span;
    const double from = Value(previous, parameter);
    const double to = Value(newest, parameter);
    if (parameter == Longitude)
    {
        // Across the antimeridian the line runs the short way, not around the globe.
        if (span == 0)
            return from;
        // From 179 to -179 the short turn is 2, so a ratio of 0.75 gives 180.5, which wraps to
        // -179.5.
        double value = from + ShortTurn(to - from) * ratio;
        if (value > 180.0)
            value -= 360.0;
        else if (value < -180.0)
            value += 360.0;
        return value;
    }
    if (!IsAngle(parameter))
        return span == 0 ? from : from + (to - from) * ratio;

    // Pitch and bank run from -180 to 180, so they are shifted by 180 for the normalising and
    // shifted back. Bank from 170 to -170 at ratio 0.75: 350 + 15 = 365, normalised to 5, returned
    // as -175.
    const bool heading = parameter == Heading;
    double value = heading ? from : from + 180.0;
    if (span != 0)
        value += ShortTurn(to - from) * ratio;
    value = MathUtility::Normalise360(value);
    return heading ? value : value - 180.0;
}

double Interpolator::InterpolationGoal(enExParam parameter, uint32_t time) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_samples.size() < 2)
        return 0.0;
    return GoalOnLine(*m_samples[1], *m_samples[0], parameter, time);
}

// False only when there are fewer than two samples; true may also mean that the earlier goal was
// kept.
bool Interpolator::CalculateGoal(uint32_t now)
{
    (void)now;  // the goal rests on the samples and the present state only
    PlanePosition previous(0u), newest(0u);
    uint32_t presentTime;
    PlanePosition* output;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_samples.size() < 2)
            return false;
        newest = *m_samples[0];
        previous = *m_samples[1];
        presentTime = m_present.m_time;
        output = OutputLocked();
    }

    const int32_t span = Diff(newest.m_time, previous.m_time);
    if (span == 0)
        return true;
    uint32_t goalTime = presentTime + static_cast<uint32_t>(span);
    // The goal is never earlier than the newest sample, but can lie beyond it. With samples at
    // 10000 and 15000 and a segment start of 10200, the goal time is 15200, a ratio of 1.04:
    // altitudes of 1000 and 2000 give a goal of 2040.
    if (Diff(goalTime, newest.m_time) <= 0)
        goalTime = newest.m_time;
    // A goal that is no later is recomputed only after a new sample, since the segment start has
    // changed then.
    if (Diff(goalTime, m_goal.m_time) <= 0 && !m_goalDirty)
        return true;

    m_goalDirty = false;
    for (int parameter = Latitude; parameter <= Speed; ++parameter)
    {
        double goal;
        // On the ground the attitude is taken straight from the newest sample, so it is not
        // carried past it when the goal time is later.
        if (IsAngle(parameter) && newest.m_onGround)
            goal = Value(newest, parameter);
        else
            goal = GoalOnLine(previous, newest, parameter, goalTime);
        Field(m_goal, parameter) = goal;
        // Measured from the drawn output, yet CalculatePosition adds it to m_present. The two
        // agree only while the output has not moved since AddPosition, so the goal is due before
        // the next position is calculated.
        Field(m_delta, parameter) = goal - Value(*output, parameter);
    }
    // The time between successive goals becomes the segment's duration. With no earlier goal time
    // it is 0, and CalculatePosition holds the start.
    m_delta.m_time = m_goal.m_time != 0 ? goalTime - m_goal.m_time : 0;
    m_goal.m_time = goalTime;
    return true;
}

void Interpolator::CalculatePosition(PlanePosition* out, uint32_t now)
{
    if (out == nullptr)
        return;
    PlanePosition previous(0u), newest(0u), present(0u);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With fewer than two samples `out` keeps what it held.
        if (m_samples.size() < 2)
            return;
        newest = *m_samples[0];
        previous = *m_samples[1];
        present = m_present;
    }

    const uint32_t renderTime = now - static_cast<uint32_t>(m_renderDelay.load());
    // Signed and never negative: a render time before the segment's start holds the start.
    const int32_t elapsed = std::max<int32_t>(0, Diff(renderTime, present.m_time));
    const int32_t duration = static_cast<int32_t>(m_delta.m_time);
    const bool moving = duration > 0;
    // Not capped at 1: when the next sample is late, the aircraft carries on at the same rate past
    // the goal.
    const double ratio = moving ? static_cast<double>(elapsed) / duration : 0.0;

    auto linear = [&](int parameter) {
        const double start = Value(present, parameter);
        return moving ? start + Value(m_delta, parameter) * ratio : start;
    };
    auto angle = [&](int parameter) {
        const double start = Value(present, parameter);
        if (!moving)
            return start;
        const bool heading = parameter == Heading;
        double value = (heading ? start : start + 180.0) + ShortTurn(Value(m_delta, parameter)) * ratio;
        value = MathUtility::Normalise360(value);
        return heading ? value : value - 180.0;
    };

    double latitude = linear(Latitude);
    double longitude = Value(present, Longitude);
    // The stored delta is a plain difference and may be near 360 across the antimeridian, so it is
    // shortened here before it is scaled.
    if (moving)
        longitude += ShortTurn(Value(m_delta, Longitude)) * ratio;
    if (longitude > 180.0)
        longitude -= 360.0;
    if (longitude < -180.0)
        longitude += 360.0;
    // Written as negated range tests so that NaN, which fails every comparison, also falls back to
    // the newest sample's place.
    if (!(longitude >= -180.0 && longitude <= 180.0) || !(latitude >= -90.0 && latitude <= 90.0))
    {
        latitude = newest.m_latitude;
        longitude = newest.m_longitude;
    }
    out->m_latitude = latitude;
    out->m_longitude = longitude;
    out->m_altitude = linear(Altitude);
    out->m_speed = linear(Speed);
    out->m_pitch = angle(Pitch);
    out->m_bank = angle(Bank);
    out->m_heading = angle(Heading);

    // The mixed cases read the altitude just written to `out`, so it has to be set first. Taking
    // off from 100 ft, the aircraft stays on the ground up to and including 101 ft.
    if (previous.m_onGround && newest.m_onGround)
        out->m_onGround = true;
    else if (!previous.m_onGround && !newest.m_onGround)
        out->m_onGround = false;
    else if (previous.m_onGround)  // taking off: on the ground until it has climbed over 1 ft
        out->m_onGround = out->m_altitude <= previous.m_altitude + 1.0;
    else  // landing: on the ground once within 1 ft of the touchdown sample
        out->m_onGround = std::fabs(out->m_altitude - newest.m_altitude) < 1.0;

    WarnIfInvalid(*out, "calculate position");
}
