#include "vembrel/core/TCASUnit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace TCAS2
{

namespace
{
constexpr int kTopBin = tcas_unit::kBinCount - 1;  // 83 = +4100 fpm

int BinSpeed(int bin) { return 100 * bin - 4200; }

// The bin of a vertical speed, clamped to 0..maxBin.
int SpeedBin(double speed, int maxBin)
{
    const int bin = RoundToInt((speed + 4200.0) / 100.0);
    return std::clamp(bin, 0, maxBin);
}

bool IsCorrective(RA_code code) { return (code >= 1 && code <= 3) || (code >= -3 && code <= -1); }

int32_t ClampInt(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// The vertical-speed band in bins of 100 fpm. 0 is free; a mark says why a bin is not:
// -1/1 flies into an intruder below/above, -2/2 is the sense the intruder chose (down/up),
// 3 is a free gap too narrow to use.
using VsBins = std::array<int8_t, tcas_unit::kBinCount>;

// Marks the free bins from..to (clamped to the band).
void MarkFree(VsBins& bins, int from, int to, int8_t value)
{
    for (int i = std::max(from, 0); i <= std::min(to, kTopBin); ++i)
        if (bins[i] == 0)
            bins[i] = value;
}

// Marks every bin from..to (clamped to the band), whatever it held.
void MarkAll(VsBins& bins, int from, int to, int8_t value)
{
    for (int i = std::max(from, 0); i <= std::min(to, kTopBin); ++i)
        bins[i] = value;
}

// The sense an intruder chose is left to it: its side of the band is not ours to take.
void MarkCoordinatedSense(VsBins& bins, const TCAS2_priv::tcas_track& t)
{
    if (t.ra_code >= -4 && t.ra_code <= -1)
        MarkFree(bins, 0, 36, -2);
    else if (t.ra_code >= 1 && t.ra_code <= 4)
        MarkFree(bins, 47, kTopBin, 2);
    else if (t.ra_code == RA_KEEP_VS)
    {
        if (t.vertical_speed <= 0)
            MarkFree(bins, 47, kTopBin, 2);
        else
            MarkFree(bins, 0, 36, -2);
    }
}

// Blocks the vertical speeds that bring the own aircraft within `alim` feet of the intruder by
// its closest approach (or, when it is already within range, the speeds towards it).
void MarkConflictBand(VsBins& bins, const TCAS2_priv::tcas_track& t, int32_t ownAltitude, int32_t ownVerticalSpeed,
                      double alim)
{
    const int8_t blocked = t.vertical_speed < 0 ? -1 : 1;
    int bottom, top;
    if (t.range_tau != 0)
    {
        const int64_t tt =
            int64_t(t.altitude) - ownAltitude + (ownVerticalSpeed / -60) + (int64_t(t.vertical_speed) * t.tau / 60);
        const double divisor = std::max<int64_t>(int64_t(t.range_tau) + 1, 1);
        const int up = std::min(RoundToInt((alim + tt) * 60.0 / divisor), 4200);
        const int down = std::max(RoundToInt((tt - alim) * 60.0 / divisor), -4200);
        bottom = SpeedBin(down, tcas_unit::kBinCount);
        top = SpeedBin(up, kTopBin);
    }
    else if (t.altitude > ownAltitude)
    {
        bottom = SpeedBin(std::max(t.vertical_speed - 500, -3900), tcas_unit::kBinCount);
        top = kTopBin;
    }
    else
    {
        bottom = 0;
        top = SpeedBin(std::min(t.vertical_speed + 500, 3900), kTopBin);
    }
    if (bottom <= top)
        MarkAll(bins, bottom, top, blocked);
}

// Free gaps of 400 fpm or less below a marked bin are not usable.
void CloseNarrowGaps(VsBins& bins)
{
    for (int i = 0; i < tcas_unit::kBinCount;)
    {
        if (bins[i] != 0)
        {
            ++i;
            continue;
        }
        int end = i;
        while (end + 1 < tcas_unit::kBinCount && bins[end + 1] == 0)
            ++end;
        if (end < kTopBin && end - i + 1 <= 4)
            MarkAll(bins, i, end, 3);
        i = end + 1;
    }
}

// With almost nothing free, the senses other aircraft chose are given back.
void ReleaseSensesWhenCrowded(VsBins& bins)
{
    int freeCount = 0;
    for (int8_t b : bins)
        freeCount += (b == 0);
    if (freeCount < 5)
        for (int8_t& b : bins)
            if (b == 2 || b == -2)
                b = 0;
}

// The free bin nearest the own bin (the lower one on a tie), or bin 0 when nothing is free.
int NearestFreeBin(const VsBins& bins, int own)
{
    int upFound = -1, downFound = -1;
    for (int i = own; i <= kTopBin; ++i)
        if (bins[i] == 0)
        {
            upFound = i;
            break;
        }
    for (int i = std::min(own, kTopBin); i >= 0; --i)
        if (bins[i] == 0)
        {
            downFound = i;
            break;
        }
    if (upFound >= 0 && downFound >= 0)
        return (upFound - own < own - downFound) ? upFound : downFound;
    if (upFound >= 0)
        return upFound;
    if (downFound >= 0)
        return downFound;
    return 0;
}

// The limits of the free run around `chosen`: the speeds of the marked bins that bound it, or the
// ends of the band; a marked `chosen` gives a band of its own speed only.
void FreeBandAround(const VsBins& bins, int chosen, int& lower, int& upper)
{
    if (bins[chosen] != 0)
    {
        lower = upper = BinSpeed(chosen);
        return;
    }
    int runStart = chosen, runEnd = chosen;
    while (runStart > 0 && bins[runStart - 1] == 0)
        --runStart;
    while (runEnd < kTopBin && bins[runEnd + 1] == 0)
        ++runEnd;
    lower = runStart == 0 ? -4200 : BinSpeed(runStart - 1);
    upper = runEnd == kTopBin ? 4200 : BinSpeed(runEnd + 1);
}
}  // namespace

tcas_unit::tcas_unit() : tcas_unit([] { return std::time(nullptr); }) {}

tcas_unit::tcas_unit(Clock clock) : m_clock(std::move(clock)) {}

void tcas_unit::update_position(const std::string& ownCallsign, double lat, double lon, int alt)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    callsign = ownCallsign;
    const time_t now = m_clock();
    if (now <= last_position || !std::isfinite(lat) || !std::isfinite(lon))
        return;
    const double moved = TCAS2_priv::tcas_track::calc_distance(lat, lon, latitude, longitude);
    if (moved == 0 && now - last_position < 4)
        return;

    const int64_t dt = static_cast<int64_t>(now - last_position);
    last_position = now;
    if (now - last_cleanup > 10)
        CleanupLocked(now);

    if (moved > 0)
        track = RoundToInt(TCAS2_priv::tcas_track::headingto(latitude, longitude, lat, lon));
    latitude = lat;
    longitude = lon;
    ground_speed = RoundToInt(moved * 3600.0 / static_cast<double>(dt));
    vertical_speed = ClampInt((int64_t(alt) - altitude) * 60 / dt);
    altitude = alt;

    if (ground_speed > 15 || std::llabs(int64_t(vertical_speed)) > 15)
    {
        const int level = SensitivityLevelForAltitude(altitude);
        if (level >= sensitivity_level || ra == RA_NONE)
            sensitivity_level = level;
    }
    else
    {
        aural_code = AURAL_NONE;
        ra = RA_NONE;
        sensitivity_level = -1;
    }
}

int tcas_unit::update_track(const std::string& trackCallsign, const double& lat, const double& lon, int alt)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const time_t now = m_clock();
    auto it = tracks.find(trackCallsign);
    // A report without a usable position changes nothing (a track made from it would poison
    // every later distance).
    if (!std::isfinite(lat) || !std::isfinite(lon))
        return it == tracks.end() ? 1 : it->second.level;
    if (it == tracks.end())
    {
        tracks.emplace(trackCallsign, TCAS2_priv::tcas_track(trackCallsign, lat, lon, alt, now));
        return 1;
    }
    TCAS2_priv::tcas_track& t = it->second;
    t.update(lat, lon, alt, latitude, longitude, altitude, track, ground_speed, vertical_speed, sensitivity_level, now);
    if (t.level == 4)
        ra_altitude = t.altitude;
    return t.level;
}

int tcas_unit::get_vspeed(const std::string& trackCallsign)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = tracks.find(trackCallsign);
    return it == tracks.end() ? 0 : it->second.vertical_speed;
}

std::string tcas_unit::resolution_code()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return RALetter(ra);
}

void tcas_unit::update_resolution(const std::string& sender, const std::string& code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = tracks.find(sender);
    if (it == tracks.end())
        return;
    const RA_code value = RAFromLetter(code);
    if (ra != RA_NONE && RASense(value) == RASense(ra))
    {
        // Both chose the same sense: the aircraft with the lower callsign keeps its sense and
        // the other one re-evaluates at once with the sender's sense marked.
        if (callsign < sender)
            return;
        coordination_pending = true;
    }
    it->second.ra_code = value;
}

RA_code tcas_unit::resolution()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ResolutionLocked(m_clock(), false);
}

void tcas_unit::find_vs(int& lower, int& upper)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    FindVsLocked(lower, upper);
}

void tcas_unit::cleanup()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CleanupLocked(m_clock());
}

void tcas_unit::CleanupLocked(time_t now)
{
    for (auto it = tracks.begin(); it != tracks.end();)
    {
        if (it->second.last_update <= last_cleanup)
            it = tracks.erase(it);
        else
            ++it;
    }
    last_cleanup = now;
}

int tcas_unit::HighestLevelLocked() const
{
    int highest = 1;
    for (const auto& [name, t] : tracks)
        highest = std::max(highest, int(t.level));
    return highest;
}

void tcas_unit::FindVsLocked(int& lower, int& upper) const
{
    // Without an own level (own aircraft stopped) a track may still stand at RA level for a
    // moment; the smallest margin of the table serves then.
    const double alim = SL_TABLE[std::clamp(sensitivity_level, 1, SL_COUNT - 1)].ALIM;
    VsBins bins{};
    for (const auto& [name, t] : tracks)
    {
        if (t.level != 4)
            continue;
        MarkCoordinatedSense(bins, t);
        MarkConflictBand(bins, t, altitude, vertical_speed, alim);
    }
    CloseNarrowGaps(bins);
    ReleaseSensesWhenCrowded(bins);
    const int chosen = NearestFreeBin(bins, SpeedBin(vertical_speed, kBinCount));
    FreeBandAround(bins, chosen, lower, upper);
}

RA_code tcas_unit::ResolutionLocked(time_t now, bool force)
{
    if (!force)
    {
        if (now <= last_resolution)
            return ra;
        if (ra != RA_NONE && now - last_resolution <= 3)
            return ra;
    }
    last_resolution = now;

    bool anyRA = false;
    for (const auto& [name, t] : tracks)
        anyRA = anyRA || t.level == 4;
    if (!anyRA)
    {
        ra = RA_NONE;
        reversal_done = false;
        coordination_pending = false;
        return ra;
    }

    int lower = 0, upper = 0;
    FindVsLocked(lower, upper);
    const int e = std::clamp(vertical_speed, -4200, 4200);
    const bool bounded = upper <= 4199 && lower >= -4199;
    const RA_code current = ra;
    RA_code result = RA_NONE;

    if (upper == 4200 && lower >= -4199 && lower < -200)
        result = RA_LIMIT_DESCENT;
    else if (lower == -4200 && upper > 200 && upper <= 4199)
        result = RA_LIMIT_CLIMB;
    else if (IsCorrective(current))
    {
        const bool mayReverse = !reversal_done || coordination_pending;
        if (bounded && lower < e && e < upper)
            result = std::abs(e) < 800 ? RA_KEEP_VS : (e < 0 ? RA_KEEP_DESCENT : RA_KEEP_CLIMB);
        else if (e < lower)
        {
            if (current > 0)
                result = RA_INCREASE_CLIMB;
            else if (mayReverse)
            {
                reversal_done = true;
                result = RA_CLIMB;
            }
            else
                result = RA_INCREASE_DESCENT;
        }
        else if (e > upper)
        {
            if (current < 0)
                result = RA_INCREASE_DESCENT;
            else if (mayReverse)
            {
                reversal_done = true;
                result = RA_DESCEND;
            }
            else
                result = RA_INCREASE_CLIMB;
        }
        else
            result = RA_KEEP_VS;
    }
    else if (current == RA_NONE || current == RA_LIMIT_DESCENT || current == RA_LIMIT_CLIMB || current == RA_KEEP_VS)
    {
        if (bounded && lower < vertical_speed && vertical_speed < upper)
            result = RA_KEEP_VS;
        else if (e < lower)
            result = RA_CLIMB;
        else if (e > upper)
            result = RA_DESCEND;
        else
            result = RA_KEEP_VS;
    }
    ra = result;
    coordination_pending = false;
    return ra;
}

int tcas_unit::aural()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const time_t now = m_clock();
    const RA_code previous = ra;
    const bool pending = coordination_pending;

    if (pending || (now - last_resolution > 1 && (ra == RA_NONE || now - last_resolution > 9)))
        ResolutionLocked(now, pending);

    if (!pending)
    {
        if (now == last_aural)
            return aural_code;
    }
    last_aural = now;

    const int highest = HighestLevelLocked();
    if (highest <= 2)
    {
        aural_code = aural_code > 3 ? AURAL_CLEAR_OF_CONFLICT : AURAL_NONE;
        return aural_code;
    }
    if (highest == 3 && ((aural_code >= 3 && aural_code <= 12) || aural_code > 13))
    {
        aural_code = AURAL_WEAKENING;
        return aural_code;
    }

    int code = AURAL_NONE;
    switch (ra)
    {
    case RA_NONE:
        if (highest == 3)
        {
            if (aural_code != AURAL_TRAFFIC && aural_code != AURAL_TRAFFIC_ANNOUNCED)
                code = AURAL_TRAFFIC;
            else
            {
                aural_code = AURAL_TRAFFIC_ANNOUNCED;
                return AURAL_NONE;
            }
        }
        break;
    case RA_CLIMB:
        if (previous >= -3 && previous <= -1)
            code = AURAL_CLIMB_NOW;
        else if (aural_code == AURAL_CLIMB_NOW && vertical_speed <= 0)
            code = AURAL_CLIMB_NOW;
        else
            code = altitude < ra_altitude ? AURAL_CLIMB_CROSSING : AURAL_CLIMB;
        break;
    case RA_DESCEND:
        if (previous >= 1 && previous <= 3)
            code = AURAL_DESCEND_NOW;
        else if (aural_code == AURAL_DESCEND_NOW && vertical_speed >= 0)
            code = AURAL_DESCEND_NOW;
        else
            code = altitude > ra_altitude ? AURAL_DESCEND_CROSSING : AURAL_DESCEND;
        break;
    case RA_INCREASE_CLIMB: code = AURAL_INCREASE_CLIMB; break;
    case RA_INCREASE_DESCENT: code = AURAL_INCREASE_DESCENT; break;
    case RA_KEEP_CLIMB:
    case RA_KEEP_DESCENT:
    case RA_KEEP_VS: code = AURAL_MAINTAIN_VS; break;
    case RA_LIMIT_DESCENT:
    case RA_LIMIT_CLIMB:
    {
        const bool fromPreventive =
            previous == RA_NONE || previous == RA_LIMIT_DESCENT || previous == RA_LIMIT_CLIMB || previous == RA_KEEP_VS;
        if (fromPreventive)
            code = ra == RA_LIMIT_DESCENT ? AURAL_LIMIT_DESCENT : AURAL_LIMIT_CLIMB;
        else if (IsCorrective(previous))
            code = AURAL_WEAKENING;
        break;
    }
    default: break;
    }
    aural_code = code;
    return code;
}

}  // namespace TCAS2
