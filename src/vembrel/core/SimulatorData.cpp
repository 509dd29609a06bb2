/*
 * Each Take function empties one request field in a single atomic exchange and returns what it
 * held, so a request is delivered once. Two helpers hold the shared pattern: one compares with an
 * exact idle value, the other treats a whole range as idle and limits the rest. The position
 * functions keep latitude and longitude paired under a mutex and judge whether a position is
 * usable.
 */
#include "vembrel/core/SimulatorData.h"

#include <cmath>

namespace vembrel
{
namespace
{
template <typename T>
std::optional<T> TakeUnlessIdle(std::atomic<T>& field, T idle)
{
    const T value = field.exchange(idle);
    if (value == idle)
        return std::nullopt;
    return value;
}

std::optional<uint8_t> TakeVolume(std::atomic<int8_t>& field)
{
    const int8_t value = field.exchange(SimulatorData::kIdleVolume);
    // Any negative value counts as idle, not just kIdleVolume. A request of 127 comes back as 100.
    if (value < 0)
        return std::nullopt;
    return static_cast<uint8_t>(value > 100 ? 100 : value);
}
}  // namespace

bool SimulatorData::isPositionValid() const
{
    const double latitude = m_latitude.load();
    const double longitude = m_longitude.load();
    const double altitude = m_altitude.load();
    // Comparisons with NaN are false, so without this test the expression below would report a NaN
    // position as valid.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || !std::isfinite(altitude))
        return false;
    return !(std::fabs(latitude) < 1.0 && std::fabs(longitude) < 1.0 && altitude < 100.0);
}

void SimulatorData::SetLatLon(double latitude, double longitude)
{
    // The pairing holds only against GetLatLon; code that loads the two atomics directly does not
    // wait for this lock.
    std::lock_guard<std::mutex> lock(m_latLonMutex);
    m_latitude.store(latitude);
    m_longitude.store(longitude);
}

std::pair<double, double> SimulatorData::GetLatLon() const
{
    std::lock_guard<std::mutex> lock(m_latLonMutex);
    return {m_latitude.load(), m_longitude.load()};
}

std::optional<uint16_t> SimulatorData::TakeRequestXpdrCodeA()
{
    return TakeUnlessIdle<uint16_t>(m_requestXpdrCodeA, kIdleXpdrCode);
}

std::optional<uint8_t> SimulatorData::TakeRequestXpdrMode()
{
    const auto mode = TakeUnlessIdle<uint8_t>(m_requestXpdrMode, 0);
    // The exchange has already emptied the field, so a mode such as 3 is discarded and not offered
    // again.
    if (mode && (*mode == 1 || *mode == 2))
        return mode;
    return std::nullopt;
}

bool SimulatorData::TakeRequestXpdrIdent() { return m_requestXpdrIdent.exchange(false); }

std::optional<uint32_t> SimulatorData::TakeRequestRadioCom1Freq()
{
    return TakeUnlessIdle<uint32_t>(m_requestRadioCom1Freq, 0);
}

std::optional<uint32_t> SimulatorData::TakeRequestRadioCom2Freq()
{
    return TakeUnlessIdle<uint32_t>(m_requestRadioCom2Freq, 0);
}

std::optional<uint8_t> SimulatorData::TakeRequestRadioActive()
{
    return TakeUnlessIdle<uint8_t>(m_requestRadioActive, 0);
}

std::optional<uint8_t> SimulatorData::TakeRequestRadioReceive()
{
    return TakeUnlessIdle<uint8_t>(m_requestRadioReceive, 0);
}

std::optional<uint8_t> SimulatorData::TakeRequestRadioCom1Volume() { return TakeVolume(m_requestRadioCom1Volume); }

std::optional<uint8_t> SimulatorData::TakeRequestRadioCom2Volume() { return TakeVolume(m_requestRadioCom2Volume); }

std::optional<uint8_t> SimulatorData::TakeRequestSelcalIndicator()
{
    return TakeUnlessIdle<uint8_t>(m_requestSelcalIndicator, 0);
}
}  // namespace vembrel
