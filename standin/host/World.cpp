// Utilities, flight loops, other plugins, AI aircraft, terrain, objects, instances and coordinates.
#include "HostState.h"
#include "standin/Json.h"

#include "XPLMInstance.h"
#include "XPLMPlugin.h"
#include "XPLMUtilities.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace standin
{

namespace
{

// Implements the part of the XPLM plugin interface that concerns time, flight loops, other
// plugins, AI aircraft, terrain, objects, instances and coordinates, backed by data in memory
// instead of a running simulator. Apart from two function-local statics, the exported calls read
// and change the one HostState that State() returns, and many also record a JSON event through
// AddEvent. Handles given to plugins are raw pointers to entries that HostState owns, so calls
// that take one back first check it with AsObject, AsInstance or AsProbe. Nothing here locks,
// which is why each exported function starts with STANDIN_SIM_THREAD_ONLY. Asynchronous object
// loads are queued and finish only when RunPendingLoads is called.
constexpr double kEarthRadius = 6378137.0;
constexpr double kDegToRad = M_PI / 180.0;

// Local coordinates are metres east (x), up (y) and south (z) of the aircraft's position when the host started.
double RefLat()
{
    static double lat = 48.3538;
    return lat;
}
double RefLon()
{
    static double lon = 11.7861;
    return lon;
}

// Writes exactly 256 bytes whenever out is not null, because strncpy pads short text with zeros,
// so the caller's buffer must be at least that large. Longer text is cut to 255 characters, and
// strncpy adds no terminator in that case, hence the explicit one.
void CopyInfo(char* out, const std::string& text)
{
    if (!out)
        return;
    std::strncpy(out, text.c_str(), 255);
    out[255] = '\0';
}

// Compares the handle with the address of every entry before anything is read through it, so an
// invented pointer yields null instead of a bad access. An unloaded object is still found but is
// refused by its live flag. The cost grows with the number of objects loaded so far.
ObjectEntry* AsObject(XPLMObjectRef ref)
{
    if (!ref)
        return nullptr;
    for (auto& o : State().objects)
        if (o.get() == ref)
            return o->live ? o.get() : nullptr;
    return nullptr;
}

// The set lookup must come before the cast: a destroyed instance may already be freed, and only
// membership in liveInstances shows that the pointer can still be used.
InstanceEntry* AsInstance(XPLMInstanceRef ref)
{
    return State().liveInstances.Contains(ref) ? static_cast<InstanceEntry*>(ref) : nullptr;
}

Probe* AsProbe(XPLMProbeRef ref) { return State().liveProbes.Contains(ref) ? static_cast<Probe*>(ref) : nullptr; }

// Reads an object file and the dataref names its animation and attribute lines use.
ObjectEntry* LoadObjectFile(const char* inPath)
{
    HostState& st = State();
    if (!inPath || !*inPath)
        return nullptr;
    // A relative path is joined to systemPath with nothing in between, so systemPath has to end
    // with a slash.
    std::string path = inPath[0] == '/' ? std::string(inPath) : st.config.systemPath + inPath;
    std::ifstream in(path);
    if (!in)
    {
        JsonWriter w;
        w.BeginObject().Key("type").String("object_load_failed").Key("path").String(path).EndObject();
        AddEvent(w.Text());
        return nullptr;
    }
    auto o = std::make_unique<ObjectEntry>();
    o->path = std::make_shared<const std::string>(path);
    // The owner is whichever plugin is current at this moment, so a delayed load has to make the
    // asking plugin current before it comes here.
    o->owner = st.currentPlugin;
    std::set<std::string> seen;
    // The vector keeps the names in order of first appearance while the set only filters repeats.
    // The order matters because XPLMDrawObjects records values by the same positions.
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string first, word;
        words >> first;
        if (first.rfind("ANIM_", 0) != 0 && first.rfind("ATTR_", 0) != 0)
            continue;
        // Any word with a slash counts as a dataref name; numbers and keywords have none. For
        // example, "ANIM_rotate 1 0 0 0 90 0 1 a/b/c" adds just "a/b/c", and a second line naming
        // it adds nothing.
        while (words >> word)
            if (word.find('/') != std::string::npos && seen.insert(word).second)
                names.push_back(word);
    }
    o->animDataRefs = std::make_shared<const std::vector<std::string>>(std::move(names));
    st.objects.push_back(std::move(o));
    return st.objects.back().get();
}

// One asynchronous request. The path is a copy, since the caller's string need not outlive the
// call, and the owner is kept because another plugin may be current by the time the load runs.
struct PendingLoad
{
    std::string path;
    XPLMObjectLoaded_f callback;
    void* refcon;
    int owner;
};
std::vector<PendingLoad>& PendingLoads()
{
    static std::vector<PendingLoad> s;
    return s;
}

void PluginEvent(const char* type, int plugin)
{
    JsonWriter w;
    w.BeginObject().Key("type").String(type).Key("plugin").Int(plugin).EndObject();
    AddEvent(w.Text());
}

}  // namespace

// Flat projection around the reference point: degrees become radians, then metres along the
// earth's radius, with longitude shrunk by the cosine of the reference latitude. One degree north
// gives z of about -111,319, and one degree east gives x of about 73,975. Altitude passes straight
// through as y, so the earth's curvature plays no part and accuracy falls with distance.
void WorldToLocal(double lat, double lon, double alt, double& x, double& y, double& z)
{
    x = (lon - RefLon()) * kDegToRad * kEarthRadius * std::cos(RefLat() * kDegToRad);
    y = alt;
    z = -(lat - RefLat()) * kDegToRad * kEarthRadius;
}

// Exact inverse of WorldToLocal up to rounding. This holds because both use the cosine of the
// reference latitude, not of the point itself, so a change to one formula must be made in the
// other too.
void LocalToWorld(double x, double y, double z, double& lat, double& lon, double& alt)
{
    lat = RefLat() - z / (kDegToRad * kEarthRadius);
    lon = RefLon() + x / (kDegToRad * kEarthRadius * std::cos(RefLat() * kDegToRad));
    alt = y;
}

// Object loads asked for asynchronously complete at the start of the next frame.
void RunPendingLoads()
{
    std::vector<PendingLoad> loads;
    // Takes the whole queue before running any callback. A callback may call XPLMLoadObjectAsync,
    // which would otherwise grow the vector being walked; its request now lands in the emptied
    // queue and waits for the next call.
    loads.swap(PendingLoads());
    for (auto& l : loads)
    {
        // Makes the asking plugin current for both the load and the callback, so the object's
        // owner and whatever the callback registers are credited to it.
        AsPlugin as(l.owner);
        ObjectEntry* o = LoadObjectFile(l.path.c_str());
        // The callback also runs after a failed load, with a null object, so the plugin always
        // hears that its request has ended.
        if (l.callback)
            l.callback(o, l.refcon);
    }
}

}  // namespace standin

using namespace standin;

// --- utilities ---

XPLM_API void XPLMGetVersions(int* outXPlaneVersion, int* outXPLMVersion, XPLMHostApplicationID* outHostID)
{
    STANDIN_SIM_THREAD_ONLY();
    if (outXPlaneVersion)
        *outXPlaneVersion = State().config.xplaneVersion;
    if (outXPLMVersion)
        *outXPLMVersion = State().config.xplmVersion;
    if (outHostID)
        *outHostID = xplm_Host_XPlane;
}

// Fills 512 bytes, zero padding included, so the caller's buffer must hold that many. A longer
// path is cut to 511 characters.
XPLM_API void XPLMGetSystemPath(char* outSystemPath)
{
    STANDIN_SIM_THREAD_ONLY();
    if (!outSystemPath)
        return;
    std::strncpy(outSystemPath, State().config.systemPath.c_str(), 511);
    outSystemPath[511] = '\0';
}

XPLM_API const char* XPLMGetDirectorySeparator(void)
{
    STANDIN_SIM_THREAD_ONLY();
    return "/";
}

// Resolves a function by name so that a plugin can test for a feature before using it. Names that
// do not begin with "XPLM" are refused, and in Older mode the three instancing functions are
// reported as absent even though the library contains them.
XPLM_API void* XPLMFindSymbol(const char* inString)
{
    STANDIN_SIM_THREAD_ONLY();
    if (!inString || std::strncmp(inString, "XPLM", 4) != 0)
        return nullptr;
    bool instancing = std::strcmp(inString, "XPLMCreateInstance") == 0 ||
                      std::strcmp(inString, "XPLMDestroyInstance") == 0 ||
                      std::strcmp(inString, "XPLMInstanceSetPosition") == 0;
    if (instancing && State().config.mode == SdkMode::Older)
        return nullptr;
    // Only the host's own functions: look in the library that holds this one.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&XPLMFindSymbol), &info) || !info.dli_fname)
        return nullptr;
    // RTLD_NOLOAD only returns a handle to a library that is already loaded and never loads a
    // second copy. It still adds a reference, which the dlclose below gives back; the symbol stays
    // valid because this very function runs from that library.
    void* self = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (!self)
        return nullptr;
    void* symbol = dlsym(self, inString);
    dlclose(self);
    return symbol;
}

// --- flight loops ---

XPLM_API float XPLMGetElapsedTime(void)
{
    STANDIN_SIM_THREAD_ONLY();
    return static_cast<float>(State().now);
}
XPLM_API int XPLMGetCycleNumber(void)
{
    STANDIN_SIM_THREAD_ONLY();
    return State().frame;
}

// The sign of the interval picks the schedule. A positive value is in seconds: 0.5 at time 100
// makes nextDue 100.5. A negative value is a number of frames, rounded to the nearest: -1 gives
// framesLeft 1 and -2.4 gives 2. Registering the same callback and refcon twice creates two
// separate entries.
XPLM_API void XPLMRegisterFlightLoopCallback(XPLMFlightLoop_f inFlightLoop, float inInterval, void* inRefcon)
{
    STANDIN_SIM_THREAD_ONLY();
    if (!inFlightLoop)
        return;
    HostState& st = State();
    auto f = std::make_unique<FlightLoopEntry>();
    f->callback = inFlightLoop;
    f->refcon = inRefcon;
    f->owner = st.currentPlugin;
    f->interval = inInterval;
    f->framesLeft = inInterval < 0 ? static_cast<int>(std::lround(-inInterval)) : 0;
    f->nextDue = st.now + inInterval;
    f->lastCall = st.now;
    st.flightLoops.push_back(std::move(f));
    JsonWriter w;
    w.BeginObject()
        .Key("type")
        .String("flight_loop_registered")
        .Key("plugin")
        .Int(st.currentPlugin)
        .Key("interval")
        .Number(inInterval)
        .EndObject();
    AddEvent(w.Text());
}

// Callback and refcon together identify the loop, and only the first live match is stopped. The
// entry is marked dead rather than removed, so a callback can unregister itself without shifting
// the list under code that is walking it.
XPLM_API void XPLMUnregisterFlightLoopCallback(XPLMFlightLoop_f inFlightLoop, void* inRefcon)
{
    STANDIN_SIM_THREAD_ONLY();
    for (auto& f : State().flightLoops)
    {
        if (f->live && f->callback == inFlightLoop && f->refcon == inRefcon)
        {
            f->live = false;
            PluginEvent("flight_loop_unregistered", f->owner);
            return;
        }
    }
}

XPLM_API void XPLMSetFlightLoopCallbackInterval(XPLMFlightLoop_f inFlightLoop, float inInterval, int inRelativeToNow,
                                                void* inRefcon)
{
    STANDIN_SIM_THREAD_ONLY();
    for (auto& f : State().flightLoops)
    {
        if (f->live && f->callback == inFlightLoop && f->refcon == inRefcon)
        {
            f->interval = inInterval;
            f->framesLeft = inInterval < 0 ? static_cast<int>(std::lround(-inInterval)) : 0;
            // The new delay counts either from now or from the loop's last call. With now at 10,
            // the last call at 8 and an interval of 3, nextDue becomes 13 or 11. For a loop that
            // has not run yet, registration set lastCall to its own time.
            f->nextDue = (inRelativeToNow ? State().now : f->lastCall) + inInterval;
            return;
        }
    }
}

// --- other plugins ---

XPLM_API XPLMPluginID XPLMGetMyID(void)
{
    STANDIN_SIM_THREAD_ONLY();
    return State().currentPlugin;
}
XPLM_API int XPLMCountPlugins(void)
{
    STANDIN_SIM_THREAD_ONLY();
    return static_cast<int>(State().plugins.size());
}
// The index is looked up directly as a plugin id and returned unchanged, so this relies on ids and
// indices being the same numbers.
XPLM_API XPLMPluginID XPLMGetNthPlugin(int inIndex)
{
    STANDIN_SIM_THREAD_ONLY();
    return FindPluginById(inIndex) ? inIndex : XPLM_NO_PLUGIN_ID;
}

// The match is on the exact text of the path; nothing is normalised, so a relative or differently
// written path is not found.
XPLM_API XPLMPluginID XPLMFindPluginByPath(const char* inPath)
{
    STANDIN_SIM_THREAD_ONLY();
    if (!inPath)
        return XPLM_NO_PLUGIN_ID;
    for (auto& p : State().plugins)
        if (p->path == inPath)
            return p->id;
    return XPLM_NO_PLUGIN_ID;
}

XPLM_API XPLMPluginID XPLMFindPluginBySignature(const char* inSignature)
{
    STANDIN_SIM_THREAD_ONLY();
    if (!inSignature)
        return XPLM_NO_PLUGIN_ID;
    return FindPlugin(inSignature);
}

XPLM_API void XPLMGetPluginInfo(XPLMPluginID inPlugin, char* outName, char* outFilePath, char* outSignature,
                                char* outDescription)
{
    STANDIN_SIM_THREAD_ONLY();
    Plugin* p = FindPluginById(inPlugin);
    if (!p)
        return;  // buffers left as the caller set them
    CopyInfo(outName, p->name);
    CopyInfo(outFilePath, p->path);
    CopyInfo(outSignature, p->signature);
    CopyInfo(outDescription, p->description);
}

XPLM_API int XPLMIsPluginEnabled(XPLMPluginID inPluginID)
{
    STANDIN_SIM_THREAD_ONLY();
    Plugin* p = FindPluginById(inPluginID);
    return p && p->enabled ? 1 : 0;
}

// XPLM_NO_PLUGIN_ID means a broadcast, which leaves out the simulator and the sender; a direct
// message goes to the given id even if that is the sender. Each existing target gets a
// plugin_message event, but only enabled plugins that are not fake have their receive function
// called, so the event log also shows messages nobody handled.
XPLM_API void XPLMSendMessageToPlugin(XPLMPluginID inPlugin, int inMessage, void* inParam)
{
    STANDIN_SIM_THREAD_ONLY();
    HostState& st = State();
    int from = st.currentPlugin;
    // Ids are collected first and looked up again one by one, because a receiver runs arbitrary
    // plugin code between deliveries and the loop should not depend on the plugin list staying
    // unchanged.
    std::vector<int> targets;
    if (inPlugin == XPLM_NO_PLUGIN_ID)
    {
        for (auto& p : st.plugins)
            if (p->id != kSimulatorId && p->id != from)
                targets.push_back(p->id);
    }
    else
    {
        targets.push_back(inPlugin);
    }
    for (int id : targets)
    {
        Plugin* p = FindPluginById(id);
        if (!p)
            continue;
        JsonWriter w;
        w.BeginObject().Key("type").String("plugin_message").Key("from").Int(from).Key("to").Int(id);
        w.Key("to_signature").String(p->signature).Key("message").Int(inMessage);
        // Messages that carry a text: the dataref announcement (0x01000000) takes a dataref name.
        if (inMessage == 0x01000000 && inParam)
            w.Key("param").String(static_cast<const char*>(inParam));
        w.EndObject();
        AddEvent(w.Text());
        if (!p->fake && p->enabled)
        {
            // The receiver is current while it handles the message, so calls it makes back into
            // the host count as its own. The sender was saved in from beforehand.
            AsPlugin as(id);
            p->receive(from, inMessage, inParam);
        }
    }
}

// --- AI aircraft ---

XPLM_API int XPLMAcquirePlanes(char**, XPLMPlanesAvailable_f, void*)
{
    STANDIN_SIM_THREAD_ONLY();
    HostState& st = State();
    bool ok = !st.aiHeldByOther && (st.aiController == -1 || st.aiController == st.currentPlugin);
    if (ok)
        st.aiController = st.currentPlugin;
    JsonWriter w;
    w.BeginObject()
        .Key("type")
        .String("ai_acquire")
        .Key("plugin")
        .Int(st.currentPlugin)
        .Key("result")
        .Int(ok ? 1 : 0)
        .EndObject();
    AddEvent(w.Text());
    return ok ? 1 : 0;
}

// Only the holder can release; a call from any other plugin changes nothing and leaves no event.
// The active count is cleared too, so the next holder does not inherit it.
XPLM_API void XPLMReleasePlanes(void)
{
    STANDIN_SIM_THREAD_ONLY();
    HostState& st = State();
    if (st.aiController != st.currentPlugin)
        return;
    st.aiController = -1;
    st.aiActiveCount = 0;
    PluginEvent("ai_release", st.currentPlugin);
}

XPLM_API void XPLMSetActiveAircraftCount(int inCount)
{
    STANDIN_SIM_THREAD_ONLY();
    HostState& st = State();
    if (st.aiController == st.currentPlugin)
        st.aiActiveCount = inCount;
}

// With no controller the active count is reported as 1 whatever is stored; otherwise it is the
// number the controller last set. The controller output is -1 when there is none.
XPLM_API void XPLMCountAircraft(int* outTotalAircraft, int* outActiveAircraft, XPLMPluginID* outController)
{
    STANDIN_SIM_THREAD_ONLY();
    HostState& st = State();
    if (outTotalAircraft)
        *outTotalAircraft = 20;
    if (outActiveAircraft)
        *outActiveAircraft = st.aiController == -1 ? 1 : st.aiActiveCount;
    if (outController)
        *outController = st.aiController;
}

XPLM_API void XPLMDisableAIForPlane(int) { STANDIN_SIM_THREAD_ONLY(); }

// --- terrain ---

XPLM_API XPLMProbeRef XPLMCreateProbe(XPLMProbeType inProbeType)
{
    STANDIN_SIM_THREAD_ONLY();
    if (inProbeType != xplm_ProbeY)
    {
        HostError("XPLMCreateProbe of unknown type " + std::to_string(inProbeType));
        return nullptr;
    }
    State().probes.push_back(std::make_unique<Probe>());
    // The entry is heap allocated behind a unique_ptr, so this address stays good as a handle even
    // when the vector grows.
    State().liveProbes.Insert(State().probes.back().get());
    return State().probes.back().get();
}

// The handle leaves liveProbes before any memory is freed, so AsProbe rejects it from here on.
// Dead probes are erased in batches: with 10 still live, the sweep waits until the list holds more
// than 84 entries, which keeps the average cost of a destroy low.
XPLM_API void XPLMDestroyProbe(XPLMProbeRef inProbe)
{
    STANDIN_SIM_THREAD_ONLY();
    Probe* p = AsProbe(inProbe);
    if (!p)
    {
        HostError("XPLMDestroyProbe on an unknown probe");
        return;
    }
    p->live = false;
    State().liveProbes.Erase(p);
    auto& all = State().probes;
    if (all.size() > 2 * State().liveProbes.Size() + 64)
        std::erase_if(all, [](const auto& x) { return !x->live; });
}

// The terrain is one flat level for every x and z, so the given height is ignored and the normal
// points straight up. The caller must set structSize before the call. With no terrain configured
// the result is a miss and outInfo is left untouched.
XPLM_API XPLMProbeResult XPLMProbeTerrainXYZ(XPLMProbeRef inProbe, float inX, float inY, float inZ,
                                             XPLMProbeInfo_t* outInfo)
{
    STANDIN_SIM_THREAD_ONLY();
    (void)inY;
    if (!AsProbe(inProbe))
    {
        HostError("XPLMProbeTerrainXYZ on an unknown probe");
        return xplm_ProbeError;
    }
    if (!outInfo || outInfo->structSize != static_cast<int>(sizeof(XPLMProbeInfo_t)))
    {
        HostError("XPLMProbeTerrainXYZ with a probe record whose size is not 44");
        return xplm_ProbeError;
    }
    const auto& terrain = State().terrain;
    if (!terrain)
        return xplm_ProbeMissed;
    outInfo->locationX = inX;
    outInfo->locationY = static_cast<float>(*terrain);
    outInfo->locationZ = inZ;
    outInfo->normalX = 0;
    outInfo->normalY = 1;
    outInfo->normalZ = 0;
    outInfo->velocityX = outInfo->velocityY = outInfo->velocityZ = 0;
    outInfo->is_wet = 0;
    return xplm_ProbeHitTerrain;
}

// --- objects ---

XPLM_API XPLMObjectRef XPLMLoadObject(const char* inPath)
{
    STANDIN_SIM_THREAD_ONLY();
    return LoadObjectFile(inPath);
}

XPLM_API void XPLMLoadObjectAsync(const char* inPath, XPLMObjectLoaded_f inCallback, void* inRefcon)
{
    STANDIN_SIM_THREAD_ONLY();
    PendingLoads().push_back({inPath ? inPath : "", inCallback, inRefcon, State().currentPlugin});
}

// Only clears the live flag. The entry stays in the list, so instances made from this object still
// hold a valid pointer, while AsObject refuses the handle from now on, also for a second unload.
XPLM_API void XPLMUnloadObject(XPLMObjectRef inObject)
{
    STANDIN_SIM_THREAD_ONLY();
    ObjectEntry* o = AsObject(inObject);
    if (!o)
    {
        HostError("XPLMUnloadObject on an unknown object");
        return;
    }
    o->live = false;
}

XPLM_API void XPLMDrawObjects(XPLMObjectRef inObject, int inCount, XPLMDrawInfo_t* inLocations, int lighting,
                              int earth_relative)
{
    STANDIN_SIM_THREAD_ONLY();
    HostState& st = State();
    ObjectEntry* o = AsObject(inObject);
    if (!o || !inLocations || inCount <= 0)
    {
        HostError("XPLMDrawObjects with an unknown object or no location");
        return;
    }
    if (!st.drawTarget)
    {
        HostError("XPLMDrawObjects outside a draw callback");
        return;
    }
    // The object's animations read their datarefs now, as the simulator would while drawing it.
    std::vector<float> values;
    // One value is pushed for every name, with 0 for a dataref that is missing or neither float
    // nor int, so that values and names stay aligned by index. Float is preferred when a dataref
    // offers both types. Reading happens once per call, so all locations of this draw share the
    // same values.
    for (const auto& name : *o->animDataRefs)
    {
        XPLMDataRef ref = XPLMFindDataRef(name.c_str());
        DataRefEntry* e = AsEntry(ref);
        float v = 0;
        if (e && (e->types & xplmType_Float))
            v = XPLMGetDataf(ref);
        else if (e && (e->types & xplmType_Int))
            v = static_cast<float>(XPLMGetDatai(ref));
        values.push_back(v);
    }
    for (int i = 0; i < inCount; ++i)
    {
        DrawnObject& d = AddDrawnObject();
        d.instance = false;
        d.lighting = lighting;
        d.earthRelative = earth_relative;
        d.path = o->path;
        d.at = inLocations[i];
        // The name list is shared with the object instead of copied, which keeps the records of
        // many drawn objects small.
        d.names = o->animDataRefs;
        KeepDrawnValues(d, values.data(), values.size());
    }
}

// --- instancing (SDK 4 host only) ---

XPLM_API XPLMInstanceRef XPLMCreateInstance(XPLMObjectRef obj, const char** datarefs)
{
    STANDIN_SIM_THREAD_ONLY();
    HostState& st = State();
    if (st.config.mode == SdkMode::Older)
    {
        HostError("XPLMCreateInstance called on an older-SDK host, which has no instancing");
        return nullptr;
    }
    ObjectEntry* o = AsObject(obj);
    if (!o)
    {
        HostError("XPLMCreateInstance with an unknown object");
        return nullptr;
    }
    auto inst = std::make_unique<InstanceEntry>();
    inst->object = o;
    std::vector<std::string> names;
    for (const char** d = datarefs; d && *d; ++d)
        names.emplace_back(*d);
    // Instances made with the same names share one list (the kit gives every aircraft the same).
    static NameList last;
    // Only the most recent list is remembered, so sharing works for runs of equal lists.
    // Alternating between two different lists builds a new one each time; older instances keep
    // theirs alive through their own pointers.
    if (!last || *last != names)
        last = std::make_shared<const std::vector<std::string>>(std::move(names));
    inst->datarefs = last;
    inst->SetValueCount(inst->datarefs->size());
    st.instances.push_back(std::move(inst));
    st.liveInstances.Insert(st.instances.back().get());
    return st.instances.back().get();
}

XPLM_API void XPLMDestroyInstance(XPLMInstanceRef instance)
{
    STANDIN_SIM_THREAD_ONLY();
    InstanceEntry* i = AsInstance(instance);
    if (!i)
    {
        HostError("XPLMDestroyInstance on an unknown instance");
        return;
    }
    i->live = false;
    State().liveInstances.Erase(i);
    // Free dead instances now and then so that long runs with churn stay small.
    auto& all = State().instances;
    // The same batching as for probes. The live flag and the set must both be updated before this
    // point, since the limit uses the new live count and the sweep removes whatever is not live.
    if (all.size() > 2 * State().liveInstances.Size() + 64)
        std::erase_if(all, [](const auto& x) { return !x->live; });
}

// Stores the position and values for later drawing; nothing is drawn here. Data must hold at least
// as many floats as names were given at creation, in that order, because its length cannot be
// checked. A null data moves the instance and keeps its earlier values.
XPLM_API void XPLMInstanceSetPosition(XPLMInstanceRef instance, const XPLMDrawInfo_t* new_position, const float* data)
{
    STANDIN_SIM_THREAD_ONLY();
    InstanceEntry* i = AsInstance(instance);
    if (!i || !new_position)
    {
        HostError("XPLMInstanceSetPosition on an unknown instance or without a position");
        return;
    }
    i->position = *new_position;
    i->positioned = true;
    if (data)
        std::copy_n(data, i->valueCount, i->Values());
}

// --- coordinates ---

XPLM_API void XPLMWorldToLocal(double inLatitude, double inLongitude, double inAltitude, double* outX, double* outY,
                               double* outZ)
{
    STANDIN_SIM_THREAD_ONLY();
    double x, y, z;
    WorldToLocal(inLatitude, inLongitude, inAltitude, x, y, z);
    if (outX)
        *outX = x;
    if (outY)
        *outY = y;
    if (outZ)
        *outZ = z;
}

// Computes into locals first, so each output pointer may be null independently and the caller may
// pass the same variables as input and output.
XPLM_API void XPLMLocalToWorld(double inX, double inY, double inZ, double* outLatitude, double* outLongitude,
                               double* outAltitude)
{
    STANDIN_SIM_THREAD_ONLY();
    double lat, lon, alt;
    LocalToWorld(inX, inY, inZ, lat, lon, alt);
    if (outLatitude)
        *outLatitude = lat;
    if (outLongitude)
        *outLongitude = lon;
    if (outAltitude)
        *outAltitude = alt;
}
