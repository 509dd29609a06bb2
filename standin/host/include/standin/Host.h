// The stand-in simulator host: the simulator's side of the host API that plugins call.
// A driver (the headless host program, a test, a benchmark) sets the host up, loads a plugin, runs frames, feeds
// input and reads what the plugin did. Everything here runs on the simulator's thread, like the plugin calls.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace standin
{

// Which host is simulated: SDK 4 has object instancing; the older SDK has none (XPLMFindSymbol finds no
// instancing function and the host's own instancing entries refuse to work).
enum class SdkMode
{
    Sdk4,
    Older
};

struct HostConfig
{
    SdkMode mode = SdkMode::Sdk4;
    int xplaneVersion = 12100;  // e.g. 10200, 11550, 12100
    int xplmVersion = 400;      // SDK version reported by XPLMGetVersions
    std::string systemPath;     // simulator folder; a trailing '/' is added when missing
    int screenWidth = 1920;
    int screenHeight = 1080;
    bool logToFile = true;  // append debug-log text to "Log.txt" in the simulator folder
};

// Resets the whole host (datarefs, menus, windows, callbacks, objects, plugins forgotten) and fills the
// simulator's dataref catalogue with a parked aircraft.
void Reset(const HostConfig& config);
const HostConfig& Config();
void SetVersions(int xplaneVersion, int xplmVersion);
void SetScreenSize(int width, int height);
// Terrain height in metres under every probe, or none: probes miss.
void SetTerrainElevation(std::optional<double> metres);
// Another plugin holds the AI aircraft: XPLMAcquirePlanes fails while set.
void SetAiHeldByOtherPlugin(bool held);

// --- datarefs from the simulator's side (these writes are not reported as plugin writes) ---
// Sets a dataref from text: a number, or for arrays "a,b,c" (from index 0) or an index given as name[i].
// Creates nothing: an unknown name is an error.
bool SimSet(const std::string& name, const std::string& value, std::string* error = nullptr);
bool SimSetNumber(const std::string& name, double value);
// Defines a simulator dataref that the catalogue lacks (type "int", "float", "double", "int[N]", "float[N]").
bool SimDefine(const std::string& name, const std::string& type, std::string* error = nullptr);
// Makes a dataref absent: lookups give null from now on, and handles already held read 0.
bool SimRemove(const std::string& name);
std::optional<double> SimGet(const std::string& name, int index = 0);
// Adds a dataref to the "watched" section of every snapshot (an absent one shows as null).
void Watch(const std::string& name);

// --- plugins ---
// dlopen the shared object and run XPluginStart; returns the plugin id, or -1 with the reason.
int LoadPlugin(const std::string& path, std::string* error = nullptr);
bool EnablePlugin(int id);
void DisablePlugin(int id);
// XPluginDisable when enabled, XPluginStop, then dlclose when unload is set.
void StopPlugin(int id, bool unload);
void SendMessageFromSimulator(int toPlugin, int fromPlugin, int message, void* param);
// A plugin that exists by name and signature only; it records the messages sent to it.
int AddFakePlugin(const std::string& signature, const std::string& name);
int FindPlugin(const std::string& signature);
// Makes the following host calls count as made by that plugin (as while its code runs); returns the previous id.
int SetCurrentPlugin(int id);

// --- frames ---
// One simulator frame at elapsed time `now` (seconds since start): flight loops, then the drawing phases
// (aircraft phase with the host's instances, the window phase with every visible window).
void RunFrame(double now);
double ElapsedTime();
int FrameCount();

// --- input ---
// Clicks a menu item by its titles below the Plugins menu, e.g. {"ZARN Pilot Client", "Toggle alert window"}.
bool ClickMenu(const std::vector<std::string>& path, std::string* error = nullptr);
// Mouse status 1 down, 2 drag, 3 up, 0 move (cursor query); returns true when a window took it.
bool Mouse(int x, int y, int status);
bool Wheel(int x, int y, int wheel, int clicks);
bool Key(char key, int flags, char virtualKey);

// --- observation ---
// Events since the last call, each one JSON object text (debug text, plugin dataref writes, window and menu
// changes, messages to fake plugins, input results, host errors).
std::vector<std::string> TakeEvents();
// The whole observable state as one JSON object text: menus, windows with their drawn strings and boxes,
// plugin datarefs, drawn aircraft objects, TCAS targets, AI control, plugins.
std::string SnapshotJson();
// Counts for the driver's own checks.
int CountDrawnObjects();
std::string DebugLogText();

}  // namespace standin
