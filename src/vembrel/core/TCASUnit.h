#pragma once

#include "vembrel/core/TCASTrack.h"
#include "vembrel/core/TCASTypes.h"

#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <string>

// The own aircraft's collision-avoidance state: one track per network aircraft heard, the
// resolution chosen against the intruders at resolution-advisory level, the aural code for the
// user interfaces and the coordination of senses with other aircraft.
//
// Three threads use one unit (own position, intruder reports, coordination replies); every
// operation holds the unit's mutex for its whole run. The fields are public for inspection by
// tests; other code uses the operations.
namespace TCAS2
{

class tcas_unit
{
public:
    // Whole seconds of the calendar clock; tests drive their own.
    using Clock = std::function<time_t()>;

    tcas_unit();
    explicit tcas_unit(Clock clock);

    void update_position(const std::string& ownCallsign, double latitude, double longitude, int altitude);
    int update_track(const std::string& callsign, const double& latitude, const double& longitude, int altitude);
    int get_vspeed(const std::string& callsign);
    int aural();
    std::string resolution_code();
    void update_resolution(const std::string& callsign, const std::string& code);
    RA_code resolution();
    // The safe vertical-speed band around the own vertical speed, in fpm.
    void find_vs(int& lower, int& upper);
    void cleanup();

    std::map<std::string, TCAS2_priv::tcas_track> tracks;
    time_t last_position = 0;
    time_t last_resolution = 0;
    time_t last_aural = 0;
    time_t last_cleanup = 0;
    int32_t aural_code = 0;
    RA_code ra = 0;
    bool coordination_pending = false;
    int32_t ra_altitude = 0;
    std::string callsign;
    double latitude = 0;
    double longitude = 0;
    int32_t altitude = 0;
    int32_t track = 0;
    int32_t ground_speed = 0;
    int32_t vertical_speed = 0;
    int32_t sensitivity_level = -1;
    bool reversal_done = false;

    static constexpr int kBinCount = 84;  // bin i stands for 100 * i - 4200 fpm

private:
    RA_code ResolutionLocked(time_t now, bool force);
    void FindVsLocked(int& lower, int& upper) const;
    void CleanupLocked(time_t now);
    int HighestLevelLocked() const;

    Clock m_clock;
    std::mutex m_mutex;
};

}  // namespace TCAS2
