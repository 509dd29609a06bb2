// Stand-in multiplayer-aircraft kit: one drawn aircraft. A plugin derives from Aircraft and implements
// UpdatePosition, which the kit calls for every aircraft once per frame before drawing.
#pragma once
#include "XPLMDefs.h"
#include "XPLMInstance.h"
#include "XPLMScenery.h"
#include "XPMPMultiplayer.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

typedef unsigned XPMPPlaneID;

// Transponder mode shown on TCAS.
enum XPMPTransponderMode
{
    xpmpTransponderMode_Standby = 0,
    xpmpTransponderMode_Mode3A = 1,
    xpmpTransponderMode_ModeC = 2,
    xpmpTransponderMode_ModeC_Low = 3,
    xpmpTransponderMode_ModeC_Ident = 4
};

struct XPMPPlaneRadar_t
{
    long code = 1200;
    XPMPTransponderMode mode = xpmpTransponderMode_ModeC;
};

// Information texts about the aircraft, fixed-size and zero-terminated.
struct XPMPInfoTexts_t
{
    char tailNum[10] = "";
    char icaoAcType[5] = "";
    char manufacturer[40] = "";
    char model[40] = "";
    char icaoAirline[4] = "";
    char airline[40] = "";
    char flightNum[10] = "";
    char aptFrom[5] = "";
    char aptTo[5] = "";
};

namespace XPMP2
{

// Indices of the animation values (Aircraft::v), one per animation dataref the kit publishes.
enum DR_VALS : unsigned
{
    V_CONTROLS_GEAR_RATIO = 0,
    V_CONTROLS_NWS_RATIO = 1,
    V_CONTROLS_FLAP_RATIO = 2,
    V_CONTROLS_SPOILER_RATIO = 3,
    V_CONTROLS_SPEED_BRAKE_RATIO = 4,
    V_CONTROLS_SLAT_RATIO = 5,
    V_CONTROLS_WING_SWEEP_RATIO = 6,
    V_CONTROLS_THRUST_RATIO = 7,
    V_CONTROLS_YOKE_PITCH_RATIO = 8,
    V_CONTROLS_YOKE_HEADING_RATIO = 9,
    V_CONTROLS_YOKE_ROLL_RATIO = 10,
    V_CONTROLS_THRUST_REVERS = 11,
    V_CONTROLS_TAXI_LITES_ON = 12,
    V_CONTROLS_LANDING_LITES_ON = 13,
    V_CONTROLS_BEACON_LITES_ON = 14,
    V_CONTROLS_STROBE_LITES_ON = 15,
    V_CONTROLS_NAV_LITES_ON = 16,
    V_GEAR_NOSE_GEAR_DEFLECTION_MTR = 17,
    V_GEAR_TIRE_VERTICAL_DEFLECTION_MTR = 18,
    V_GEAR_TIRE_ROTATION_ANGLE_DEG = 19,
    V_GEAR_TIRE_ROTATION_SPEED_RPM = 20,
    V_GEAR_TIRE_ROTATION_SPEED_RAD_SEC = 21,
    V_ENGINES_ENGINE_ROTATION_ANGLE_DEG = 22,
    V_ENGINES_ENGINE_ROTATION_SPEED_RPM = 23,
    V_ENGINES_ENGINE_ROTATION_SPEED_RAD_SEC = 24,
    V_ENGINES_PROP_ROTATION_ANGLE_DEG = 25,
    V_ENGINES_PROP_ROTATION_SPEED_RPM = 26,
    V_ENGINES_PROP_ROTATION_SPEED_RAD_SEC = 27,
    V_ENGINES_THRUST_REVERSER_DEPLOY_RATIO = 28,
    // 29 to 40 are spare animation values of the stand-in kit.
    V_MISC_TOUCH_DOWN = 41,
    V_CONTROLS_WEIGHT_ON_WHEELS = 42,
    V_COUNT = 43
};

// The animation dataref name of each index of DR_VALS.
const char* AnimDataRefName(unsigned idx);

class Aircraft
{
public:
    Aircraft(const std::string& icaoType, const std::string& icaoAirline, const std::string& livery,
             XPMPPlaneID modeS_id = 0, const std::string& cslId = "");
    Aircraft(const Aircraft&) = delete;
    Aircraft& operator=(const Aircraft&) = delete;

    // Virtual operations, in this slot order.
    virtual ~Aircraft();
    virtual std::string GetFlightId() const;
    virtual void SetInvalid();
    virtual void SetVisible(bool bVisible);
    virtual void SetRender(bool bRender);
    virtual void UpdatePosition(float elapsedSinceLastCall, int flCounter) = 0;
    virtual float GetAoA() const;
    virtual float GetLift() const;
    virtual std::string SoundGetName(int sndType, float& volAdj) const;
    virtual void ComputeMapLabel();
    virtual void SetTcasTargetIdx(int idx);
    virtual void SoundSetup();
    virtual void SoundUpdate();
    virtual void SoundRemoveAll();

    // Picks a new model by type, airline and livery (the default type and then any model as fallback).
    int ChangeModel(const std::string& icaoType, const std::string& icaoAirline, const std::string& livery);
    const std::string& GetModelName() const { return m_modelName; }
    // The type, airline and livery asked for (the model may differ).
    const std::string& GetIcaoType() const { return m_icaoType; }
    const std::string& GetIcaoAirline() const { return m_icaoAirline; }
    const std::string& GetLivery() const { return m_livery; }
    const std::string& GetModelIcao() const { return m_modelIcao; }
    XPMPPlaneID GetModeS_ID() const { return m_modeS_id; }

    // Latitude and longitude in degrees, altitude in feet; sets drawInfo's local position.
    void SetLocation(double lat, double lon, double alt_ft);
    void GetLocation(double& lat, double& lon, double& alt_ft) const;
    double GetLat() const { return m_lat; }
    double GetLon() const { return m_lon; }
    double GetAltFt() const { return m_altFt; }

    void SetPitch(float deg) { drawInfo.pitch = deg; }
    void SetHeading(float deg) { drawInfo.heading = deg; }
    void SetRoll(float deg) { drawInfo.roll = deg; }

#if defined(XPLM300)
    // On-ground state; a finite time shows a touch-down (V_MISC_TOUCH_DOWN) for that many seconds.
    void SetOnGrnd(bool on_grnd, float setTime = NAN);
#endif
    bool IsOnGrnd() const { return m_onGrnd; }

    void SetEngineRotRpm(float rpm);
    void SetEngineRotRad(float rad);
    void SetEngineRotAngle(float deg);

    bool IsVisible() const { return m_visible; }
    bool IsValid() const { return m_valid; }

    // Members the plugin writes directly, the ones it rarely writes first.
    std::string label;  // text shown over the aircraft while labels are on
    float colLabel[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    XPMPInfoTexts_t acInfoTexts;
    bool bClampToGround = false;
    XPLMProbeRef hProbe = nullptr;  // freed by this class

    // Used by the kit's frame loop, which numbers its walks over the aircraft. elapsedTime is the
    // host's clock, read once for the walk.
    void DoFrame(float elapsed, int counter, unsigned walk, float elapsedTime);
    unsigned LastWalk() const { return m_lastWalk; }  // the walk that last updated it
    void SkipWalk(unsigned walk) { m_lastWalk = walk; }
    void DoDraw();
    void DestroyInstance();
    // Where what a frame reads and writes begins: from here to the end of the object (and on into a
    // derived class's first members). Thousands of aircraft are walked every frame: the kit asks for
    // this part ahead.
    const void* FrameData() const { return &drawInfo; }

private:
    std::string m_icaoType, m_icaoAirline, m_livery;
    std::string m_modelName, m_modelIcao;
    XPMPPlaneID m_modeS_id = 0;

public:
    XPLMDrawInfo_t drawInfo;  // local position (SetLocation) and attitude: pitch, heading, roll
    XPMPPlaneRadar_t acRadar;
    int aiPrio = 1;  // lower value = more important for the AI/TCAS slots

private:
    double m_lat = 0, m_lon = 0, m_altFt = 0;
    double m_touchDownUntil = 0;
    int m_modelIdx = -1;
    int m_instanceModel = -1;
    XPLMInstanceRef m_instance = nullptr;
    unsigned m_lastWalk = 0;  // the kit's walks count from 1
    bool m_onGrnd = false;
    bool m_visible = true, m_render = true, m_valid = true;
    bool m_instanceFailed = false;  // the host refused an instance: not asked again until the model changes

public:
    std::array<float, V_COUNT> v{};  // animation values
};

}  // namespace XPMP2
