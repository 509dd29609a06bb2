// Internal state of the stand-in host, shared by the files that implement the host API.
#pragma once

#include "HandleSet.h"
#include "standin/Host.h"

#include "XPLMDataAccess.h"
#include "XPLMDisplay.h"
#include "XPLMGraphics.h"
#include "XPLMMenus.h"
#include "XPLMPlanes.h"
#include "XPLMProcessing.h"
#include "XPLMScenery.h"

#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace standin
{

constexpr int kSimulatorId = 0;  // XPLM_PLUGIN_XPLANE

struct DataRefEntry
{
    std::string name;
    XPLMDataTypeID types = xplmType_Unknown;
    bool present = false;  // false after removal or unregistration: reads 0, writes nothing
    bool writable = true;
    int owner = kSimulatorId;
    bool simStorage = true;  // held by the host; false: served by a plugin's accessors
    bool quiet = false;      // plugin writes not reported as events (reported in snapshots instead)
    // Simulator-owned storage.
    double scalar = 0;
    std::vector<int> ints;
    std::vector<float> floats;
    // Plugin-owned accessors.
    XPLMGetDatai_f readInt = nullptr;
    XPLMSetDatai_f writeInt = nullptr;
    XPLMGetDataf_f readFloat = nullptr;
    XPLMSetDataf_f writeFloat = nullptr;
    XPLMGetDatad_f readDouble = nullptr;
    XPLMSetDatad_f writeDouble = nullptr;
    XPLMGetDatavi_f readIntArray = nullptr;
    XPLMSetDatavi_f writeIntArray = nullptr;
    XPLMGetDatavf_f readFloatArray = nullptr;
    XPLMSetDatavf_f writeFloatArray = nullptr;
    XPLMGetDatab_f readData = nullptr;
    XPLMSetDatab_f writeData = nullptr;
    void* readRefcon = nullptr;
    void* writeRefcon = nullptr;
    // Another dataref holding the same value in another unit (old and new radio frequencies): value x factor.
    std::string linkedName;
    double linkFactor = 1;
};

struct FlightLoopEntry
{
    XPLMFlightLoop_f callback = nullptr;
    void* refcon = nullptr;
    int owner = 0;
    bool live = true;
    float interval = 0;  // as last set: <0 frames, >0 seconds, 0 paused
    double nextDue = 0;  // for seconds
    int framesLeft = 0;  // for frames
    double lastCall = 0;
};

struct MenuItem
{
    std::string name;
    void* itemRef = nullptr;
    XPLMMenuCheck check = xplm_Menu_NoCheck;
    bool enabled = true;
    bool separator = false;
    struct Menu* submenu = nullptr;
};

struct Menu
{
    std::string name;
    Menu* parent = nullptr;
    int parentItem = -1;
    XPLMMenuHandler_f handler = nullptr;
    void* menuRef = nullptr;
    int owner = 0;
    bool live = true;
    std::vector<MenuItem> items;
};

struct DrawnString
{
    std::string text;
    int x = 0, y = 0;
    float rgb[3] = {1, 1, 1};
    int wrap = -1;  // -1 = none
    int font = 0;
};

struct DrawnBox
{
    int left, top, right, bottom;
};

struct Window
{
    int id = 0;
    int owner = 0;
    bool live = true;
    int recordSize = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    bool visible = false;
    XPLMDrawWindow_f draw = nullptr;
    XPLMHandleMouseClick_f click = nullptr;
    XPLMHandleKey_f key = nullptr;
    XPLMHandleCursor_f cursor = nullptr;
    XPLMHandleMouseWheel_f wheel = nullptr;
    XPLMHandleMouseClick_f rightClick = nullptr;
    void* refcon = nullptr;
    int decoration = -1, layer = -1;   // -1 = not in the record (72 bytes)
    std::vector<DrawnString> strings;  // of the last frame that drew it
    std::vector<DrawnBox> boxes;
};

struct DrawCallbackEntry
{
    XPLMDrawCallback_f callback = nullptr;
    XPLMDrawingPhase phase = 0;
    int before = 0;
    void* refcon = nullptr;
    int owner = 0;
    bool live = true;
    std::vector<DrawnString> strings;  // of the last frame
};

using NameList = std::shared_ptr<const std::vector<std::string>>;

struct ObjectEntry
{
    std::shared_ptr<const std::string> path;
    NameList animDataRefs;  // dataref names the object file animates with
    int owner = 0;
    bool live = true;
};

struct InstanceEntry
{
    ObjectEntry* object = nullptr;
    NameList datarefs;  // shared between instances made with the same list
    XPLMDrawInfo_t position{};
    bool positioned = false;
    bool live = true;
    // Its animation values, one per name: in the entry itself up to the count an aircraft has, so
    // that the thousands placed and drawn every frame are one object each, not two.
    static constexpr size_t kInlineValues = 48;
    size_t valueCount = 0;
    float inlineValues[kInlineValues] = {};
    std::vector<float> moreValues;

    void SetValueCount(size_t count)
    {
        valueCount = count;
        moreValues.assign(count > kInlineValues ? count : 0, 0.0f);
    }
    float* Values() { return valueCount > kInlineValues ? moreValues.data() : inlineValues; }
    const float* Values() const { return valueCount > kInlineValues ? moreValues.data() : inlineValues; }
};

struct DrawnObject
{
    bool instance = true;  // else drawn by XPLMDrawObjects, with these two flags
    int lighting = 0, earthRelative = 0;
    std::shared_ptr<const std::string> path;
    XPLMDrawInfo_t at{};
    NameList names;
    // Its animation values: valuesCount of them from valuesAt in the frame's drawnValues.
    size_t valuesAt = 0, valuesCount = 0;
};

struct Probe
{
    bool live = true;
};

struct Plugin
{
    int id = 0;
    bool fake = false;
    std::string path, name, signature, description;
    void* handle = nullptr;
    int (*start)(char*, char*, char*) = nullptr;
    void (*stop)() = nullptr;
    int (*enable)() = nullptr;
    void (*disable)() = nullptr;
    void (*receive)(int, int, void*) = nullptr;
    bool started = false;
    bool enabled = false;
};

struct HostState
{
    HostConfig config;
    double now = 0;
    double lastFlightLoopTime = 0;
    int frame = 0;
    std::optional<double> terrain;
    bool aiHeldByOther = false;
    int aiController = -1;
    int aiActiveCount = 0;

    std::unordered_map<std::string, DataRefEntry*> datarefsByName;
    std::deque<std::unique_ptr<DataRefEntry>> datarefs;  // never freed before Reset: handles stay valid

    std::vector<std::unique_ptr<FlightLoopEntry>> flightLoops;
    std::deque<std::unique_ptr<Menu>> menus;
    Menu* pluginsMenu = nullptr;
    std::vector<std::unique_ptr<Window>> windows;  // creation order; z-order list below
    std::vector<Window*> zOrder;                   // back to front
    Window* focus = nullptr;
    Window* mouseCapture = nullptr;
    int nextWindowId = 1;
    std::vector<std::unique_ptr<DrawCallbackEntry>> drawCallbacks;
    std::deque<std::unique_ptr<ObjectEntry>> objects;
    std::deque<std::unique_ptr<InstanceEntry>> instances;
    std::deque<std::unique_ptr<Probe>> probes;
    HandleSet liveInstances, liveProbes;
    size_t deadInstances = 0;
    std::vector<DrawnObject> drawnObjects;         // of the last frame
    std::vector<DrawnObject> drawnSpare;           // the frame before's, whose storage the next frame reuses
    std::vector<float> drawnValues;                // the drawn objects' animation values, one after another
    std::vector<std::unique_ptr<Plugin>> plugins;  // index 0 = the simulator itself

    int currentPlugin = kSimulatorId;  // the plugin whose code is running
    std::vector<DrawnString>* drawTarget = nullptr;
    std::vector<DrawnBox>* boxTarget = nullptr;

    std::vector<std::string> events;
    std::string debugLog;
    std::string logPath;
    std::unique_ptr<std::ofstream> logFile;
    std::string menuSnapshot;
    std::vector<std::string> watched;
    struct Report
    {
        const void* callback;
        void* refcon;
        int owner;
    };
    std::map<std::string, Report>
        reports;  // extra snapshot sections by name  // last menu JSON reported, to report changes only
};

HostState& State();

// Runs plugin code as that plugin (XPLMGetMyID answers its id meanwhile).
class AsPlugin
{
public:
    explicit AsPlugin(int id) : m_saved(State().currentPlugin) { State().currentPlugin = id; }
    ~AsPlugin() { State().currentPlugin = m_saved; }

private:
    int m_saved;
};

void AddEvent(const std::string& json);
// Host calls are for the simulator's thread only; a call from another thread is recorded and reported as a
// host error at the next frame (the call itself still runs, as in the simulator, unsafely).
void CheckSimThread(const char* function);
#define STANDIN_SIM_THREAD_ONLY() ::standin::CheckSimThread(__func__)
void ReportOffThreadCalls();
void HostError(const std::string& what);  // a plugin misused the host API: error event + log line
DataRefEntry* AsEntry(XPLMDataRef ref);   // null for null, absent or unknown handles
DataRefEntry* DefineSimDataRef(const std::string& name, XPLMDataTypeID type, size_t arraySize = 0);
void FillSimulatorCatalogue();
std::string MenusJson();
void ReportMenuChange();
void RunDrawPhases();
// A new entry of this frame's drawn objects; it may hold an older frame's values, each field is to be set.
DrawnObject& AddDrawnObject();
// Keeps a drawn object's animation values with this frame's others.
void KeepDrawnValues(DrawnObject& object, const float* values, size_t count);
Plugin* FindPluginById(int id);
void WorldToLocal(double lat, double lon, double alt, double& x, double& y, double& z);
void LocalToWorld(double x, double y, double z, double& lat, double& lon, double& alt);
std::string DataRefValueJson(DataRefEntry& e);
void RunPendingLoads();

}  // namespace standin
