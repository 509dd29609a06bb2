#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace vembrel
{
// The plugin's one shared picture of the pilot's own aircraft. The simulator thread refreshes the
// state fields every frame; other threads read them and leave requests in the m_request* fields,
// which the consumer takes by exchanging them with their idle value in one step, so a request
// that arrives between the consumer's read and its reset is never lost.
//
// Every field is an atomic of at most eight bytes: no field is ever read or written torn. Readers
// tolerate fields that come from two consecutive frames; the one pair that must be consistent,
// latitude with longitude, also has SetLatLon/GetLatLon.
struct SimulatorData
{
    // Idle value of the squawk request. 0000 is a real code, so the idle value lies outside the
    // codes a transponder can hold (0000..7777).
    static constexpr uint16_t kIdleXpdrCode = 0xFFFF;
    static constexpr int8_t kIdleVolume = -1;

    std::atomic<double> m_latitude{0.0};
    std::atomic<double> m_longitude{0.0};
    std::atomic<double> m_altitude{0.0};
    std::atomic<double> m_altimeterTemperatureCorrection{0.0};
    std::atomic<double> m_pressureAltitude{0.0};
    std::atomic<double> m_pitch{0.0};
    std::atomic<double> m_bank{0.0};
    std::atomic<double> m_heading{0.0};
    std::atomic<double> m_groundSpeed{0.0};
    std::atomic<bool> m_onGround{true};
    std::atomic<uint16_t> m_xpdrCodeA{1200};
    std::atomic<uint8_t> m_xpdrMode{0};
    std::atomic<bool> m_xpdrIdentActive{false};
    std::atomic<uint32_t> m_radioCom1Freq{0};
    std::atomic<uint32_t> m_radioCom1StandbyFreq{0};
    std::atomic<uint32_t> m_radioCom2Freq{0};
    std::atomic<uint32_t> m_radioCom2StandbyFreq{0};
    std::atomic<uint8_t> m_radioActive{1};
    std::atomic<bool> m_radioDualReceive{false};
    std::atomic<bool> m_radio833{false};
    std::atomic<uint8_t> m_radioCom1Volume{50};
    std::atomic<uint8_t> m_radioCom2Volume{50};
    std::atomic<bool> m_autopilotOn{false};
    std::atomic<uint32_t> m_planeParams{0};

    std::atomic<uint16_t> m_requestXpdrCodeA{kIdleXpdrCode};
    std::atomic<uint8_t> m_requestXpdrMode{0};
    std::atomic<bool> m_requestXpdrIdent{false};
    std::atomic<uint32_t> m_requestRadioCom1Freq{0};
    std::atomic<uint32_t> m_requestRadioCom2Freq{0};
    std::atomic<uint8_t> m_requestRadioActive{0};
    std::atomic<uint8_t> m_requestRadioReceive{0};
    std::atomic<int8_t> m_requestRadioCom1Volume{kIdleVolume};
    std::atomic<int8_t> m_requestRadioCom2Volume{kIdleVolume};
    std::atomic<uint8_t> m_requestSelcalIndicator{0};

    std::atomic<bool> m_aircraftLabel{false};
    std::atomic<double> m_frameTime{0.0};
    std::atomic<int32_t> m_slowFrameCount{0};
    std::atomic<uint32_t> m_lastFrameTimeWarning{0};

    // False only for the uninitialised position: latitude and longitude both within 1 degree of
    // 0 and altitude below 100 ft. A position with a value that is not finite is not valid
    // either: it must never reach a network report.
    bool isPositionValid() const;

    void SetLatLon(double latitude, double longitude);
    std::pair<double, double> GetLatLon() const;

    // Takes a pending request: the value, or nothing when the field held its idle value. The
    // field is idle again afterwards.
    std::optional<uint16_t> TakeRequestXpdrCodeA();
    std::optional<uint8_t> TakeRequestXpdrMode();  // only 1 (standby) and 2 (on) are returned
    bool TakeRequestXpdrIdent();
    std::optional<uint32_t> TakeRequestRadioCom1Freq();
    std::optional<uint32_t> TakeRequestRadioCom2Freq();
    std::optional<uint8_t> TakeRequestRadioActive();
    std::optional<uint8_t> TakeRequestRadioReceive();
    std::optional<uint8_t> TakeRequestRadioCom1Volume();  // 0..100; a negative value is idle
    std::optional<uint8_t> TakeRequestRadioCom2Volume();
    std::optional<uint8_t> TakeRequestSelcalIndicator();

private:
    mutable std::mutex m_latLonMutex;
};
}  // namespace vembrel
