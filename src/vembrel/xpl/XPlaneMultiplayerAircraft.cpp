/*
 * Draws one network aircraft through the XPMP2 kit by copying its record's state into the kit's
 * location, attitude, radar and animation fields each time UpdatePosition runs. A frame reads the
 * placement and a packed parameters word from the record's cell; a changed word sets new ramp
 * targets through RampTo, and ReadRamps then fetches the values of the ramps still moving.
 * Altitude is first adjusted near the own level and then replaced by terrain height on the ground.
 * The terrain probe, the list of drawn cells and the frame clock are shared statics without a
 * lock, so construction, updates and destruction belong on the simulator thread.
 */
#include "vembrel/xpl/XPlaneMultiplayerAircraft.h"

#include "common/LogUtility.h"
#include "vembrel/core/MultiPlayerAircraft.h"
#include "vembrel/core/PlaneParams.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/xpl/CoreParts.h"

#include <XPLMGraphics.h>
#include <XPLMScenery.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

constexpr float kEngineRpm = 300.0f;
// The same speed as kEngineRpm in radians: 300 / 60 = 5 turns a second, times 2 pi gives 31.4159.
// Change both together.
constexpr float kEngineRad = 31.415928f;

bool Bit(uint32_t word, uint32_t bit) { return (word >> bit) & 1u; }

// Three bits give a value from 0 to 7: word 0xB0 with shift 4 is 0xB, and the mask leaves 3.
uint32_t Field(uint32_t word, uint32_t shift) { return (word >> shift) & 7u; }

float Clamp1(double value) { return static_cast<float>(std::clamp(value, -1.0, 1.0)); }

// The limits themselves count as on the globe. Comparisons with NaN are false, so a NaN coordinate
// is not reported here; the finite test in UpdatePosition stops it.
bool OffTheGlobe(const DrawnPlacement& p)
{
    return p.m_longitude < -180.0 || p.m_longitude > 180.0 || p.m_latitude < -90.0 || p.m_latitude > 90.0;
}

// The clock read once per frame and shared by every aircraft drawn in it: with thousands of aircraft
// ramping at once (all of them appear together), a reading each costs more than their ramps.
double FrameClock(int frameCounter)
{
    // Without this flag a first frame whose counter is 0 would match the initial counter and get
    // the time 0.0 instead of a reading.
    static bool read = false;
    static int counter = 0;
    static double now = 0.0;
    if (!read || frameCounter != counter)
    {
        read = true;
        counter = frameCounter;
        now = MovingParam::Now();
    }
    return now;
}

// Cuts text that is too long and leaves at least one zero byte at the end. The size must be at
// least 1, because size - 1 would wrap around at 0.
void CopyText(char* target, size_t size, const std::string& text)
{
    std::memset(target, 0, size);
    std::memcpy(target, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

XPLMProbeRef XPlaneMultiplayerAircraft::s_probe = nullptr;
int XPlaneMultiplayerAircraft::s_probeUsers = 0;
std::vector<XPlaneMultiplayerAircraft::Drawn> XPlaneMultiplayerAircraft::s_drawn;

// The record must not be null. m_cell is taken from m_record, not from the parameter, which has
// already been moved from; this relies on m_record being declared before m_cell. Holding the
// record also keeps the cell behind the raw pointer alive.
XPlaneMultiplayerAircraft::XPlaneMultiplayerAircraft(const std::string& type, const std::string& airline,
                                                     const std::string& livery,
                                                     std::shared_ptr<MultiPlayerAircraft> record, unsigned int modeSId,
                                                     const std::string& modelName)
    : XPMP2::Aircraft(type, airline, livery, modeSId, modelName), m_record(std::move(record)),
      m_cell(&m_record->Drawn())
{
    ++s_probeUsers;
    m_drawnIndex = s_drawn.size();
    s_drawn.push_back({this, m_cell});
    label = m_record->m_callsign;
    bClampToGround = true;
    CopyText(acInfoTexts.icaoAcType, sizeof(acInfoTexts.icaoAcType), type.substr(0, 4));
    CopyText(acInfoTexts.icaoAirline, sizeof(acInfoTexts.icaoAirline), airline.substr(0, 3));
}

XPlaneMultiplayerAircraft::~XPlaneMultiplayerAircraft()
{
    // Removal in constant time: the last entry fills the gap and its aircraft learns the new
    // index. With three entries, removing index 0 moves entry 2 to index 0. For the last entry
    // this is a harmless self-assignment. The list order may change, which affects only the
    // prefetch.
    s_drawn[m_drawnIndex] = s_drawn.back();
    s_drawn[m_drawnIndex].aircraft->m_drawnIndex = m_drawnIndex;
    s_drawn.pop_back();
    m_record.reset();
    // The last aircraft lets the shared probe go.
    if (--s_probeUsers == 0 && s_probe)
    {
        XPLMDestroyProbe(s_probe);
        // Cleared so that an aircraft made later creates a new probe instead of using the
        // destroyed handle.
        s_probe = nullptr;
    }
}

// Remembering the word keeps the ramps from being restarted every frame. The word also carries
// lights, engines and throttle, so a change in those alone sets all five targets again, mostly to
// the values they already had.
void XPlaneMultiplayerAircraft::RampTo(uint32_t word, double now)
{
    m_rampedWord = word;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    m_gear.moveToAt(Bit(word, PlaneParams::kGearDownBit) ? 1.0 : 0.0, nan, now);
    const uint32_t flaps = Field(word, PlaneParams::kFlapsShift);
    m_flaps.moveToAt(static_cast<double>(flaps), nan, now);
    // Slats follow the flaps field in three steps: 0 gives 0.0, 1 to 3 give 0.5, and 4 to 7 give
    // 1.0.
    m_slats.moveToAt((flaps & 4u) ? 1.0 : ((flaps & 3u) ? 0.5 : 0.0), nan, now);
    m_speedBrake.moveToAt(static_cast<double>(Field(word, PlaneParams::kSpeedBrakeShift)), nan, now);
    m_reverser.moveToAt(Bit(word, PlaneParams::kReverserBit) ? 1.0 : 0.0, nan, now);
    // All ramps are marked, even those with an unchanged target, so that ReadRamps reads each at
    // least once and clears the bits of those at rest.
    m_movingRamps = kAllRamps;
}

void XPlaneMultiplayerAircraft::ReadRamps(double now)
{
    // Both arrays must keep the same order, since index i also selects bit i of m_movingRamps. A
    // sixth ramp needs an entry in each, a wider kAllRamps and a higher loop limit.
    MovingParam* const ramps[] = {&m_gear, &m_flaps, &m_slats, &m_speedBrake, &m_reverser};
    double* const values[] = {&m_rampValues.gear, &m_rampValues.flaps, &m_rampValues.slats, &m_rampValues.speedBrake,
                              &m_rampValues.reverser};
    for (unsigned i = 0; i < 5; ++i)
    {
        const uint8_t bit = static_cast<uint8_t>(1u << i);
        if (!(m_movingRamps & bit))
            continue;
        *values[i] = ramps[i]->getAt(now);
        // Tested after the value is read, so the final value is stored before the ramp is skipped
        // in later frames.
        if (!ramps[i]->moving())
            m_movingRamps &= static_cast<uint8_t>(~bit);
    }
}

// Takes and returns feet, while the simulator's calls work in metres: 1000 ft goes in as 304.8 m.
// An airborne aircraft keeps its altitude without a probe, and so does one on the ground when the
// probe hits no terrain.
double XPlaneMultiplayerAircraft::CorrectElevOfPosition(bool onGround, double latitude, double longitude,
                                                        double altitude)
{
    if (!onGround)
        return altitude;
    if (!s_probe)
        s_probe = XPLMCreateProbe(xplm_ProbeY);

    double x = 0.0, y = 0.0, z = 0.0;
    XPLMWorldToLocal(latitude, longitude, altitude * 0.3048, &x, &y, &z);
    XPLMProbeInfo_t info;
    std::memset(&info, 0, sizeof(info));
    // The SDK requires the structure's size to be filled in before the probe call.
    info.structSize = sizeof(XPLMProbeInfo_t);
    if (XPLMProbeTerrainXYZ(s_probe, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), &info) !=
        xplm_ProbeHitTerrain)
        return altitude;
    double lat = 0.0, lon = 0.0, elevation = 0.0;
    XPLMLocalToWorld(info.locationX, info.locationY, info.locationZ, &lat, &lon, &elevation);
    return elevation * 3.28084;
}

void XPlaneMultiplayerAircraft::UpdatePosition(float /*elapsedSinceLastCall*/, int flCounter)
{
    if (!m_record)
        return;
    // The kit walks the aircraft in the order they were made, as the cells lie: the cell a few
    // aircraft on is asked for now, so that it is at hand when its turn comes.
    if (m_drawnIndex + 8 < s_drawn.size())
        s_drawn[m_drawnIndex + 8].cell->Prefetch();
    const DrawnPlacement position = m_cell->placement.Read();
    // Loaded once, so that the ramps, thrust and lights of this frame all come from the same word.
    // While the position is off the globe m_rampedWord stays as it was, and the change is tried
    // again next frame.
    const uint32_t word = m_cell->planeParams.load();
    // A new word starts the ramps; a position off the globe is no state to take over.
    if (word != m_rampedWord && !OffTheGlobe(position))
        RampTo(word, FrameClock(flCounter));

    // Traffic near the own level is shifted like the own altimeter.
    double altitude = position.m_altitude;
    // The full correction applies up to 3000 ft from the own altitude and fades to nothing at 6000
    // ft. With a correction of 200 ft and a distance of 4500 ft, 200 * 1500 / 3000 adds 100 ft.
    const double distance = std::fabs(altitude - sSimulatorData->m_altitude.load());
    const double correction = sSimulatorData->m_altimeterTemperatureCorrection.load();
    if (distance <= 3000.0)
        altitude += correction;
    else if (distance <= 6000.0)
        altitude += correction * (6000.0 - distance) / 3000.0;

    const double elevation =
        CorrectElevOfPosition(position.m_onGround, position.m_latitude, position.m_longitude, altitude);
    // Returning here leaves the last location, attitude and animation values in place, and
    // m_firstUpdate unchanged.
    if (!std::isfinite(position.m_latitude) || !std::isfinite(position.m_longitude) || !std::isfinite(elevation))
    {
        sLog->Warn("Invalid position for aircraft %s", m_record->m_callsign.c_str());
        return;
    }

    SetLocation(position.m_latitude, position.m_longitude, elevation);
    // The kit serves lower numbers first when it hands out the limited TCAS slots, so airborne
    // traffic goes ahead of aircraft on the ground.
    aiPrio = position.m_onGround ? 10 : 1;
    // The record's pitch and bank have the opposite sign to the kit's; heading needs no change.
    drawInfo.pitch = -position.m_pitch;
    drawInfo.heading = position.m_heading;
    drawInfo.roll = -position.m_bank;

    XPMPEnableAircraftLabels(sSimulatorData->m_aircraftLabel.load());

    acRadar.code = m_cell->squawk;
    acRadar.mode = m_cell->transponderOn ? xpmpTransponderMode_ModeC : xpmpTransponderMode_Standby;

    // With every ramp at rest the clock is not needed, and the values kept in m_rampValues are
    // used again.
    if (m_movingRamps)
        ReadRamps(FrameClock(flCounter));
    using namespace XPMP2;
    v[V_CONTROLS_GEAR_RATIO] = static_cast<float>(m_rampValues.gear);
    // The flaps ramp runs in the field's units, 0 to 7, so a reported 7 becomes 1.0 and a 4 about
    // 0.57.
    v[V_CONTROLS_FLAP_RATIO] = Clamp1(m_rampValues.flaps / 7.0);
    const float speedBrake = Clamp1(m_rampValues.speedBrake / 7.0);
    v[V_CONTROLS_SPOILER_RATIO] = speedBrake;
    v[V_CONTROLS_SPEED_BRAKE_RATIO] = speedBrake;
    v[V_CONTROLS_SLAT_RATIO] = static_cast<float>(m_rampValues.slats);
    v[V_CONTROLS_WING_SWEEP_RATIO] = position.m_onGround ? 0.8f : 0.0f;

    float thrust = std::min(1.0f, static_cast<float>(Field(word, PlaneParams::kThrottleShift)) / 7.0f);
    // One running engine of the four is enough to count as running.
    const bool engineRunning = ((word >> PlaneParams::kEngine1Bit) & 0xFu) != 0;
    const float reverser = static_cast<float>(m_rampValues.reverser);
    if (engineRunning)
    {
        // A running engine shows at least a tenth of thrust, even at throttle 0. Once the reverser
        // has begun to open, its ramp value replaces the throttle: at 0.5 the thrust becomes -0.5.
        thrust = std::max(thrust, 0.1f);
        if (reverser > 0.0f)
        {
            v[V_CONTROLS_THRUST_REVERS] = reverser;
            thrust = -reverser;
        }
        else
        {
            v[V_CONTROLS_THRUST_REVERS] = 0.0f;
        }
    }
    else
    {
        thrust = 0.0f;
    }
    v[V_CONTROLS_THRUST_RATIO] = thrust;
    v[V_CONTROLS_YOKE_PITCH_RATIO] = 0.0f;
    v[V_CONTROLS_YOKE_HEADING_RATIO] = 0.0f;
    v[V_CONTROLS_YOKE_ROLL_RATIO] = 0.0f;

    v[V_CONTROLS_TAXI_LITES_ON] = Bit(word, PlaneParams::kTaxiLightBit) ? 1.0f : 0.0f;
    v[V_CONTROLS_LANDING_LITES_ON] = Bit(word, PlaneParams::kLandingLightsBit) ? 1.0f : 0.0f;
    v[V_CONTROLS_BEACON_LITES_ON] = Bit(word, PlaneParams::kBeaconBit) ? 1.0f : 0.0f;
    v[V_CONTROLS_STROBE_LITES_ON] = Bit(word, PlaneParams::kStrobeLightsBit) ? 1.0f : 0.0f;
    v[V_CONTROLS_NAV_LITES_ON] = Bit(word, PlaneParams::kNavLightsBit) ? 1.0f : 0.0f;

    v[V_GEAR_TIRE_VERTICAL_DEFLECTION_MTR] = 0.0f;
    v[V_GEAR_TIRE_ROTATION_ANGLE_DEG] = 0.0f;
    v[V_GEAR_TIRE_ROTATION_SPEED_RPM] = 0.0f;
    v[V_GEAR_TIRE_ROTATION_SPEED_RAD_SEC] = 0.0f;

    SetEngineRotRpm(kEngineRpm);
    v[V_ENGINES_PROP_ROTATION_SPEED_RPM] = kEngineRpm;
    v[V_ENGINES_PROP_ROTATION_SPEED_RAD_SEC] = kEngineRad;
    SetEngineRotRad(kEngineRad);
    v[V_ENGINES_PROP_ROTATION_SPEED_RPM] = kEngineRpm;
    v[V_ENGINES_PROP_ROTATION_SPEED_RAD_SEC] = kEngineRad;
    SetEngineRotAngle(0.0f);
    v[V_ENGINES_PROP_ROTATION_ANGLE_DEG] = 0.0f;
    v[V_ENGINES_THRUST_REVERSER_DEPLOY_RATIO] = 0.0f;

#if defined(VEMBREL_OLDER_SDK)
    // The older kit has no touch-down state of its own.
    v[V_MISC_TOUCH_DOWN] = 0.0f;
    v[V_CONTROLS_WEIGHT_ON_WHEELS] = position.m_onGround ? 1.0f : 0.0f;
#else
    if (position.m_onGround != IsOnGrnd())
    {
        // Only a change from air to ground after the first completed update counts as a landing.
        // An aircraft that first appears on the ground passes NaN, so it does not seem to touch
        // down as it spawns.
        const bool landing = position.m_onGround && !m_firstUpdate;
        SetOnGrnd(position.m_onGround, landing ? 2.0f : std::numeric_limits<float>::quiet_NaN());
    }
#endif
    m_firstUpdate = false;
}
