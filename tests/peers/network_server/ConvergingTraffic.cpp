#include "ConvergingTraffic.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kTurnDeg = 10;               // a change of the own track beyond this starts again
constexpr double kLongestExtrapolation = 10;  // seconds past the last report the own aircraft is followed

double Radians(double degrees) { return degrees * kPi / 180.0; }

double Normalised(double heading)
{
    heading = std::fmod(heading, 360.0);
    return heading < 0 ? heading + 360.0 : heading;
}

// Flat-earth steps: the encounter spans a few miles, where they are exact enough.
void Advance(double& latitude, double& longitude, double heading, double distanceNm)
{
    latitude += distanceNm * std::cos(Radians(heading)) / 60.0;
    longitude += distanceNm * std::sin(Radians(heading)) / (60.0 * std::max(0.01, std::cos(Radians(latitude))));
}
}

ConvergingTraffic::ConvergingTraffic(DemoWorld::Converging entry, double startSeconds)
    : m_entry(std::move(entry)), m_startSeconds(startSeconds)
{
}

double ConvergingTraffic::StartAlongNm() const
{
    return -m_entry.distanceNm + m_entry.closingKt * m_startSeconds / 3600.0;
}

void ConvergingTraffic::OwnReport(double seconds, double latitude, double longitude, double altitudeFt, bool onGround)
{
    if (onGround)
    {
        m_last.reset();
        m_previous.reset();
        m_active = false;
        return;
    }
    // Reports closer than a second apart tell too little of the motion.
    if (m_last && seconds - m_last->seconds < 1.0)
        return;
    m_previous = m_last;
    m_last = Report{seconds, latitude, longitude, altitudeFt};
}

std::optional<ConvergingTraffic::Position> ConvergingTraffic::At(double seconds)
{
    if (!m_last || !m_previous)
        return std::nullopt;
    // The own aircraft's motion between its last two reports, followed on from the last one.
    const double between = m_last->seconds - m_previous->seconds;
    const double north = (m_last->latitude - m_previous->latitude) * 60.0 / between;  // nm a second
    const double east =
        (m_last->longitude - m_previous->longitude) * 60.0 * std::cos(Radians(m_last->latitude)) / between;
    const double climb = (m_last->altitudeFt - m_previous->altitudeFt) / between;  // ft a second
    const double since = std::clamp(seconds - m_last->seconds, 0.0, kLongestExtrapolation);
    const double ownSpeedKt = std::hypot(north, east) * 3600.0;
    const double ownTrack = Normalised(std::atan2(east, north) * 180.0 / kPi);
    double latitude = m_last->latitude + north * since / 60.0;
    double longitude = m_last->longitude + east * since / (60.0 * std::max(0.01, std::cos(Radians(m_last->latitude))));
    const double altitudeFt = m_last->altitudeFt + climb * since + m_entry.altitudeOffsetFt;

    const double turned = std::abs(std::remainder(ownTrack - m_trackDeg, 360.0));
    if (!m_active || turned > kTurnDeg)
    {
        m_active = true;
        m_trackDeg = ownTrack;
        m_alongNm = StartAlongNm();
    }
    else
    {
        m_alongNm += m_entry.closingKt * std::max(0.0, seconds - m_advancedAt) / 3600.0;
        if (m_alongNm > m_entry.distanceNm)
            m_alongNm = StartAlongNm();  // passed and gone: the next one comes up from behind
    }
    m_advancedAt = seconds;

    Advance(latitude, longitude, m_trackDeg, m_alongNm);
    Advance(latitude, longitude, m_trackDeg + 90.0, m_entry.abeamNm);
    return Position{latitude, longitude, altitudeFt, m_trackDeg, ownSpeedKt + m_entry.closingKt};
}
