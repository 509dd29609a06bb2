#pragma once
// One network aircraft drawn in the simulator through the multiplayer kit: every frame it is
// placed at the record's interpolated position (on the terrain when on the ground), and gear,
// flaps, slats, speed brake and reversers ramp to the reported state.

#include "vembrel/xpl/MovingParam.h"

#include <XPMPAircraft.h>

#include <memory>
#include <string>

class MultiPlayerAircraft;

class XPlaneMultiplayerAircraft : public XPMP2::Aircraft
{
public:
    XPlaneMultiplayerAircraft(const std::string& type, const std::string& airline, const std::string& livery,
                              std::shared_ptr<MultiPlayerAircraft> record, unsigned int modeSId = 0,
                              const std::string& modelName = "");
    ~XPlaneMultiplayerAircraft() override;

    // A new state of the record (simulator thread): programs the ramps.
    void UpdateAircraft(std::shared_ptr<MultiPlayerAircraft> record);
    // The kit's per-frame callback.
    void UpdatePosition(float elapsedSinceLastCall, int flCounter) override;

    // Altitude in feet, set on the terrain while on the ground.
    double CorrectElevOfPosition(bool onGround, double latitude, double longitude, double altitude);

    const std::shared_ptr<MultiPlayerAircraft>& Record() const { return m_record; }

private:
    std::shared_ptr<MultiPlayerAircraft> m_record;
    std::shared_ptr<MovingParam> m_gear;
    std::shared_ptr<MovingParam> m_flaps;
    std::shared_ptr<MovingParam> m_slats;
    std::shared_ptr<MovingParam> m_speedBrake;
    std::shared_ptr<MovingParam> m_reverser;
    bool m_firstUpdate = true;
};
