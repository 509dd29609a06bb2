/*
 * Keeps a locked map of ATC stations, fed by network events and read as copies by callsign or
 * frequency. An add creates an inactive entry; the first position report within range activates it
 * and makes it visible to the list and the frequency lookups. Voice text only completes an entry
 * that already exists. Each event first passes the callsign filter, which the built-in UNICOM
 * entry does not match, so no event alters or removes that one. Changes to listed fields raise a
 * flag that the list reader can reset.
 */
#include "vembrel/core/ATCList.h"

#include "common/GeoUtility.h"
#include "common/StringUtility.h"
#include "vembrel/core/SimulatorData.h"

#include <cmath>

namespace
{
bool EndsWith(const std::string& text, const char* suffix)
{
    const std::string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}
}

ATCList::ATCList(const vembrel::SimulatorData& own) : m_own(own)
{
    auto unicom = std::make_unique<AtcStation>();
    unicom->callsign = "UNICOM";
    unicom->active = true;
    unicom->permanent = true;
    m_stations.emplace("UNICOM", std::move(unicom));
    m_listChanged = true;
}

// Case-sensitive. "EDDF_TWR" passes, while "EDDF_X_TWR" fails despite its suffix, because the
// infix test comes first.
bool ATCList::isAtcStation(const std::string& callsign)
{
    static const char* const kSuffixes[] = {"_DEL", "_GND", "_TWR", "_APP", "_CTR", "_FSS", "_DEP"};
    if (callsign.find("_T_") != std::string::npos || callsign.find("_X_") != std::string::npos)
        return false;
    for (const char* suffix : kSuffixes)
        if (EndsWith(callsign, suffix))
            return true;
    return false;
}

void ATCList::onAtcAdd(const std::string& callsign, uint32_t userId, const std::string& realName)
{
    if (!isAtcStation(callsign))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& station = m_stations[callsign];
    // operator[] has just inserted a null pointer for a new callsign. It must be filled before the
    // lock is released, since the readers dereference every entry unchecked.
    if (!station)
    {
        station = std::make_unique<AtcStation>();
        station->callsign = callsign;
    }
    station->userId = userId;
    station->realName = realName;
    m_listChanged = true;
}

void ATCList::onAtcPosition(const std::string& callsign, uint32_t frequency, uint8_t rating, uint8_t facility,
                            uint32_t range, double latitude, double longitude)
{
    if (!isAtcStation(callsign))
        return;
    const auto [ownLat, ownLon] = m_own.GetLatLon();
    const double d = GeoUtility::GetDistanceNm(ownLat, ownLon, latitude, longitude);
    // Written as a negation so that a NaN distance is refused too, before it reaches lround. A
    // distance equal to the range is accepted.
    if (!(d <= static_cast<double>(range)))
        return;
    // Whole miles keep small movements from counting as a change: 12.2 and 12.4 both give 12.
    const uint32_t rounded = static_cast<uint32_t>(std::lround(d));
    std::function<void(const std::string&)> requester;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& station = m_stations[callsign];
        if (!station)
        {
            station = std::make_unique<AtcStation>();
            station->callsign = callsign;
        }
        if (station->frequency != frequency || station->rating != rating || station->facility != facility ||
            station->distance != rounded)
            m_listChanged = true;
        station->frequency = frequency;
        station->rating = rating;
        station->facility = facility;
        station->distance = rounded;
        station->active = true;
        // Copied under the lock and called after its release: the mutex is not recursive, so a
        // requester that calls back into this list would otherwise deadlock.
        requester = m_voiceAddressRequester;
    }
    if (requester)
        requester(callsign);
}

void ATCList::onAtcDelete(const std::string& callsign)
{
    if (!isAtcStation(callsign))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stations.erase(callsign) > 0)
        m_listChanged = true;
}

// "a / b" gives server "a" and channel "b"; text without a second piece leaves the earlier channel
// in place. The change flag stays untouched because list entries carry no voice fields.
void ATCList::onAtcVoiceInfo(const std::string& callsign, const std::string& voiceText)
{
    if (!isAtcStation(callsign))
        return;
    std::vector<std::string> pieces = StringUtility::Explode(voiceText, "/");
    if (pieces.empty())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_stations.find(callsign);
    if (it == m_stations.end())
        return;
    std::string server = pieces[0];
    StringUtility::Trim(server);
    it->second->voiceServer = server;
    if (pieces.size() >= 2)
    {
        std::string channel = pieces[1];
        StringUtility::Trim(channel);
        it->second->voiceChannel = channel;
    }
}

void ATCList::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_stations.begin(); it != m_stations.end();)
        it = it->second->permanent ? std::next(it) : m_stations.erase(it);
    m_listChanged = true;
    m_cleared = true;
}

std::vector<SATCListEntry> ATCList::atcList(bool resetChanged)
{
    std::vector<SATCListEntry> out;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [callsign, s] : m_stations)
    {
        if (!s->active)
            continue;
        SATCListEntry e;
        e.callsign = s->callsign;
        e.frequency = s->frequency;
        e.realName = s->realName;
        e.userId = s->userId;
        e.rating = s->rating;
        e.facility = s->facility;
        e.distance = s->distance;
        out.push_back(std::move(e));
    }
    // Reset under the lock that the events hold when they set the flag, so a change arriving after
    // this snapshot raises it again and is not lost.
    if (resetChanged)
        m_listChanged = false;
    return out;
}

// Unlike the frequency lookups, this also finds stations that are not active yet.
std::optional<AtcStation> ATCList::getAtcStationbyCallsign(const std::string& callsign)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_stations.find(callsign);
    if (it == m_stations.end())
        return std::nullopt;
    return *it->second;
}

// On equal distance the first callsign in map order wins, as the comparison is strict. The copy is
// made while the lock still protects the entry.
std::optional<AtcStation> ATCList::NearestOn(uint32_t kHz)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const AtcStation* best = nullptr;
    for (const auto& [callsign, s] : m_stations)
        if (s->active && s->frequency == kHz && (!best || s->distance < best->distance))
            best = s.get();
    if (!best)
        return std::nullopt;
    return *best;
}

std::optional<AtcStation> ATCList::getAtcStationByExactFrequency(uint32_t kHz) { return NearestOn(kHz); }

std::optional<AtcStation> ATCList::getAtcStationByFrequency(uint32_t kHz)
{
    if (auto exact = NearestOn(kHz))
        return exact;
    // 122800 tries 122805 to 122815, then 122795 down to 122785; 122820 goes four steps, up to
    // 122840 and then down to 122800. Any match above beats one below, whatever the stations'
    // distances.
    const uint32_t steps = (kHz % 100 == 20 || kHz % 100 == 70) ? 4 : 3;
    for (uint32_t k = 1; k <= steps; ++k)
        if (auto up = NearestOn(kHz + 5 * k))
            return up;
    for (uint32_t k = 1; k <= steps; ++k)
        if (kHz >= 5 * k)
            if (auto down = NearestOn(kHz - 5 * k))
                return down;
    return std::nullopt;
}

// A report already past its copy may still call the previous requester after this returns. An
// empty function stops the requests.
void ATCList::SetVoiceAddressRequester(std::function<void(const std::string&)> requester)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_voiceAddressRequester = std::move(requester);
}

std::optional<AtcStation> ATCList::getAtcStationTunedTo(uint32_t kHz, bool spacing833)
{
    return spacing833 ? getAtcStationByExactFrequency(kHz) : getAtcStationByFrequency(kHz);
}
