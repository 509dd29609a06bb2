/*
 * Keeps the latest reported values and emits a notify signal only when a stored value differs, so
 * repeated reports stay silent. Simple setters compare through assign, while setPosition compares
 * altitudes after rounding them to feet. Coordinates and heading change without a signal, so
 * readers have to ask for them. Nothing here locks, so calls must stay on one thread.
 */
#include "yarvik/link/SimulatorData.h"

#include <cmath>

#include <QtDebug>

namespace yarvik
{
namespace
{
// Stores the value and tells whether it changed.
template <typename T>
bool assign(T& field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

// Whole feet, halves away from zero; values outside the int range are clamped.
int roundFeet(double feet)
{
    // NaN and infinity have no integer value, and casting them would be undefined.
    if (!std::isfinite(feet))
        return 0;
    // 1234.5 gives 1235 and -0.5 gives -1.
    const double rounded = std::round(feet);
    // The limits are tested before the cast, because casting a double outside the int range is
    // undefined.
    if (rounded >= 2147483647.0)
        return 2147483647;
    if (rounded <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(rounded);
}
}

SimulatorData::SimulatorData(QObject* parent) : QObject(parent) {}

// Rounds down for negative headings too: -5 gives -10, where a plain cast would give 0.
int SimulatorData::roundedHeading() const { return static_cast<int>(std::floor(m_heading / 10.0)) * 10; }

void SimulatorData::setOnGround(bool onGround)
{
    if (assign(m_onGround, onGround))
        emit onGroundChanged();
}

void SimulatorData::setNetworkStatus(NetworkStatus status)
{
    if (assign(m_networkStatus, status))
        emit networkStatusChanged();
}

void SimulatorData::setNetworkCallsign(const QString& callsign)
{
    if (assign(m_networkCallsign, callsign))
        emit networkCallsignChanged();
}

void SimulatorData::setXpdrCodeA(int code)
{
    if (assign(m_xpdrCodeA, code))
        emit xpdrCodeAChanged();
}

void SimulatorData::setXpdrMode(TransponderMode mode)
{
    if (assign(m_xpdrMode, mode))
        emit xpdrModeChanged();
}

void SimulatorData::setRadioCom1Freq(int kHz)
{
    if (assign(m_radioCom1Freq, kHz))
        emit radioCom1FreqChanged();
}

void SimulatorData::setRadioCom1Name(const QString& name)
{
    if (assign(m_radioCom1Name, name))
        emit radioCom1NameChanged();
}

void SimulatorData::setRadioCom1EmittingStations(QStringList stations)
{
    if (assign(m_radioCom1EmittingStations, std::move(stations)))
        emit radioCom1EmittingStationsChanged();
}

void SimulatorData::setRadioCom2Freq(int kHz)
{
    if (assign(m_radioCom2Freq, kHz))
        emit radioCom2FreqChanged();
}

void SimulatorData::setRadioCom2Name(const QString& name)
{
    if (assign(m_radioCom2Name, name))
        emit radioCom2NameChanged();
}

void SimulatorData::setRadioCom2EmittingStations(QStringList stations)
{
    if (assign(m_radioCom2EmittingStations, std::move(stations)))
        emit radioCom2EmittingStationsChanged();
}

void SimulatorData::setRadioActive(int radio)
{
    // Returning early keeps repeated reports out of the log as well.
    if (!assign(m_radioActive, radio))
        return;
    qDebug() << "radio id" << radio;
    emit radioActiveChanged();
}

void SimulatorData::setRadioDualReceive(bool on)
{
    if (!assign(m_radioDualReceive, on))
        return;
    qDebug() << "radio dual receive" << on;
    emit radioDualReceiveChanged();
}

void SimulatorData::setTagging(bool on)
{
    if (assign(m_tagging, on))
        emit taggingChanged();
}

void SimulatorData::setPosition(double latitude, double longitude, double altitude, bool onGround,
                                double pressureAltitude)
{
    // Coordinates are stored first, so a slot called directly by onGroundChanged reads the new
    // position, though still the old altitudes.
    m_latitude = latitude;
    m_longitude = longitude;
    setOnGround(onGround);
    const int feet = roundFeet(altitude);
    const int pressureFeet = roundFeet(pressureAltitude);
    // Both fields are set before the one signal they share. Going from 1000.2 to 1000.4 feet
    // signals nothing, since both round to 1000.
    if (feet != m_altitude || pressureFeet != m_pressureAltitude)
    {
        m_altitude = feet;
        m_pressureAltitude = pressureFeet;
        emit altitudeChanged();
    }
}

void SimulatorData::setAttitude(double /*pitch*/, double /*bank*/, double heading) { m_heading = heading; }

bool SimulatorData::isSELCALTonePlayed(quint32 kHz) const
{
    // Widened to 64 bits so the comparison stays signed; against a quint32, a stored -1 would
    // equal 4294967295.
    const qint64 frequency = kHz;
    if (m_radioDualReceive)
        return frequency == m_radioCom1Freq || frequency == m_radioCom2Freq;
    // Any active radio number other than 1 selects COM2.
    return frequency == (m_radioActive == 1 ? m_radioCom1Freq : m_radioCom2Freq);
}
}  // namespace yarvik
