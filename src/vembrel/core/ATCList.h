#pragma once
// The ATC stations heard on the network session, keyed by callsign, with one permanent
// "UNICOM" entry on 122.800. Fed by the session on the I/O thread, read by the UI data thread
// and the UI link; lookups hand out copies, so a station removed meanwhile stays usable.

#include "protocol/SATCListEntry.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vembrel
{
struct SimulatorData;
}

struct AtcStation
{
    std::string callsign;
    uint32_t frequency = 122800;  // kHz
    std::string realName;
    uint32_t userId = 0;
    uint8_t rating = 1;
    uint8_t facility = 0;
    bool active = false;     // reported a position within its range
    bool permanent = false;  // survives clear()
    uint32_t distance = 0;   // nautical miles, rounded
    std::string voiceServer;
    std::string voiceChannel;
};

class ATCList
{
public:
    // `own`: the own aircraft, whose distance to a station decides whether it is in range.
    explicit ATCList(const vembrel::SimulatorData& own);

    static bool isAtcStation(const std::string& callsign);

    void onAtcAdd(const std::string& callsign, uint32_t userId, const std::string& realName);
    void onAtcPosition(const std::string& callsign, uint32_t frequency, uint8_t rating, uint8_t facility,
                       uint32_t range, double latitude, double longitude);
    void onAtcDelete(const std::string& callsign);
    void onAtcVoiceInfo(const std::string& callsign, const std::string& voiceText);
    void clear();

    std::vector<SATCListEntry> atcList(bool resetChanged);
    bool atcListChanged() const { return m_listChanged.load(); }
    // Whether clear() ran since the last call: the session's stations left all at once.
    bool takeCleared() { return m_cleared.exchange(false); }

    std::optional<AtcStation> getAtcStationbyCallsign(const std::string& callsign);
    std::optional<AtcStation> getAtcStationByExactFrequency(uint32_t kHz);
    std::optional<AtcStation> getAtcStationByFrequency(uint32_t kHz);
    // The station a radio tuned to `kHz` names: with 8.33 kHz spacing only one on that very
    // frequency, otherwise the nearest.
    std::optional<AtcStation> getAtcStationTunedTo(uint32_t kHz, bool spacing833);

    // Who is asked for a station's voice address after each accepted position report (the core's
    // owner installs the network session; nobody until then). Called outside the list's lock.
    void SetVoiceAddressRequester(std::function<void(const std::string&)> requester);

private:
    std::optional<AtcStation> NearestOn(uint32_t kHz);

    const vembrel::SimulatorData& m_own;
    std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<AtcStation>> m_stations;
    std::atomic<bool> m_listChanged{false};
    std::atomic<bool> m_cleared{false};
    std::function<void(const std::string&)> m_voiceAddressRequester;
};
