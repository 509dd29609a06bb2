// standin_host: the headless simulator host. Loads a plugin as the simulator does, runs frames in real time,
// flies the own aircraft and applies commands from a scenario file, and writes what it observes as JSON lines.
#include "OwnAircraft.h"
#include "Scenario.h"
#include "SimFolder.h"

#include "standin/Host.h"
#include "standin/Json.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;
using namespace standin;

namespace
{

// The signal that asked the run to end (0: none). Only the main thread reads and writes it.
int s_stopSignal = 0;

// The block and the wait share this set, so the signals waited for are the ones that were blocked.
sigset_t StopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Ctrl-C or a service manager's SIGTERM ends the run like its end of time, so the plugin is disabled and
// stopped and the final observation written. The signals are blocked before the plugin loads, so every thread
// it starts inherits the block, and the frame loop takes them off the queue itself: a handler runs on whichever
// thread the kernel picks, and two signals a few milliseconds apart could be handled in the other order. The
// first signal is the cause: a script that answers Ctrl-C by sending SIGTERM to what it started (as the run
// command does) must not rename it while the host is still ending. A signal during the plugin's start is
// honoured at the first frame.
void BlockStopSignals()
{
    const sigset_t set = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Waits until the deadline for a stop signal; true as soon as one asked the run to end.
bool StopSignalBefore(std::chrono::steady_clock::time_point deadline)
{
    const sigset_t set = StopSignalSet();
    // Once a signal is stored the loop is skipped, so later calls return true at once and the
    // first signal stays the recorded one.
    while (s_stopSignal == 0)
    {
        // A deadline already passed is raised to zero, which makes sigtimedwait look once without
        // waiting.
        const auto left = std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{});
        const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        // Split into whole seconds and the rest: 1500000000 ns gives 1 s and 500000000 ns.
        const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        // Returns the signal number, or -1 with the reason in errno. After EINTR the loop works
        // out the remaining time again, so an interruption does not lengthen the wait.
        const int signal = sigtimedwait(&set, nullptr, &wait);
        if (signal > 0)
            s_stopSignal = signal;
        else if (errno != EINTR)
            break;  // the deadline passed
    }
    return s_stopSignal != 0;
}

// A deadline of now turns the wait into a poll.
bool StopSignalTaken() { return StopSignalBefore(std::chrono::steady_clock::now()); }

const char* SignalName(int signal) { return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "signal"; }

// The defaults named here repeat those in Options and ParseOptions; change them together.
const char* const kUsage = R"(Usage: standin_host --plugin PATH [options]

Runs a simulator plugin in the stand-in host without a screen. The host lays out a simulator folder,
copies its own executable into it and runs from there, so that the executable's folder is the simulator
folder. It then loads the plugin (XPluginStart, XPluginEnable), runs frames paced in real time, applies the
scenario's commands, and at the end disables and stops the plugin. What it observes goes out as JSON lines.
SIGINT or SIGTERM ends the run early the same way (final snapshot, plugin disabled and stopped, status 0).

Options:
  --plugin PATH          plugin shared object to load (required)
  --sim-dir DIR          simulator folder (created; default: the folder of this executable, used as it is)
  --scenario FILE        scenario file: time-stamped commands (see standin/README.md)
  --run-time SECONDS     how long to run (default 5)
  --output FILE          JSON lines go here (default: standard output)
  --sdk 4|older          host mode: SDK 4 with instancing (default) or older SDK without it
  --xplane-version N     simulator version reported (default 12100 with --sdk 4, 11550 with --sdk older)
  --rate HZ              frames per second (default 30)
  --snapshot-every S     seconds between snapshots (default 1; 0 = only on "observe" and at the end)
  --no-pacing            do not wait for the wall clock: frame times advance by 1/rate per frame
  --install SRC=DEST     copy a file or folder into the simulator folder (DEST relative to it); repeatable
  --unload               dlclose the plugin after XPluginStop
  --check                only check the scenario file, then exit
  --help                 this text

Exit status: 0 done; 2 bad options or scenario file (the message names the line); 3 a scenario command
failed at run time (the message names the line); 4 the plugin could not be loaded or started.
)";

struct Options
{
    // An empty simDir means the executable's own folder, an empty scenario means no commands, and
    // an empty output means standard output.
    std::string plugin, simDir, scenario, output;
    double runTime = 5;
    SdkMode mode = SdkMode::Sdk4;
    // 0 means not given; ParseOptions then picks the default that suits the SDK mode.
    int version = 0;
    double rate = 30;
    double snapshotEvery = 1;
    bool pacing = true, unload = false, checkOnly = false;
    std::vector<std::pair<std::string, std::string>> installs;
};

int Usage(const std::string& error)
{
    // Goes to standard error, so it does not mix with JSON lines on standard output. The result is
    // the exit status, so callers can return it directly.
    std::cerr << "standin_host: " << error << "\n\n" << kUsage;
    return 2;
}

bool ParseNumber(const std::string& text, double& out)
{
    char* end = nullptr;
    // The output is written even when the text is refused, so callers must not use it after a
    // false result.
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(out);
}

// Returns -1 when the options are good, else the exit status.
int ParseOptions(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        std::string a = argv[i];
        // Takes the next argument and moves the loop index past it; false when there is none.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        double d;
        // Options without a value have to be tested before the value(v) branch, because from there
        // on the next argument has been consumed.
        if (a == "--help" || a == "-h")
        {
            std::cout << kUsage;
            return 0;
        }
        else if (a == "--no-pacing")
        {
            o.pacing = false;
        }
        else if (a == "--unload")
        {
            o.unload = true;
        }
        else if (a == "--check")
        {
            o.checkOnly = true;
        }
        else if (!value(v))
        {
            // Reached when nothing follows the argument. The name has not been compared with the
            // options that take a value yet, so the message allows for both causes.
            return Usage(a.rfind("--", 0) == 0 ? "option " + a + " needs a value or is unknown"
                                               : "unexpected '" + a + "'");
        }
        else if (a == "--plugin")
        {
            o.plugin = v;
        }
        else if (a == "--sim-dir")
        {
            o.simDir = v;
        }
        else if (a == "--scenario")
        {
            o.scenario = v;
        }
        else if (a == "--output")
        {
            o.output = v;
        }
        else if (a == "--run-time")
        {
            if (!ParseNumber(v, o.runTime) || o.runTime < 0)
                return Usage("--run-time takes seconds");
        }
        else if (a == "--sdk")
        {
            if (v != "4" && v != "older")
                return Usage("--sdk takes 4 or older");
            o.mode = v == "4" ? SdkMode::Sdk4 : SdkMode::Older;
        }
        else if (a == "--xplane-version")
        {
            if (!ParseNumber(v, d) || d < 1000)
                return Usage("--xplane-version takes a number such as 12100");
            // A fraction is cut off.
            o.version = static_cast<int>(d);
        }
        else if (a == "--rate")
        {
            if (!ParseNumber(v, o.rate) || o.rate <= 0 || o.rate > 1000)
                return Usage("--rate takes 1 to 1000 Hz");
        }
        else if (a == "--snapshot-every")
        {
            if (!ParseNumber(v, o.snapshotEvery) || o.snapshotEvery < 0)
                return Usage("--snapshot-every takes seconds");
        }
        else if (a == "--install")
        {
            // The first = separates the two, so "a=b=c" copies a to "b=c". Both sides must have
            // text.
            size_t eq = v.find('=');
            if (eq == std::string::npos || eq == 0 || eq + 1 == v.size())
                return Usage("--install takes SRC=DEST");
            o.installs.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        }
        else
        {
            return Usage("unknown option " + a);
        }
    }
    // Checking a scenario loads nothing, so it needs no plugin.
    if (o.plugin.empty() && !o.checkOnly)
        return Usage("--plugin is required");
    // Settled after the loop, because --sdk may come after other options.
    if (o.version == 0)
        o.version = o.mode == SdkMode::Sdk4 ? 12100 : 11550;
    return -1;
}

std::string Absolute(const std::string& path)
{
    // An empty path and "-" both stand for standard output and must stay as they are. The result
    // depends on the current folder, so call this before chdir.
    return path.empty() || path == "-" ? path : fs::absolute(path).string();
}

// Carries out one run and writes its JSON lines. Run sets up the host, applies the commands for
// t=0, loads and enables the plugin and steps the frames, and each way out of it goes through
// Finish. Commands go through ApplyLine, which adds the file and line to an error from Apply. The
// object is meant for a single Run, since the end flag, the error and the frame totals are not
// cleared.
class Runner
{
public:
    Runner(const Options& o, std::ostream& out, const std::string& scenarioName)
        : m_o(o), m_out(out), m_scenarioName(scenarioName)
    {
    }

    // Emits one observation line with the time and frame in front.
    void Emit(const std::string& json)
    {
        char head[64];
        // The head supplies the opening brace and the object's own is dropped: {"type":"x"} at 1.5
        // s in frame 45 becomes {"t":1.500,"frame":45,"type":"x"}.
        std::snprintf(head, sizeof head, "{\"t\":%.3f,\"frame\":%d,", m_now, FrameCount());
        m_out << head << (json.size() > 2 ? json.substr(1) : "}") << '\n';
    }
    void EmitEvents()
    {
        // Called after each step that may cause events, so that they carry the time of that step.
        for (const auto& e : TakeEvents())
            Emit(e);
    }
    void Snapshot(const char* reason)
    {
        std::string s = SnapshotJson();
        // Position 1 is just behind the opening brace, so the reason comes first; Emit then puts
        // time and frame ahead of it.
        s.insert(1, std::string("\"reason\":\"") + reason + "\",");
        Emit(s);
    }

    // Runs one command; false with the reason in error.
    bool Apply(const ScenarioLine& l, std::string& error)
    {
        const auto& a = l.args;
        const std::string& c = l.command;
        // ParseScenario has checked the kinds and the required count, so these helpers can index
        // and convert directly. Optional arguments still need a look at a.size() first.
        auto num = [&](size_t i) { return std::strtod(a[i].c_str(), nullptr); };
        auto on = [&](size_t i) { return a[i] == "on" || a[i] == "1"; };
        // Sets the error and returns false when the dataref cannot be written, so a branch can end
        // with "return set(...)".
        auto set = [&](const std::string& name, double value) {
            if (!SimSetNumber(name, value))
            {
                error = "the simulator has no dataref '" + name + "' (removed?)";
                return false;
            }
            return true;
        };
        if (c == "version")
        {
            // Without a second argument the SDK version in force is kept.
            SetVersions(static_cast<int>(num(0)), a.size() > 1 ? static_cast<int>(num(1)) : Config().xplmVersion);
        }
        else if (c == "screen")
        {
            SetScreenSize(static_cast<int>(num(0)), static_cast<int>(num(1)));
        }
        else if (c == "terrain")
        {
            SetTerrainElevation(a[0] == "none" ? std::nullopt : std::optional<double>(num(0)));
        }
        else if (c == "set")
        {
            return SimSet(a[0], a[1], &error);
        }
        else if (c == "define")
        {
            // The dataref has to exist before its value can be set. If the value is refused, the
            // definition stays, but the failed line ends the run.
            if (!SimDefine(a[0], a[1], &error))
                return false;
            if (a.size() > 2)
                return SimSet(a[0], a[2], &error);
        }
        else if (c == "unset")
        {
            if (!SimRemove(a[0]))
            {
                error = "no dataref '" + a[0] + "' to remove";
                return false;
            }
        }
        else if (c == "watch")
        {
            for (const auto& name : a)
                Watch(name);
        }
        else if (c == "plugin")
        {
            AddFakePlugin(a[0], a[1]);
        }
        else if (c == "ai_held")
        {
            SetAiHeldByOtherPlugin(on(0));
        }
        else if (c == "position")
        {
            // Without a heading the attitude stays as it is. With one, a missing pitch or roll
            // becomes 0: "position 50 8 3000 90" also levels the aircraft.
            m_own.SetPosition(num(0), num(1), num(2));
            if (a.size() > 3)
            {
                double heading = num(3), pitch = a.size() > 4 ? num(4) : 0, roll = a.size() > 5 ? num(5) : 0;
                // The command lists heading first, while SetAttitude takes it last.
                m_own.SetAttitude(pitch, roll, heading);
            }
        }
        else if (c == "attitude")
        {
            m_own.SetAttitude(num(0), num(1), num(2));
        }
        else if (c == "fly")
        {
            // Sets only the motion; the position changes in the frames, through Advance.
            m_own.SetMotion(num(0), num(1), num(2));
        }
        else if (c == "ground")
        {
            return set("sim/flightmodel/failures/onground_any", on(0));
        }
        else if (c == "com1" || c == "com2" || c == "com1_standby" || c == "com2_standby")
        {
            double f = num(0);
            // The decimal point decides the unit: 122.800 is taken as MHz and becomes 122800,
            // while 122800 is already kHz. Rounding is needed because a product such as 122.8 *
            // 1000 need not be exact in binary.
            long khz = a[0].find('.') != std::string::npos ? std::lround(f * 1000) : std::lround(f);
            // The first four letters name the radio, so com1 and com1_standby share this branch.
            std::string radio = c.substr(0, 4);
            std::string name = c.size() > 4 ? "sim/cockpit2/radios/actuators/" + radio + "_standby_frequency_hz_833"
                                            : "sim/cockpit2/radios/actuators/" + radio + "_frequency_hz_833";
            return set(name, static_cast<double>(khz));
        }
        else if (c == "transponder")
        {
            // The code is written first; without a second argument the mode is left alone.
            if (!set("sim/cockpit/radios/transponder_code", num(0)))
                return false;
            if (a.size() > 1)
            {
                static const char* const modes[] = {"off", "standby", "on", "alt", "test"};
                double mode = 0;
                // The position in the list is the value written, so the order of the words
                // matters: "alt" gives 3.
                for (int i = 0; i < 5; ++i)
                    if (a[1] == modes[i])
                        mode = i;
                // A mode given as a number is written directly, so 3 means the same as "alt".
                if (std::isdigit(static_cast<unsigned char>(a[1][0])))
                    mode = num(1);
                return set("sim/cockpit/radios/transponder_mode", mode);
            }
        }
        else if (c == "ident")
        {
            // "ident" alone means on.
            return set("sim/cockpit/radios/transponder_id", a.empty() || on(0));
        }
        else if (c == "lights")
        {
            // The taxi light's dataref does not follow the naming pattern of the other four.
            std::string name = a[0] == "taxi" ? "sim/cockpit/electrical/taxi_light_on"
                                              : "sim/cockpit/electrical/" + a[0] + "_lights_on";
            return set(name, on(1));
        }
        else if (c == "gear")
        {
            return set("sim/cockpit/switches/gear_handle_status", a[0] == "down");
        }
        else if (c == "engines")
        {
            int n = static_cast<int>(num(0));
            // The parser checks only that this is an integer, so a count out of range stops the
            // run here with status 3.
            if (n < 0 || n > 8)
            {
                error = "engine count 0 to 8";
                return false;
            }
            if (!set("sim/aircraft/engine/acf_num_engines", n))
                return false;
            std::string thr, run;
            // All eight entries are written, so engines beyond the count are cleared. "engines 2
            // 0.8 on" gives throttles 0.8,0.8,0,0,0,0,0,0 and running 1,1,0,0,0,0,0,0.
            for (int i = 0; i < 8; ++i)
            {
                thr += (i ? "," : "") + std::string(i < n ? a[1] : "0");
                run += (i ? "," : "") + std::string(i < n && on(2) ? "1" : "0");
            }
            // The running flags are written only if the throttles were accepted.
            return SimSet("sim/flightmodel/engine/ENGN_thro", thr, &error) &&
                   SimSet("sim/flightmodel/engine/ENGN_running", run, &error);
        }
        else if (c == "reverser")
        {
            // Only element 0 is written, whatever the number of engines.
            return SimSet("sim/flightmodel/engine/ENGN_propmode[0]", on(0) ? "3" : "1", &error);
        }
        else if (c == "flaps")
        {
            return set("sim/flightmodel/controls/flaprat", num(0));
        }
        else if (c == "speedbrake")
        {
            return set("sim/flightmodel/controls/sbrkrqst", num(0));
        }
        else if (c == "replay")
        {
            return set("sim/operation/prefs/replay_mode", on(0));
        }
        else if (c == "menu")
        {
            return ClickMenu(a, &error);
        }
        else if (c == "message")
        {
            // The sender is looked up when the command runs, so a "plugin" line that adds it must
            // come earlier.
            int from = FindPlugin(a[0]);
            if (from < 0)
            {
                error = "no plugin with signature '" + a[0] + "' (add one with the plugin command)";
                return false;
            }
            std::string text = a.size() > 2 ? a[2] : "";
            // No text is passed as null, but an empty quoted text as a pointer to an empty string.
            // The pointer is good only until this branch ends.
            SendMessageFromSimulator(m_pluginId, from, static_cast<int>(num(1)), a.size() > 2 ? text.data() : nullptr);
        }
        else if (c == "mouse")
        {
            // The parser admits four words, so the 0 at the end stands for "move".
            int status = a[0] == "down" ? 1 : a[0] == "drag" ? 2 : a[0] == "up" ? 3 : 0;
            Mouse(static_cast<int>(num(1)), static_cast<int>(num(2)), status);
        }
        else if (c == "wheel")
        {
            Wheel(static_cast<int>(num(0)), static_cast<int>(num(1)), static_cast<int>(num(2)),
                  static_cast<int>(num(3)));
        }
        else if (c == "key")
        {
            // Flags default to 0 and the virtual key to the character's own code.
            Key(a[0][0], a.size() > 1 ? static_cast<int>(num(1)) : 0,
                a.size() > 2 ? static_cast<char>(num(2)) : a[0][0]);
        }
        else if (c == "disable")
        {
            DisablePlugin(m_pluginId);
        }
        else if (c == "enable")
        {
            EnablePlugin(m_pluginId);
        }
        else if (c == "observe")
        {
            Snapshot("observe");
        }
        else if (c == "end")
        {
            // Only sets a flag. The frame loop sees it and leaves out the remaining lines and the
            // frame itself. At t=0 the other deferred commands still run, but no frame does.
            m_ended = true;
        }
        return true;
    }

    bool ApplyLine(const ScenarioLine& l)
    {
        std::string error;
        if (Apply(l, error))
            return true;
        // Kept for Finish, which prints it and puts it in the last JSON line.
        m_error = m_scenarioName + ":" + std::to_string(l.lineNo) + ": " + error + "\n  " + l.text;
        return false;
    }

    int Run(const std::vector<ScenarioLine>& lines)
    {
        HostConfig cfg;
        cfg.mode = m_o.mode;
        cfg.xplaneVersion = m_o.version;
        cfg.xplmVersion = m_o.mode == SdkMode::Sdk4 ? 400 : 210;
        cfg.systemPath = ExecutableFolder();
        Reset(cfg);
        // Comes after Reset, so the aircraft starts from the values of the host just set up.
        m_own.LoadFromDataRefs();
        {
            // Written before any command runs, so the output has this line even when set-up fails.
            // The version is the one from the options, before a "version" command can change it.
            JsonWriter w;
            w.BeginObject()
                .Key("type")
                .String("host_start")
                .Key("sdk")
                .String(m_o.mode == SdkMode::Sdk4 ? "4" : "older");
            w.Key("xplane_version")
                .Int(m_o.version)
                .Key("system_path")
                .String(cfg.systemPath)
                .Key("plugin")
                .String(m_o.plugin);
            w.Key("rate").Number(m_o.rate).Key("run_time").Number(m_o.runTime).EndObject();
            Emit(w.Text());
        }
        // Shared with the frame loop, which goes on with the first line that has a later time.
        size_t next = 0;
        // Set-up commands at t=0 shape the simulator before the plugin sees it.
        std::vector<const ScenarioLine*> deferred;
        for (; next < lines.size() && lines[next].time == 0; ++next)
        {
            if (IsInteractive(lines[next].command))
            {
                // Points into lines, which therefore must not change while Run is working.
                deferred.push_back(&lines[next]);
            }
            else if (!ApplyLine(lines[next]))
            {
                // No plugin is loaded yet, so there is none to stop.
                return Finish(3, false);
            }
        }
        std::string error;
        m_pluginId = LoadPlugin(m_o.plugin, &error);
        // Comes before the check for failure, so events from a failed load are written too.
        EmitEvents();
        if (m_pluginId < 0)
        {
            m_error = error;
            return Finish(4, false);
        }
        EnablePlugin(m_pluginId);
        EmitEvents();
        // These run in file order, now that the plugin has been enabled.
        for (const ScenarioLine* l : deferred)
            if (!ApplyLine(*l))
                return Finish(3, true);
        EmitEvents();

        using Clock = std::chrono::steady_clock;
        // The clock starts after loading and set-up, so a slow plugin start takes nothing from the
        // run time.
        const auto start = Clock::now();
        double lastFrame = 0, nextSnapshot = m_o.snapshotEvery;
        for (long frame = 1; !m_ended && !StopSignalTaken(); ++frame)
        {
            // Worked out from the frame number, so rounding errors do not add up. At 30 Hz frame
            // 45 is due at 1.5 s, and the small margin below lets frame 150 still run when the run
            // time is 5 s.
            double nominal = frame / m_o.rate;
            if (nominal > m_o.runTime + 1e-9)
                break;
            if (m_o.pacing)
            {
                const auto due =
                    start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(nominal));
                // The wait before a frame ends as soon as a stop signal arrives, even at a low
                // rate.
                if (StopSignalBefore(due))
                    break;
                // A late frame gets the time that has really passed. The nominal time still grows
                // by one step per frame, so frames that are behind follow without a wait until
                // they catch up.
                m_now = std::max(nominal, std::chrono::duration<double>(Clock::now() - start).count());
            }
            else
            {
                m_now = nominal;
            }
            // Due commands run before the frame, so the plugin meets their effect in that same
            // frame. Several may fall into one frame; "end" stops the rest.
            for (; next < lines.size() && lines[next].time <= m_now && !m_ended; ++next)
            {
                if (!ApplyLine(lines[next]))
                    return Finish(3, true);
                EmitEvents();
            }
            if (m_ended)
                break;
            // Uses the time since the last frame rather than 1/rate, so a late frame does not slow
            // the aircraft down: after 0.1 s it moves by 0.1 s of flight.
            m_own.Advance(m_now - lastFrame);
            lastFrame = m_now;
            // Only RunFrame is timed; commands, own aircraft movement and output stay outside.
            auto frameStart = Clock::now();
            RunFrame(m_now);
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - frameStart).count();
            m_frameMsSum += ms;
            m_frameMsMax = std::max(m_frameMsMax, ms);
            ++m_frames;
            EmitEvents();
            // The margin keeps a rounding error from pushing a snapshot into the next frame.
            // Moving the due time by whole steps keeps the spacing: with 1 s at 30 Hz and no
            // pacing, snapshots fall on frames 30, 60 and 90.
            if (m_o.snapshotEvery > 0 && m_now + 1e-9 >= nextSnapshot)
            {
                Snapshot("periodic");
                nextSnapshot += m_o.snapshotEvery;
            }
            // A program reading the output can follow the run frame by frame.
            m_out.flush();
        }
        return Finish(0, true);
    }

    int Finish(int status, bool stopPlugin)
    {
        // The final snapshot comes before the stop, while the plugin can still be observed.
        if (stopPlugin && m_pluginId >= 0)
        {
            Snapshot("final");
            StopPlugin(m_pluginId, m_o.unload);
        }
        // Picks up the events caused by stopping the plugin, so that they come before the closing
        // line.
        EmitEvents();
        if (!m_error.empty())
            std::cerr << "standin_host: " << m_error << '\n';
        JsonWriter w;
        // The last line of the output, written after failures as well, with the same status that
        // main returns.
        w.BeginObject().Key("type").String("host_end").Key("status").Int(status);
        if (!m_error.empty())
            w.Key("error").String(m_error);
        if (int signal = s_stopSignal)
            w.Key("signal").String(SignalName(signal));
        // Time of the frames themselves (plugin and kit callbacks with the host's own work), not of the waits.
        w.Key("frames").Int(m_frames).Key("frame_ms_mean").Number(m_frames ? m_frameMsSum / m_frames : 0);
        // Like the mean, this is 0 when the run ended before its first frame.
        w.Key("frame_ms_max").Number(m_frameMsMax);
        w.EndObject();
        Emit(w.Text());
        m_out.flush();
        return status;
    }

private:
    // The options and the stream are held by reference and must outlive the runner; in main they
    // do, as they are declared before it.
    const Options& m_o;
    std::ostream& m_out;
    std::string m_scenarioName;
    OwnAircraft m_own;
    // Negative until LoadPlugin succeeds, which Finish uses to tell whether there is a plugin to
    // stop.
    int m_pluginId = -1;
    // Seconds since the frame clock started; 0 throughout set-up.
    double m_now = 0;
    bool m_ended = false;
    // Empty as long as nothing has failed.
    std::string m_error;
    long m_frames = 0;
    // In milliseconds; Finish divides the sum by m_frames for the mean.
    double m_frameMsSum = 0, m_frameMsMax = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    int status = ParseOptions(argc, argv, o);
    // -1 means go on; --help gives 0 and bad options give 2.
    if (status >= 0)
        return status;

    std::vector<ScenarioLine> lines;
    std::string scenarioName = o.scenario.empty() ? "(no scenario)" : o.scenario;
    if (!o.scenario.empty())
    {
        // Read before any change of folder, so a relative path counts from where the host was
        // started.
        std::ifstream in(o.scenario);
        if (!in)
            return Usage("cannot read scenario file " + o.scenario);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!ParseScenario(text.str(), o.scenario, lines, error))
        {
            std::cerr << "standin_host: " << error << '\n';
            return 2;
        }
    }
    // Leaves before the simulator folder is created or anything is copied.
    if (o.checkOnly)
        return 0;

    std::string error;
    if (!o.simDir.empty())
    {
        if (!MakeSimFolder(o.simDir, error))
            return Usage(error);
        // canonical needs an existing folder, so it follows MakeSimFolder. It resolves links, as
        // /proc/self/exe does, so the two paths can be compared as text.
        std::string wanted = fs::canonical(o.simDir).string() + "/";
        if (ExecutableFolder() != wanted)
        {
            // Run again from a copy inside the simulator folder.
            std::string copy;
            if (!CopySelfInto(wanted, copy, error))
                return Usage(error);
            // The copy gets the same arguments and starts main from the top; there the folders
            // match and this block is passed over. execv returns only when it fails.
            execv(copy.c_str(), argv);
            return Usage("cannot start " + copy + ": " + std::strerror(errno));
        }
    }
    // Paths given relative to where the host was started, before moving into the simulator folder.
    o.plugin = Absolute(o.plugin);
    o.output = Absolute(o.output);
    std::string simFolder = ExecutableFolder();
    // Done by the process that already runs from the simulator folder, so files are installed
    // once. Sources count from the starting folder, destinations from the simulator folder.
    for (const auto& [src, dest] : o.installs)
        if (!InstallInto(simFolder, Absolute(src), dest, error))
            return Usage(error);
    // The relative paths still needed have been made absolute by now; after this they would point
    // into the simulator folder.
    if (chdir(simFolder.c_str()) != 0)
        return Usage("cannot enter " + simFolder);

    std::ofstream file;
    std::ostream* out = &std::cout;
    if (!o.output.empty() && o.output != "-")
    {
        // Replaces the contents of an earlier file. It is opened only now, after a possible
        // restart from the copy.
        file.open(o.output, std::ios::trunc);
        if (!file)
            return Usage("cannot write " + o.output);
        out = &file;
    }
    BlockStopSignals();
    // Holds references to o and to the stream, both of which live until main returns.
    Runner runner(o, *out, scenarioName);
    return runner.Run(lines);
}
