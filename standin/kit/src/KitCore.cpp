// The kit's start-up and shutdown, AI control, labels, TCAS targets and the per-frame loop over all aircraft.
#include "KitInternal.h"

#include "XPLMDisplay.h"
#include "XPLMGraphics.h"
#include "XPLMPlanes.h"
#include "XPLMProcessing.h"
#include "XPLMStandinReport.h"
#include "XPLMUtilities.h"
#include "standin/Json.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace XPMP2
{

namespace
{

constexpr int kTcasSlots = 64;  // slot 0 is the own aircraft

// The position in this table is the V_ index, used alike for registering the datarefs, for the
// instance values and for the report. The spare names fill 29 to 40, so that touch_down lands on
// 41 and weight_on_wheels on 42. Removing or inserting a name shifts all later values.
const char* const kAnimNames[V_COUNT] = {
    "libxplanemp/controls/gear_ratio",
    "libxplanemp/controls/nws_ratio",
    "libxplanemp/controls/flap_ratio",
    "libxplanemp/controls/spoiler_ratio",
    "libxplanemp/controls/speed_brake_ratio",
    "libxplanemp/controls/slat_ratio",
    "libxplanemp/controls/wing_sweep_ratio",
    "libxplanemp/controls/thrust_ratio",
    "libxplanemp/controls/yoke_pitch_ratio",
    "libxplanemp/controls/yoke_heading_ratio",
    "libxplanemp/controls/yoke_roll_ratio",
    "libxplanemp/controls/thrust_revers",
    "libxplanemp/controls/taxi_lites_on",
    "libxplanemp/controls/landing_lites_on",
    "libxplanemp/controls/beacon_lites_on",
    "libxplanemp/controls/strobe_lites_on",
    "libxplanemp/controls/nav_lites_on",
    "libxplanemp/gear/nose_gear_deflection_mtr",
    "libxplanemp/gear/tire_vertical_deflection_mtr",
    "libxplanemp/gear/tire_rotation_angle_deg",
    "libxplanemp/gear/tire_rotation_speed_rpm",
    "libxplanemp/gear/tire_rotation_speed_rad_sec",
    "libxplanemp/engines/engine_rotation_angle_deg",
    "libxplanemp/engines/engine_rotation_speed_rpm",
    "libxplanemp/engines/engine_rotation_speed_rad_sec",
    "libxplanemp/engines/prop_rotation_angle_deg",
    "libxplanemp/engines/prop_rotation_speed_rpm",
    "libxplanemp/engines/prop_rotation_speed_rad_sec",
    "libxplanemp/engines/thrust_reverser_deploy_ratio",
    "libxplanemp/standin/spare_29",
    "libxplanemp/standin/spare_30",
    "libxplanemp/standin/spare_31",
    "libxplanemp/standin/spare_32",
    "libxplanemp/standin/spare_33",
    "libxplanemp/standin/spare_34",
    "libxplanemp/standin/spare_35",
    "libxplanemp/standin/spare_36",
    "libxplanemp/standin/spare_37",
    "libxplanemp/standin/spare_38",
    "libxplanemp/standin/spare_39",
    "libxplanemp/standin/spare_40",
    "libxplanemp/misc/touch_down",
    "libxplanemp/controls/weight_on_wheels",
};

// The animation datarefs read the values of the object being drawn; the older build's instancing adapter sets
// them right before it draws each instance.
float ReadAnim(void* ref) { return Kit().animDrawValues[reinterpret_cast<uintptr_t>(ref)]; }
// The refcon is the V_ index itself cast to a pointer, not an address. There is one value per
// index for the whole kit, not one per aircraft.
void WriteAnim(void* ref, float value) { Kit().animDrawValues[reinterpret_cast<uintptr_t>(ref)] = value; }

// Ranks the visible, valid aircraft and writes the best ones to the host's TCAS arrays.
// KitFlightLoop calls it only while the kit has AI control, after the positions of the frame are
// updated.
void WriteTcasTargets()
{
    KitState& k = Kit();
    double ownLat = XPLMGetDatad(k.ownLat), ownLon = XPLMGetDatad(k.ownLon);
    // The rank is priority times a million plus the squared distance in degrees. Priority 0 at 10
    // degrees scores 100 and precedes priority 1 at 1 degree, which scores 1000001. Squared
    // distances stay below 162001 for valid coordinates, so they can't outweigh a priority step.
    std::vector<std::pair<double, Aircraft*>> ranked;
    ranked.reserve(k.aircraft.size());
    for (Aircraft* a : k.aircraft)
    {
        if (!a->IsVisible() || !a->IsValid())
            continue;
        // Degrees of longitude shrink towards the poles: at 60 degrees latitude the cosine is 0.5,
        // so 2 degrees of longitude count as 1.
        double dLat = a->GetLat() - ownLat, dLon = (a->GetLon() - ownLon) * std::cos(ownLat * M_PI / 180);
        // Lower AI priority first, then nearer first.
        ranked.emplace_back(a->aiPrio * 1e6 + dLat * dLat + dLon * dLon, a);
    }
    // With 70 candidates, 63 are written, since slot 0 is taken.
    size_t n = std::min(ranked.size(), static_cast<size_t>(kTcasSlots - 1));
    // Only the first n need an order, which saves sorting thousands of aircraft each frame.
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<long>(n), ranked.end(),
                      [](const auto& x, const auto& y) { return x.first < y.first; });
    int ids[kTcasSlots - 1];
    float lat[kTcasSlots - 1], lon[kTcasSlots - 1], ele[kTcasSlots - 1];
    for (size_t i = 0; i < n; ++i)
    {
        Aircraft* a = ranked[i].second;
        // Array entry i is written to slot i + 1, so the aircraft is told that number.
        a->SetTcasTargetIdx(static_cast<int>(i + 1));
        ids[i] = static_cast<int>(a->GetModeS_ID());
        lat[i] = static_cast<float>(a->GetLat());
        lon[i] = static_cast<float>(a->GetLon());
        ele[i] = static_cast<float>(a->GetAltFt() * 0.3048);
    }
    int count = static_cast<int>(n);
    if (count > 0)
    {
        // Offset 1 leaves the own aircraft's entry in slot 0 alone.
        XPLMSetDatavi(k.tcasModeS, ids, 1, count);
        XPLMSetDatavf(k.tcasLat, lat, 1, count);
        XPLMSetDatavf(k.tcasLon, lon, 1, count);
        XPLMSetDatavf(k.tcasEle, ele, 1, count);
    }
    // The count includes the own aircraft: 5 targets give 6, none gives 1.
    XPLMSetDatai(k.tcasCount, count + 1);
}

void PrefetchFrameData(const Aircraft* a)
{
    // What a frame touches: the base's frame data to its end and the first lines of the plugin's own
    // members after it (a prefetch never faults, even past the object).
    const char* from = static_cast<const char*>(a->FrameData());
    const char* to = reinterpret_cast<const char*>(a) + sizeof(Aircraft) + 128;
    // Steps by 64 bytes, the usual cache line size, so a range of 200 bytes takes four prefetches.
    for (; from < to; from += 64)
        __builtin_prefetch(from);
}

// Updates every aircraft once per frame and draws it. Suppose A, B and C are listed and B's update
// deletes A: the walk restarts over B and C, skips B by its walk number and updates C. As the walk
// was broken off, B and C are drawn in the pass after it.
float KitFlightLoop(float elapsed, float, int counter, void*)
{
    KitState& k = Kit();
    // Read once, so that all aircraft compare their touch-down times with the same moment.
    const float now = XPLMGetElapsedTime();
    // Changes made between frames don't matter to a walk that has yet to begin.
    k.listChanged = false;
    k.walking = true;
    // A new number makes every LastWalk of the previous frame outdated, without resetting a flag
    // in each aircraft.
    ++k.walk;
    // The list itself is walked, not a copy (thousands of aircraft). An aircraft's UpdatePosition may
    // create or delete others: then the walk starts over on the list as it is, skipping the
    // aircraft already updated, and every aircraft there at the end is drawn.
    constexpr size_t kAhead = 4;
    bool drawnInWalk = true;
    for (bool again = true; again;)
    {
        again = false;
        for (size_t i = 0; i < k.aircraft.size(); ++i)
        {
            if (i + kAhead < k.aircraft.size())
                PrefetchFrameData(k.aircraft[i + kAhead]);
            Aircraft* a = k.aircraft[i];
            if (a->LastWalk() == k.walk)
                continue;
            a->DoFrame(elapsed, counter, k.walk, now);
            // Tested before the aircraft is touched again, since the update may have deleted it or
            // moved the list's storage.
            if (k.listChanged)
            {
                k.listChanged = false;
                drawnInWalk = false;
                again = true;
                break;
            }
            // Drawn while its memory is at hand.
            if (drawnInWalk)
                a->DoDraw();
        }
    }
    // Cleared before the final drawing pass; aircraft created from here on are not marked as
    // already updated.
    k.walking = false;
    if (!drawnInWalk)
        for (Aircraft* a : k.aircraft)
            a->DoDraw();
    if (k.hasAI)
        WriteTcasTargets();
    // A negative interval counts frames, so this asks to be called again in the next one.
    return -1.0f;
}

int KitDrawLabels(XPLMDrawingPhase, int, void*)
{
    KitState& k = Kit();
    if (!k.labels)
        return 1;
    for (Aircraft* a : k.aircraft)
    {
        if (!a->IsVisible() || !a->IsValid() || a->label.empty())
            continue;
        XPLMDrawString(a->colLabel, 0, 0, const_cast<char*>(a->label.c_str()), nullptr, xplmFont_Basic);
    }
    return 1;
}

// The kit's section of the host's snapshots: every aircraft with its model, position, attitude and values.
const char* KitReport(void*)
{
    // Static, so the returned pointer outlives the call. The next report overwrites the text.
    static std::string text;
    standin::JsonWriter w;
    w.BeginArray();
    for (const Aircraft* a : Kit().aircraft)
    {
        w.BeginObject().Key("modeS_id").Int(a->GetModeS_ID()).Key("label").String(a->label);
        w.Key("model").String(a->GetModelName()).Key("model_icao").String(a->GetModelIcao());
        w.Key("icao")
            .String(a->GetIcaoType())
            .Key("airline")
            .String(a->GetIcaoAirline())
            .Key("livery")
            .String(a->GetLivery());
        w.Key("info_icao").String(a->acInfoTexts.icaoAcType).Key("info_airline").String(a->acInfoTexts.icaoAirline);
        w.Key("lat").Number(a->GetLat()).Key("lon").Number(a->GetLon()).Key("alt_ft").Number(a->GetAltFt());
        w.Key("pitch")
            .Number(a->drawInfo.pitch)
            .Key("heading")
            .Number(a->drawInfo.heading)
            .Key("roll")
            .Number(a->drawInfo.roll);
        w.Key("on_ground").Bool(a->IsOnGrnd()).Key("visible").Bool(a->IsVisible()).Key("ai_prio").Int(a->aiPrio);
        w.Key("clamp_to_ground").Bool(a->bClampToGround);
        w.Key("squawk").Int(a->acRadar.code).Key("transponder_mode").Int(a->acRadar.mode);
        w.Key("values").BeginObject();
        // Bounded by both the name table and the aircraft's own vector, so a shorter vector gives
        // fewer values instead of a read past its end.
        for (unsigned i = 0; i < V_COUNT && i < a->v.size(); ++i)
            w.Key(kAnimNames[i]).Number(a->v[i]);
        w.EndObject().EndObject();
    }
    w.EndArray();
    text = w.Text();
    return text.c_str();
}

// Reports the own aircraft alone, then gives up the override. The count is written first, while
// the override still holds.
void ClearTcas()
{
    KitState& k = Kit();
    XPLMSetDatai(k.tcasCount, 1);
    XPLMSetDatai(k.tcasOverride, 0);
}

}  // namespace

// Built on first use, so it doesn't depend on the order in which source files initialise their
// globals.
KitState& Kit()
{
    static KitState s;
    return s;
}

const char* AnimDataRefName(unsigned idx) { return idx < V_COUNT ? kAnimNames[idx] : ""; }

// Drops messages below the chosen level. At the default of 2, info lines vanish while warnings and
// errors pass.
void Log(int level, const std::string& text)
{
    if (level < Kit().logLevel)
        return;
    static const char* const names[] = {"DEBUG", "INFO", "WARN", "ERROR"};
    // The clamp keeps the table index in range: a level of 7 is printed as ERROR.
    std::string line = Kit().logPrefix + " " + names[std::clamp(level, 0, 3)] + ": " + text + "\n";
    XPLMDebugString(line.c_str());
}

// Returns a pointer into the kit's own copy, as the caller's string is often a temporary. The next
// failure replaces that text.
const char* Fail(const std::string& text)
{
    Kit().lastError = text;
    Log(logERR, text);
    return Kit().lastError.c_str();
}

}  // namespace XPMP2

using namespace XPMP2;

// Reads the preferences, checks the resource folder, then registers datarefs and callbacks. A
// repeated call after success changes nothing and returns the empty text.
const char* XPMPMultiplayerInit(const char* inPluginName, const char* resourceDir, XPMPIntPrefsFuncTy inIntPrefsFunc,
                                const char* inDefaultICAO, const char* inPluginLogAcronym)
{
    KitState& k = Kit();
    if (k.initialised)
        return "";
    k.pluginName = inPluginName ? inPluginName : "?";
    k.logPrefix = std::string(inPluginLogAcronym && *inPluginLogAcronym ? inPluginLogAcronym : k.pluginName) + "/XPMP2";
    k.prefs = inIntPrefsFunc;
    k.defaultIcao = inDefaultICAO && *inDefaultICAO ? inDefaultICAO : "A320";
    // Asked before the first message is logged, so the chosen level already applies to it.
    if (k.prefs)
    {
        k.logLevel = k.prefs("debug", "log_level", logWARN);
        k.logModelMatching = k.prefs("debug", "model_matching", 0) != 0;
    }
    Log(logINFO, "Preferences: log_level " + std::to_string(k.logLevel) + ", model_matching " +
                     std::to_string(k.logModelMatching ? 1 : 0) + ", default type " + k.defaultIcao);
    k.resourceDir = resourceDir ? resourceDir : "";
    std::error_code ec;
    if (k.resourceDir.empty())
        return Fail("No resource folder given");
    // The folder checks come before any registration, so a failure leaves nothing to undo and the
    // call can be repeated. The error code overload avoids an exception.
    if (!std::filesystem::is_directory(k.resourceDir, ec))
        return Fail("Resource folder not found: " + k.resourceDir);

    k.animNames.clear();
    k.animNamesZ.clear();
    k.animRefs.clear();
    for (unsigned i = 0; i < V_COUNT; ++i)
    {
        k.animNames.emplace_back(kAnimNames[i]);
        // The index goes in as both the read and the write refcon; ReadAnim and WriteAnim turn it
        // back into an array position.
        k.animRefs.push_back(XPLMRegisterDataAccessor(kAnimNames[i], xplmType_Float, 1, nullptr, nullptr, ReadAnim,
                                                      WriteAnim, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, reinterpret_cast<void*>(uintptr_t{i}),
                                                      reinterpret_cast<void*>(uintptr_t{i})));
    }
    // A separate pass, because growing animNames may move its strings and leave earlier c_str()
    // pointers dangling. The names must not change while these pointers are in use.
    for (const auto& n : k.animNames)
        k.animNamesZ.push_back(n.c_str());
    k.animNamesZ.push_back(nullptr);
    // Looked up once here, so the frame loop needn't search datarefs by name.
    k.tcasCount = XPLMFindDataRef("sim/cockpit2/tcas/indicators/tcas_num_acf");
    k.tcasModeS = XPLMFindDataRef("sim/cockpit2/tcas/targets/modeS_id");
    k.tcasLat = XPLMFindDataRef("sim/cockpit2/tcas/targets/position/lat");
    k.tcasLon = XPLMFindDataRef("sim/cockpit2/tcas/targets/position/lon");
    k.tcasEle = XPLMFindDataRef("sim/cockpit2/tcas/targets/position/ele");
    k.tcasOverride = XPLMFindDataRef("sim/operation/override/override_TCAS");
    k.ownLat = XPLMFindDataRef("sim/flightmodel/position/latitude");
    k.ownLon = XPLMFindDataRef("sim/flightmodel/position/longitude");
    XPLMRegisterFlightLoopCallback(KitFlightLoop, -1.0f, nullptr);
    XPLMRegisterDrawCallback(KitDrawLabels, xplm_Phase_Window, 0, nullptr);
    XPLMStandinSetReport("kit_aircraft", KitReport, nullptr);
    // Set last, so Cleanup tears down only a kit whose registrations were all made.
    k.initialised = true;
    Log(logINFO, "Initialised for " + k.pluginName + " with resources in " + k.resourceDir);
    return "";
}

const char* XPMPLoadCSLPackage(const char* inCSLFolder)
{
    if (!inCSLFolder)
        return Fail("No CSL folder given");
    return LoadPackagesBelow(inCSLFolder);
}

int XPMPGetNumberOfInstalledModels() { return static_cast<int>(Kit().models.size()); }

// Reports the model's first key only. An index out of range leaves the outputs untouched, so
// callers should preset them. The pointers refer to the library's own strings and last only while
// the library stays unchanged.
void XPMPGetModelInfo(int inIdx, const char** outModelName, const char** outIcao, const char** outAirline,
                      const char** outLivery)
{
    const auto& models = Kit().models;
    if (inIdx < 0 || inIdx >= static_cast<int>(models.size()))
        return;
    const CslModel& m = models[static_cast<size_t>(inIdx)];
    const ModelKey& key = m.keys.front();
    if (outModelName)
        *outModelName = m.name.c_str();
    if (outIcao)
        *outIcao = key.icao.c_str();
    if (outAirline)
        *outAirline = key.airline.c_str();
    if (outLivery)
        *outLivery = key.livery.c_str();
}

const char* XPMPMultiplayerEnable(XPMPPlanesAvailable_f inPlaneCallBack, void* inRefCon)
{
    KitState& k = Kit();
    if (k.hasAI)
        return "";
    // When another plugin holds the planes, the host keeps the callback to tell the caller once
    // they are free.
    if (!XPLMAcquirePlanes(nullptr, inPlaneCallBack, inRefCon))
        return Fail("Could not acquire AI/multiplayer planes: another plugin controls them.");
    // Needs the planes to be acquired first; the host ignores the count from a plugin without
    // control.
    XPLMSetActiveAircraftCount(kTcasSlots);
    XPLMSetDatai(k.tcasOverride, 1);
    k.hasAI = true;
    Log(logINFO, "Has control of AI aircraft");
    return "";
}

void XPMPMultiplayerDisable()
{
    KitState& k = Kit();
    if (!k.hasAI)
        return;
    // The targets are cleared before the planes are given back to the host.
    ClearTcas();
    XPLMReleasePlanes();
    k.hasAI = false;
    Log(logINFO, "Released AI aircraft");
}

bool XPMPHasControlOfAIAircraft() { return Kit().hasAI; }

// Undoes Init in an order that matters: control and callbacks go first so nothing runs on
// half-removed state, then the instances, then the objects they were made from.
void XPMPMultiplayerCleanup()
{
    KitState& k = Kit();
    if (!k.initialised)
        return;
    XPMPMultiplayerDisable();
    XPLMUnregisterFlightLoopCallback(KitFlightLoop, nullptr);
    // The host finds the callback by the same phase, flag and refcon as at registration.
    XPLMUnregisterDrawCallback(KitDrawLabels, xplm_Phase_Window, 0, nullptr);
    XPLMStandinSetReport("kit_aircraft", nullptr, nullptr);
    // Instances must be gone before UnloadModels releases their objects.
    for (Aircraft* a : k.aircraft)
        a->DestroyInstance();
    for (XPLMDataRef ref : k.animRefs)
        XPLMUnregisterDataAccessor(ref);
    k.animRefs.clear();
    UnloadModels();
    // Logged before the reset below, which also empties the log prefix and restores the default
    // level.
    Log(logINFO, "Cleaned up");
    // Back to the state before XPMPMultiplayerInit; aircraft still held by the plugin stay known.
    std::vector<Aircraft*> aircraft = std::move(k.aircraft);
    // Kept so that ids already held by surviving aircraft aren't handed out again after a new
    // start.
    XPMPPlaneID nextModeS = k.nextModeS;
    // Kept so that a restarted counter can't reach a number still stored in a surviving aircraft,
    // which would then miss an update.
    const unsigned walk = k.walk;
    k = KitState{};
    k.aircraft = std::move(aircraft);
    k.nextModeS = nextModeS;
    k.walk = walk;
}

void XPMPEnableAircraftLabels(bool inEnable) { Kit().labels = inEnable; }
bool XPMPDrawingAircraftLabels() { return Kit().labels; }
// Counts hidden and invalid aircraft too.
int XPMPCountPlanes() { return static_cast<int>(Kit().aircraft.size()); }
