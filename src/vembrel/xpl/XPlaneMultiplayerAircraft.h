#pragma once
// One network aircraft drawn in the simulator through the multiplayer kit: every frame it is
// placed at the record's interpolated position (on the terrain when on the ground), and gear,
// flaps, slats, speed brake and reversers ramp to the reported state. It reads its record itself
// each frame, without a lock and without looking anything up.

#include "vembrel/xpl/MovingParam.h"

#include <XPMPAircraft.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MultiPlayerAircraft;
struct DrawnCell;

class XPlaneMultiplayerAircraft : public XPMP2::Aircraft
{
public:
    XPlaneMultiplayerAircraft(const std::string& type, const std::string& airline, const std::string& livery,
                              std::shared_ptr<MultiPlayerAircraft> record, unsigned int modeSId = 0,
                              const std::string& modelName = "");
    ~XPlaneMultiplayerAircraft() override;

    // The kit's per-frame callback.
    void UpdatePosition(float elapsedSinceLastCall, int flCounter) override;

    // Altitude in feet, set on the terrain while on the ground.
    double CorrectElevOfPosition(bool onGround, double latitude, double longitude, double altitude);

    const std::shared_ptr<MultiPlayerAircraft>& Record() const { return m_record; }

private:
    struct RampValues
    {
        double gear = 0.0, flaps = 0.0, slats = 0.0, speedBrake = 0.0, reverser = 0.0;
    };

    // Programs the ramps towards the state a parameters word reports, starting at `now` (ms).
    void RampTo(uint32_t word, double now);
    // Takes the moving ramps' values at `now` (ms).
    void ReadRamps(double now);

    static constexpr uint8_t kAllRamps = 0x1F;

    // One terrain probe serves every aircraft (all of them are placed on the simulator thread): a
    // probe each would be thousands of handles for the simulator to look up every frame.
    static XPLMProbeRef s_probe;
    static int s_probeUsers;

    // Every drawn aircraft's cell in the order the aircraft were made, for the fetch ahead.
    struct Drawn
    {
        XPlaneMultiplayerAircraft* aircraft;
        const DrawnCell* cell;
    };
    static std::vector<Drawn> s_drawn;
    size_t m_drawnIndex = 0;

    // What every frame reads comes first and together: thousands of aircraft are walked each frame.
    std::shared_ptr<MultiPlayerAircraft> m_record;
    DrawnCell* m_cell;          // the record's: a frame reads it, not the record
    uint32_t m_rampedWord = 0;  // the word the ramps head for; at rest they stand where 0 puts them
    uint8_t m_movingRamps = 0;  // a bit per ramp in RampValues' order; a settled ramp's value stays in m_rampValues
    bool m_firstUpdate = true;
    RampValues m_rampValues;
    MovingParam m_gear{10000.0, 1.0, 0.0, false};
    MovingParam m_flaps{5000.0, 7.0, 0.0, false};
    MovingParam m_slats{5000.0, 1.0, 0.0, false};
    MovingParam m_speedBrake{500.0, 7.0, 0.0, false};
    MovingParam m_reverser{2000.0, 1.0, 0.0, false};
};
