// The host's life: reset, plugins and their entry points, frames, events and the snapshot.
#include "HostState.h"
#include "standin/Json.h"

#include "XPLMStandinReport.h"
#include "XPLMUtilities.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>
#include <cstring>
#include <fstream>

namespace standin
{

// Holds the one HostState shared by the XPLM functions and the controls that drive the host, and
// runs plugins against it. Reset builds a fresh state, LoadPlugin and EnablePlugin bring a plugin
// up, RunFrame advances time and calls its flight loops and drawing, and StopPlugin takes it down.
// Entry points and callbacks run inside an AsPlugin scope, so what they do is booked to the right
// plugin. What happens is queued as JSON events until TakeEvents drains them, while SnapshotJson
// describes the state at one moment.
HostState& State()
{
    // Never destroyed: a plugin left loaded may still call the host from its own static destructors at exit.
    static HostState& s = *new HostState;
    return s;
}

namespace
{
// Starts as the thread that initialises this library's statics; Reset hands the role to its own
// caller. Atomic because CheckSimThread reads it from whatever thread a plugin calls on.
std::atomic<std::thread::id> s_simThread{std::this_thread::get_id()};
std::mutex s_offThreadMutex;
std::set<std::string> s_offThreadCalls;  // guarded by s_offThreadMutex
}  // namespace

// Only notes a call from a wrong thread and returns normally. It leaves HostState alone, which no
// mutex guards, and keeps the name for ReportOffThreadCalls to report later from the simulator's
// side. The set folds repeated calls of one function into a single entry.
void CheckSimThread(const char* function)
{
    if (std::this_thread::get_id() == s_simThread.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> lock(s_offThreadMutex);
    s_offThreadCalls.insert(function);
}

// Swaps the names out under the lock and reports them after releasing it, because HostError writes
// events and the log file, and other threads should not wait on the mutex for that.
void ReportOffThreadCalls()
{
    std::set<std::string> calls;
    {
        std::lock_guard<std::mutex> lock(s_offThreadMutex);
        calls.swap(s_offThreadCalls);
    }
    for (const auto& f : calls)
        HostError(f + " called from a thread other than the simulator's");
}

void AddEvent(const std::string& json) { State().events.push_back(json); }

// Leaves two events: a host_error, then the debug event that XPLMDebugString adds. The first is
// built before the AsPlugin scope opens, so it carries the plugin that was running when the error
// arose; the log line itself belongs to the simulator.
void HostError(const std::string& what)
{
    JsonWriter w;
    w.BeginObject()
        .Key("type")
        .String("host_error")
        .Key("plugin")
        .Int(State().currentPlugin)
        .Key("text")
        .String(what)
        .EndObject();
    AddEvent(w.Text());
    std::string line = "[standin] " + what + "\n";
    AsPlugin as(kSimulatorId);
    XPLMDebugString(line.c_str());
}

// An id is an index into the plugin list. Entries stay in place after StopPlugin, even when
// unloaded, so ids hold until the next Reset. The pointer survives later loads too, since the list
// owns each plugin through its own allocation.
Plugin* FindPluginById(int id)
{
    auto& p = State().plugins;
    if (id < 0 || id >= static_cast<int>(p.size()))
        return nullptr;
    return p[static_cast<size_t>(id)].get();
}

// Closes libraries that are still loaded without calling XPluginDisable or XPluginStop; a caller
// who wants those runs StopPlugin first. The closing comes before the state is replaced, because
// the handles live in the old state and static destructors run by dlclose may still call the host.
void Reset(const HostConfig& config)
{
    HostState& st = State();
    for (auto& p : st.plugins)
        if (p && p->handle)
            dlclose(p->handle);
    st = HostState();
    s_simThread = std::this_thread::get_id();
    st.config = config;
    // The empty case comes first because back() needs at least one character. Afterwards the path
    // ends in a slash, so names can simply be appended: "/tmp/run" gives "/tmp/run/Log.txt".
    if (st.config.systemPath.empty())
        st.config.systemPath = "./";
    if (st.config.systemPath.back() != '/')
        st.config.systemPath += '/';
    // An empty logPath is what switches the file off; XPLMDebugString tests it on each call.
    st.logPath = st.config.logToFile ? st.config.systemPath + "Log.txt" : "";
    // Like the simulator, a new run starts a new log.
    if (!st.logPath.empty())
        st.logFile = std::make_unique<std::ofstream>(st.logPath, std::ios::trunc);
    // The simulator must be the first entry, so that its id matches its index. Being marked fake,
    // it is passed over by the functions that enable, disable, stop or message a plugin.
    auto sim = std::make_unique<Plugin>();
    sim->id = kSimulatorId;
    sim->fake = true;
    sim->name = "X-Plane";
    sim->signature = "xplane";
    st.plugins.push_back(std::move(sim));
    st.menus.push_back(std::make_unique<Menu>());
    st.pluginsMenu = st.menus.back().get();
    st.pluginsMenu->name = "Plugins";
    st.pluginsMenu->owner = kSimulatorId;
    FillSimulatorCatalogue();
    st.menuSnapshot = MenusJson();
}

const HostConfig& Config() { return State().config; }

void SetVersions(int xplaneVersion, int xplmVersion)
{
    State().config.xplaneVersion = xplaneVersion;
    State().config.xplmVersion = xplmVersion;
}

// The size is kept twice, in the config and in the two datarefs plugins read, so both must change
// together.
void SetScreenSize(int width, int height)
{
    State().config.screenWidth = width;
    State().config.screenHeight = height;
    SimSetNumber("sim/graphics/view/window_width", width);
    SimSetNumber("sim/graphics/view/window_height", height);
}

void SetTerrainElevation(std::optional<double> metres) { State().terrain = metres; }
void SetAiHeldByOtherPlugin(bool held) { State().aiHeldByOther = held; }

// Returns the new id, or -1 with the reason in error if that is not null. A library that cannot be
// opened or lacks an entry point leaves no trace. One whose XPluginStart does not return 1 keeps
// its entry and its id, but with started false, so EnablePlugin and StopPlugin ignore it.
int LoadPlugin(const std::string& path, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return -1;
    };
    // RTLD_NOW makes an unresolved function fail here, with a message from dlerror, instead of at
    // its first call. RTLD_LOCAL keeps the equally named entry points of several plugins apart.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return fail(std::string("cannot load plugin: ") + dlerror());
    auto plugin = std::make_unique<Plugin>();
    plugin->handle = handle;
    plugin->path = path;
    plugin->start = reinterpret_cast<int (*)(char*, char*, char*)>(dlsym(handle, "XPluginStart"));
    plugin->stop = reinterpret_cast<void (*)()>(dlsym(handle, "XPluginStop"));
    plugin->enable = reinterpret_cast<int (*)()>(dlsym(handle, "XPluginEnable"));
    plugin->disable = reinterpret_cast<void (*)()>(dlsym(handle, "XPluginDisable"));
    plugin->receive = reinterpret_cast<void (*)(int, int, void*)>(dlsym(handle, "XPluginReceiveMessage"));
    if (!plugin->start || !plugin->stop || !plugin->enable || !plugin->disable || !plugin->receive)
    {
        dlclose(handle);
        return fail("plugin " + path +
                    " lacks one of XPluginStart, XPluginStop, XPluginEnable, XPluginDisable, "
                    "XPluginReceiveMessage");
    }
    auto& st = State();
    // The entry is listed before XPluginStart runs, because the plugin already calls the host
    // under this id from there.
    plugin->id = static_cast<int>(st.plugins.size());
    Plugin* p = plugin.get();
    st.plugins.push_back(std::move(plugin));
    char name[256] = "", signature[256] = "", description[256] = "";
    int ok;
    {
        AsPlugin as(p->id);
        ok = p->start(name, signature, description);
    }
    // The buffers start zeroed, so a plugin that writes nothing gets empty names, and strnlen ends
    // the read at the buffer's size when no terminator is found.
    p->name = std::string(name, strnlen(name, sizeof name));
    p->signature = std::string(signature, strnlen(signature, sizeof signature));
    p->description = std::string(description, strnlen(description, sizeof description));
    p->started = ok == 1;
    JsonWriter w;
    w.BeginObject().Key("type").String("plugin_started").Key("plugin").Int(p->id).Key("result").Int(ok);
    w.Key("name").String(p->name).Key("signature").String(p->signature).Key("description").String(p->description);
    w.EndObject();
    AddEvent(w.Text());
    ReportMenuChange();
    if (!p->started)
        return fail("XPluginStart returned " + std::to_string(ok));
    return p->id;
}

// Enabling twice is harmless: the second call returns true without calling the plugin or adding an
// event. Only a result of 1 counts as enabled, and the flag is set after XPluginEnable returns;
// the event carries the raw result either way.
bool EnablePlugin(int id)
{
    Plugin* p = FindPluginById(id);
    if (!p || p->fake || !p->started)
        return false;
    if (p->enabled)
        return true;
    int ok;
    {
        AsPlugin as(id);
        ok = p->enable();
    }
    p->enabled = ok == 1;
    JsonWriter w;
    w.BeginObject().Key("type").String("plugin_enabled").Key("plugin").Int(id).Key("result").Int(ok).EndObject();
    AddEvent(w.Text());
    ReportMenuChange();
    return p->enabled;
}

void DisablePlugin(int id)
{
    Plugin* p = FindPluginById(id);
    if (!p || p->fake || !p->enabled)
        return;
    {
        AsPlugin as(id);
        p->disable();
    }
    p->enabled = false;
    JsonWriter w;
    w.BeginObject().Key("type").String("plugin_disabled").Key("plugin").Int(id).EndObject();
    AddEvent(w.Text());
    ReportMenuChange();
}

// Keeps the order disable, stop, unload; DisablePlugin does nothing if the plugin is not enabled.
// With unload false the library stays open until Reset closes it.
void StopPlugin(int id, bool unload)
{
    Plugin* p = FindPluginById(id);
    if (!p || p->fake || !p->started)
        return;
    DisablePlugin(id);
    {
        AsPlugin as(id);
        p->stop();
    }
    p->started = false;
    // Sections a plugin left registered would call into unloaded code.
    std::erase_if(State().reports, [id](const auto& r) { return r.second.owner == id; });
    JsonWriter w;
    w.BeginObject().Key("type").String("plugin_stopped").Key("plugin").Int(id).EndObject();
    AddEvent(w.Text());
    ReportMenuChange();
    if (unload && p->handle)
    {
        dlclose(p->handle);
        // Cleared so that Reset does not close the same handle a second time.
        p->handle = nullptr;
    }
}

// Needs a started plugin, not an enabled one, so messages also arrive between XPluginStart and
// XPluginEnable.
void SendMessageFromSimulator(int toPlugin, int fromPlugin, int message, void* param)
{
    Plugin* p = FindPluginById(toPlugin);
    if (!p)
        return;
    if (p->fake || !p->started)
        return;
    AsPlugin as(toPlugin);
    p->receive(fromPlugin, message, param);
}

// Adds an entry without a library that counts as started and enabled from the outset. The fake
// flag keeps the host from calling its entry points, which are not set.
int AddFakePlugin(const std::string& signature, const std::string& name)
{
    auto& st = State();
    auto plugin = std::make_unique<Plugin>();
    plugin->id = static_cast<int>(st.plugins.size());
    plugin->fake = true;
    plugin->signature = signature;
    plugin->name = name;
    plugin->started = plugin->enabled = true;
    plugin->path = st.config.systemPath + "Resources/plugins/" + name;
    st.plugins.push_back(std::move(plugin));
    return st.plugins.back()->id;
}

// Returns the first match in load order, stopped plugins included, or -1.
int FindPlugin(const std::string& signature)
{
    for (auto& p : State().plugins)
        if (p->signature == signature)
            return p->id;
    return -1;
}

// The name need not exist yet: the snapshot shows null until such a dataref is present. Duplicates
// are dropped, as each name becomes a key of one JSON object.
void Watch(const std::string& name)
{
    auto& w = State().watched;
    if (std::find(w.begin(), w.end(), name) == w.end())
        w.push_back(name);
}

// Returns the former id so that a caller can restore it, which lets such switches nest.
int SetCurrentPlugin(int id)
{
    int previous = State().currentPlugin;
    State().currentPlugin = id;
    return previous;
}

double ElapsedTime() { return State().now; }
int FrameCount() { return State().frame; }

// Time and frame number are set first, so that callbacks see the new frame. Drawing comes last and
// shows what the flight loops changed.
void RunFrame(double now)
{
    HostState& st = State();
    st.now = now;
    ++st.frame;
    ReportOffThreadCalls();
    SimSetNumber("sim/time/total_running_time_sec", now);
    RunPendingLoads();
    // Flight loops, in registration order; entries added meanwhile wait for the next frame.
    size_t count = st.flightLoops.size();
    // Goes by index because a callback may register loops and make the vector reallocate, which
    // would break iterators. Loops that end are only marked not live and are removed after the
    // pass, so indexes stay valid.
    for (size_t i = 0; i < count; ++i)
    {
        FlightLoopEntry* f = st.flightLoops[i].get();
        if (!f->live || f->interval == 0)
            continue;
        bool due;
        if (f->interval < 0)
        {
            // A negative interval counts frames: after a return of -2, framesLeft is 2, the next
            // frame lowers it to 1 and the one after to 0, which is due.
            due = --f->framesLeft <= 0;
        }
        else
        {
            // The small tolerance lets a frame that misses the due time only by rounding still
            // count.
            due = now + 1e-9 >= f->nextDue;
        }
        if (!due)
            continue;
        // The first value is the time since this loop's own last call, the second since the
        // previous frame's pass. With frames at 10.0 and 10.1 and a last call at 9.5, the callback
        // gets 0.6 and 0.1.
        float sinceLast = static_cast<float>(now - f->lastCall);
        float sinceLoop = static_cast<float>(now - st.lastFlightLoopTime);
        float next;
        {
            AsPlugin as(f->owner);
            next = f->callback(sinceLast, sinceLoop, st.frame, f->refcon);
        }
        f = st.flightLoops[i].get();
        // The callback may have ended its own loop; its return value then no longer matters.
        if (!f->live)
            continue;
        f->lastCall = now;
        // The return value replaces whatever interval was set before or during the call. Zero sets
        // neither counter nor due time, so the loop sleeps until its interval is changed.
        f->interval = next;
        if (next < 0)
            f->framesLeft = static_cast<int>(std::lround(-next));
        // Counted from this frame, not from the former due time: a loop due at 10.25 but called at
        // 10.3 that returns 0.25 is next due at 10.55.
        if (next > 0)
            f->nextDue = now + next;
    }
    std::erase_if(st.flightLoops, [](const auto& f) { return !f->live; });
    st.lastFlightLoopTime = now;
    RunDrawPhases();
}

// Reports off-thread calls first, so that they are part of the batch being handed over. The queue
// is empty afterwards.
std::vector<std::string> TakeEvents()
{
    ReportOffThreadCalls();
    std::vector<std::string> out;
    out.swap(State().events);
    return out;
}

std::string DebugLogText() { return State().debugLog; }

int CountDrawnObjects() { return static_cast<int>(State().drawnObjects.size()); }

namespace
{

void StringsJson(JsonWriter& w, const std::vector<DrawnString>& strings)
{
    w.BeginArray();
    for (const auto& s : strings)
    {
        w.BeginObject().Key("text").String(s.text).Key("x").Int(s.x).Key("y").Int(s.y);
        w.Key("rgb").BeginArray().Number(s.rgb[0]).Number(s.rgb[1]).Number(s.rgb[2]).EndArray();
        w.Key("font").Int(s.font);
        if (s.wrap >= 0)
            w.Key("wrap").Int(s.wrap);
        w.EndObject();
    }
    w.EndArray();
}

}  // namespace

// Not a pure read: it calls the plugins' report callbacks, and a malformed report adds events
// through HostError.
std::string SnapshotJson()
{
    HostState& st = State();
    JsonWriter w;
    w.BeginObject().Key("type").String("snapshot").Key("frame").Int(st.frame);
    w.Key("menus").Raw(MenusJson());

    w.Key("windows").BeginArray();
    for (auto& win : st.windows)
    {
        if (!win->live)
            continue;
        w.BeginObject().Key("id").Int(win->id).Key("plugin").Int(win->owner).Key("record_size").Int(win->recordSize);
        w.Key("left")
            .Int(win->left)
            .Key("top")
            .Int(win->top)
            .Key("right")
            .Int(win->right)
            .Key("bottom")
            .Int(win->bottom);
        w.Key("visible").Bool(win->visible);
        w.Key("decoration").Int(win->decoration).Key("layer").Int(win->layer);
        w.Key("has_cursor_handler").Bool(win->cursor != nullptr).Key("has_wheel_handler").Bool(win->wheel != nullptr);
        w.Key("strings");
        StringsJson(w, win->strings);
        w.Key("boxes").BeginArray();
        for (auto& b : win->boxes)
            w.BeginArray().Int(b.left).Int(b.top).Int(b.right).Int(b.bottom).EndArray();
        w.EndArray().EndObject();
    }
    w.EndArray();

    w.Key("draw_callbacks").BeginArray();
    for (auto& d : st.drawCallbacks)
    {
        if (!d->live)
            continue;
        w.BeginObject().Key("plugin").Int(d->owner).Key("phase").Int(d->phase).Key("before").Int(d->before);
        w.Key("strings");
        StringsJson(w, d->strings);
        w.EndObject();
    }
    w.EndArray();

    w.Key("datarefs").BeginObject();
    for (auto& e : st.datarefs)
    {
        // Datarefs with simStorage are left out here; one of them appears in the snapshot only if
        // it is watched.
        if (!e->present || e->simStorage)
            continue;
        w.Key(e->name).Raw(DataRefValueJson(*e));
    }
    w.EndObject();

    w.Key("watched").BeginObject();
    for (const auto& name : st.watched)
    {
        auto it = st.datarefsByName.find(name);
        if (it == st.datarefsByName.end() || !it->second->present)
            w.Key(name).Null();
        else
            w.Key(name).Raw(DataRefValueJson(*it->second));
    }
    w.EndObject();

    w.Key("aircraft").BeginArray();
    for (auto& o : st.drawnObjects)
    {
        double lat, lon, alt;
        LocalToWorld(o.at.x, o.at.y, o.at.z, lat, lon, alt);
        w.BeginObject().Key("source").String(o.instance ? "instance" : "draw_objects").Key("object").String(*o.path);
        if (!o.instance)
            w.Key("lighting").Int(o.lighting).Key("earth_relative").Int(o.earthRelative);
        w.Key("lat").Number(lat).Key("lon").Number(lon).Key("alt_ft").Number(alt / 0.3048);
        w.Key("pitch").Number(o.at.pitch).Key("heading").Number(o.at.heading).Key("roll").Number(o.at.roll);
        w.Key("values").BeginObject();
        // The values of all drawn objects lie in one flat array, and each object owns a run of it.
        // With valuesAt 6, valuesCount 3 and two names, entries 6 and 7 are written; the shorter
        // of the two counts decides.
        for (size_t k = 0; k < o.valuesCount && k < o.names->size(); ++k)
            w.Key((*o.names)[k]).Number(st.drawnValues[o.valuesAt + k]);
        w.EndObject().EndObject();
    }
    w.EndArray();

    w.Key("tcas").BeginObject();
    {
        auto count = SimGet("sim/cockpit2/tcas/indicators/tcas_num_acf").value_or(0);
        w.Key("override").Int(static_cast<long long>(SimGet("sim/operation/override/override_TCAS").value_or(0)));
        w.Key("count").Int(static_cast<long long>(count));
        w.Key("targets").BeginArray();
        // Index 0 is the user's own aircraft and is skipped, though count includes it: a count of
        // 3 lists targets 1 and 2. The arrays end at index 63.
        for (int i = 1; i < static_cast<int>(count) && i < 64; ++i)
        {
            w.BeginObject()
                .Key("modeS_id")
                .Int(static_cast<long long>(SimGet("sim/cockpit2/tcas/targets/modeS_id", i).value_or(0)));
            w.Key("lat").Number(SimGet("sim/cockpit2/tcas/targets/position/lat", i).value_or(0));
            w.Key("lon").Number(SimGet("sim/cockpit2/tcas/targets/position/lon", i).value_or(0));
            w.Key("ele_m").Number(SimGet("sim/cockpit2/tcas/targets/position/ele", i).value_or(0));
            w.EndObject();
        }
        w.EndArray();
    }
    w.EndObject();

    w.Key("ai")
        .BeginObject()
        .Key("controller")
        .Int(st.aiController)
        .Key("active")
        .Int(st.aiActiveCount)
        .Key("held_by_other")
        .Bool(st.aiHeldByOther)
        .EndObject();

    for (auto& [section, report] : st.reports)
    {
        const char* json;
        {
            AsPlugin as(report.owner);
            // Undoes the cast made in XPLMStandinSetReport. The returned text is not freed here,
            // so its memory remains the plugin's business.
            json = reinterpret_cast<XPLMStandinReport_f>(const_cast<void*>(report.callback))(report.refcon);
        }
        // Taken as given (checking a large report would double the snapshot's cost); only its shape is checked.
        if (json && (json[0] == '[' || json[0] == '{'))
        {
            w.Key(section).Raw(json);
        }
        else
        {
            // The key is written even so, which keeps the document well formed and shows that the
            // section is registered.
            w.Key(section).Null();
            HostError("the report of section '" + section + "' is not a JSON array or object");
        }
    }

    w.Key("plugins").BeginArray();
    for (auto& p : st.plugins)
    {
        w.BeginObject().Key("id").Int(p->id).Key("name").String(p->name).Key("signature").String(p->signature);
        w.Key("fake").Bool(p->fake).Key("enabled").Bool(p->enabled).EndObject();
    }
    w.EndArray();
    w.EndObject();
    return w.Text();
}

}  // namespace standin

using namespace standin;

// Sends the text three ways: to the log in memory, to the file if there is one, and to the event
// queue under the current plugin's id.
XPLM_API void XPLMDebugString(const char* inString)
{
    STANDIN_SIM_THREAD_ONLY();
    if (!inString)
        return;
    HostState& st = State();
    st.debugLog += inString;
    // Cuts to half the limit, so that the costly erase at the front is rare: at 1048600 bytes the
    // first 524312 go and 524288 remain. The file and the events keep the full text.
    if (st.debugLog.size() > (1u << 20))
        st.debugLog.erase(0, st.debugLog.size() - (1u << 19));
    if (!st.logPath.empty())
    {
        // Appends, since the truncation that starts a new log belongs to Reset alone.
        if (!st.logFile)
            st.logFile = std::make_unique<std::ofstream>(st.logPath, std::ios::app);
        *st.logFile << inString;
        // Flushed on each call, so that the last lines are in the file even if a plugin then
        // crashes the process.
        st.logFile->flush();
    }
    JsonWriter w;
    w.BeginObject()
        .Key("type")
        .String("debug")
        .Key("plugin")
        .Int(st.currentPlugin)
        .Key("text")
        .String(inString)
        .EndObject();
    st.events.push_back(w.Text());
}

// A null callback removes the section, and a second registration replaces the first. The current
// plugin becomes the owner: SnapshotJson runs the callback under its id, and StopPlugin drops the
// section with it.
XPLM_API void XPLMStandinSetReport(const char* inSection, XPLMStandinReport_f inCallback, void* inRefcon)
{
    STANDIN_SIM_THREAD_ONLY();
    if (!inSection)
        return;
    HostState& st = State();
    if (!inCallback)
    {
        st.reports.erase(inSection);
        return;
    }
    st.reports[inSection] = {reinterpret_cast<const void*>(inCallback), inRefcon, st.currentPlugin};
}
