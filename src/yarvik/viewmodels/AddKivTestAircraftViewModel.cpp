/*
 * Holds the editable state of one test aircraft and sends it to the link on request. The setters
 * and refresh() both write the same fields and announce changes through a single signal shared by
 * all the properties. refresh() overwrites callsign, position and heading but keeps the model, so
 * a chosen model survives it; spawnAircraft() then sends whatever the fields hold at that moment.
 */
#include "yarvik/viewmodels/AddKivTestAircraftViewModel.h"

#include <algorithm>
#include <cmath>

#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/link/SimulatorData.h"

namespace
{
constexpr double Pi = 3.14159265358979323846;

double roundToMicroDegrees(double value)
{
    return std::round(value * 1e6) / 1e6;  // half away from zero
}

// Whole degrees in 0..359.
int wholeHeading(double heading)
{
    // NaN and infinity have no remainder to take, so they become north.
    if (!std::isfinite(heading))
        return 0;
    // fmod comes first so that even a huge value fits the integer cast. The fraction is dropped
    // towards zero and negatives are then lifted by a turn: -90.7 gives -90, then 270.
    const long long whole = static_cast<long long>(std::trunc(std::fmod(heading, 360.0)));
    return int(((whole % 360) + 360) % 360);
}

double wrapLongitude(double longitude)
{
    // One turn is enough for an offset of metres: 180.0003 becomes -179.9997. Exactly 180 and -180
    // stay as they are.
    if (longitude > 180.0)
        return longitude - 360.0;
    if (longitude < -180.0)
        return longitude + 360.0;
    return longitude;
}
}

AddKivTestAircraftViewModel::AddKivTestAircraftViewModel(ExternalInterfaceNetworkClient* link,
                                                         yarvik::SimulatorData* simulatorData, QObject* parent)
    : QObject(parent), m_link(link), m_simulatorData(simulatorData)
{
}

void AddKivTestAircraftViewModel::setCallsign(const QString& callsign)
{
    if (callsign == m_callsign)
        return;
    m_callsign = callsign;
    emit dataChanged();
}

void AddKivTestAircraftViewModel::setKiv(const QString& kiv)
{
    if (kiv == m_kiv)
        return;
    m_kiv = kiv;
    emit dataChanged();
}

void AddKivTestAircraftViewModel::setLongitude(double longitude)
{
    if (longitude == m_longitude)
        return;
    m_longitude = longitude;
    emit dataChanged();
}

void AddKivTestAircraftViewModel::setLatitude(double latitude)
{
    if (latitude == m_latitude)
        return;
    m_latitude = latitude;
    emit dataChanged();
}

void AddKivTestAircraftViewModel::setHeading(double heading)
{
    if (heading == m_heading)
        return;
    m_heading = wholeHeading(heading);
    emit dataChanged();
}

void AddKivTestAircraftViewModel::refresh()
{
    ++m_refreshes;
    m_callsign = QStringLiteral("KIV0") + QString::number(m_refreshes);

    // Without simulator data the own aircraft counts as standing at 0/0, heading north.
    const double ownLatitude = m_simulatorData ? m_simulatorData->latitude() : 0.0;
    const double ownLongitude = m_simulatorData ? m_simulatorData->longitude() : 0.0;
    const int ownHeading = wholeHeading(m_simulatorData ? m_simulatorData->heading() : 0.0);

    // 50 m towards the heading plus 45 degrees; a degree of longitude shrinks with the cosine of
    // the latitude, kept away from zero near the poles.
    const double bearing = (ownHeading + 45.0) * Pi / 180.0;
    const double north = OffsetMetres * std::cos(bearing);
    const double east = OffsetMetres * std::sin(bearing);
    // The floor of 0.01 takes effect beyond about 89.4 degrees of latitude and limits the
    // longitude step there to 0.045 degrees.
    const double cosLatitude = std::max(std::cos(ownLatitude * Pi / 180.0), 0.01);
    // Heading 0 at the equator gives 35.36 m both north and east, so both coordinates become
    // 0.000318.
    m_latitude = roundToMicroDegrees(std::clamp(ownLatitude + north / MetresPerDegreeLatitude, -90.0, 90.0));
    m_longitude = roundToMicroDegrees(wrapLongitude(ownLongitude + east / (MetresPerDegreeLatitude * cosLatitude)));
    m_heading = ownHeading;
    emit dataChanged();
}

void AddKivTestAircraftViewModel::spawnAircraft()
{
    // The heading is already whole, so the cast loses nothing; without a link the call does
    // nothing.
    if (m_link)
        m_link->Send_CL_REQUEST_ADD_TEST_AIRCRAFT(m_callsign, m_kiv, m_longitude, m_latitude, int(m_heading));
}
