// Shared state of the stand-in kit: the model library, the aircraft, AI control and the per-frame loop.
#pragma once

#include "XPLMDataAccess.h"
#include "XPMPAircraft.h"

#include <string>
#include <vector>

namespace XPMP2
{

// One key a model answers to: ICAO type, and optionally airline and livery.
struct ModelKey
{
    std::string icao, airline, livery;
};

struct CslModel
{
    std::string name;     // OBJ8_AIRCRAFT name
    std::string objPath;  // absolute path of the object file
    std::vector<ModelKey> keys;
    XPLMObjectRef obj = nullptr;
    bool loadFailed = false;
};

struct KitState
{
    bool initialised = false;
    std::string pluginName, resourceDir, defaultIcao, logPrefix;
    XPMPIntPrefsFuncTy prefs = nullptr;
    int logLevel = 2;  // 0 debug, 1 info, 2 warning, 3 error
    bool logModelMatching = false;
    std::vector<CslModel> models;
    std::vector<Aircraft*> aircraft;  // creation order
    bool listChanged = false;         // an aircraft came or went during the frame loop
    bool walking = false;             // the frame loop is walking the aircraft
    unsigned walk = 0;                // the number of the frame loop's last walk
    bool labels = true;
    bool hasAI = false;
    XPMPPlaneID nextModeS = 0x010000;
    std::string lastError;  // the text returned by the last call that failed
    std::vector<std::string> animNames;
    std::vector<const char*> animNamesZ;  // null-terminated, for XPLMCreateInstance
    std::vector<XPLMDataRef> animRefs;
    float animDrawValues[V_COUNT] = {};  // what the animation datarefs read while an object is drawn
    XPLMDataRef tcasCount = nullptr, tcasModeS = nullptr, tcasLat = nullptr, tcasLon = nullptr, tcasEle = nullptr,
                tcasOverride = nullptr, ownLat = nullptr, ownLon = nullptr;
};

KitState& Kit();

enum LogLevel
{
    logDEBUG = 0,
    logINFO = 1,
    logWARN = 2,
    logERR = 3
};
void Log(int level, const std::string& text);

// Model library.
const char* LoadPackagesBelow(const std::string& folder);
// Index of the best model for the type, airline and livery, or -1 with no model; quality 1 (exact) to 5 (any).
int MatchModel(const std::string& icao, const std::string& airline, const std::string& livery, int* quality);
XPLMObjectRef ModelObject(int idx);
void UnloadModels();

// A failure text kept until the next call.
const char* Fail(const std::string& text);

}  // namespace XPMP2
