#pragma once
// The built plugin loaded in the stand-in host, as the simulator loads it: a simulator folder with
// a model library, seams shortened through the environment, frames run until something shows.

#include <standin/Host.h>
#include <standin/Json.h>

#include "TestLoopback.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace xpltest
{

// Entries of a folder such as /proc/self/task (the process's threads) or /proc/self/fd.
inline size_t CountEntries(const char* directory)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory))
        ++count;
    return count;
}

inline size_t ThreadCount() { return CountEntries("/proc/self/task"); }

// The names of the process's threads, for a failure message that says which one is left.
inline std::string ThreadNames()
{
    std::string names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        names += (names.empty() ? "" : ", ") + name;
    }
    return names;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

struct PluginHostOptions
{
    standin::SdkMode mode = standin::SdkMode::Sdk4;
    int xplaneVersion = 12100;
    int xplmVersion = 400;
    bool withModels = true;
    int aiReleaseDelayMs = 1000;
    // Off: the core's recording stand-in (no sound server or display needed).
    bool realVoice = false;
};

class PluginHost
{
public:
    PluginHost(const std::string& pluginPath, PluginHostOptions options = {})
    {
        static int counter = 0;
        simDir = std::filesystem::temp_directory_path() /
                 ("tarvelin_xpl_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::remove_all(simDir);
        std::filesystem::create_directories(simDir);
        if (options.withModels)
        {
            const auto csl = simDir / "Resources" / "plugins" / "ZARN_CSL" / "TestPackage";
            WriteFile(csl / "xsb_aircraft.txt",
                      "EXPORT_NAME TestPackage\n"
                      "OBJ8_AIRCRAFT A320_DLH\nOBJ8 SOLID YES a320_dlh.obj\nAIRLINE A320 DLH\n"
                      "OBJ8_AIRCRAFT A320\nOBJ8 SOLID YES a320.obj\nICAO A320\n"
                      "OBJ8_AIRCRAFT B738\nOBJ8 SOLID YES b738.obj\nICAO B738\n");
            // The objects' animations name the kit's datarefs, as real models do.
            std::string object = "I\n800\nOBJ\n";
            for (const char* name : {"libxplanemp/controls/gear_ratio", "libxplanemp/controls/flap_ratio",
                                     "libxplanemp/controls/speed_brake_ratio", "libxplanemp/controls/slat_ratio",
                                     "libxplanemp/controls/thrust_ratio", "libxplanemp/controls/thrust_revers",
                                     "libxplanemp/controls/taxi_lites_on", "libxplanemp/controls/landing_lites_on",
                                     "libxplanemp/controls/beacon_lites_on", "libxplanemp/controls/strobe_lites_on",
                                     "libxplanemp/controls/nav_lites_on", "libxplanemp/controls/weight_on_wheels",
                                     "libxplanemp/misc/touch_down"})
                object += std::string("ANIM_show 0 1 ") + name + "\n";
            for (const char* obj : {"a320_dlh.obj", "a320.obj", "b738.obj"})
                WriteFile(csl / obj, object);
        }
        uiPort = FreeLoopbackPort();
        ::setenv("TARVELIN_XPL_SETTINGS_DIR", simDir.c_str(), 1);
        ::setenv("TARVELIN_XPL_UILINK_ADDRESS", "127.0.0.1", 1);
        ::setenv("TARVELIN_XPL_UILINK_PORT", std::to_string(uiPort).c_str(), 1);
        ::setenv("TARVELIN_XPL_AI_RELEASE_DELAY_MS", std::to_string(options.aiReleaseDelayMs).c_str(), 1);
        ::setenv("TARVELIN_XPL_TRAFFIC_SILENCE_MS", "1500", 1);
        ::setenv("TARVELIN_XPL_TRAFFIC_TIMEOUT_PERIOD_MS", "100", 1);
        if (options.realVoice)
            ::unsetenv("TARVELIN_XPL_VOICE");
        else
            ::setenv("TARVELIN_XPL_VOICE", "recording", 1);

        standin::HostConfig config;
        config.mode = options.mode;
        config.xplaneVersion = options.xplaneVersion;
        config.xplmVersion = options.xplmVersion;
        config.systemPath = simDir.string();
        config.logToFile = false;
        standin::Reset(config);
        // The own aircraft parked near the traffic the tests send.
        standin::SimSetNumber("sim/flightmodel/position/latitude", 50.0);
        standin::SimSetNumber("sim/flightmodel/position/longitude", 8.0);

        id = standin::LoadPlugin(pluginPath, &loadError);
    }

    ~PluginHost()
    {
        // Stopped, not unloaded: the process-wide objects of the plugin live as long as its library
        // (the next test loads the same library again and enables it anew).
        if (id >= 0)
            standin::StopPlugin(id, false);
        std::error_code ec;
        std::filesystem::remove_all(simDir, ec);
    }

    bool Enable() { return standin::EnablePlugin(id); }
    void Disable() { standin::DisablePlugin(id); }

    void Frame()
    {
        now += 0.02;
        standin::RunFrame(now);
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }

    // Runs frames (letting the plugin's threads work between them) until pred holds or time is up.
    bool RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline)
        {
            Frame();
            if (pred())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Runs frames for a span of real time (ramps and time-outs follow the wall clock).
    void RunFor(std::chrono::milliseconds span)
    {
        RunUntil([] { return false; }, span);
    }

    standin::JsonValue Snapshot() const
    {
        return standin::ParseJson(standin::SnapshotJson()).value_or(standin::JsonValue{});
    }

    int AircraftCount() const { return static_cast<int>(Snapshot()["aircraft"].Size()); }

    std::filesystem::path simDir;
    std::string loadError;
    uint16_t uiPort = 0;
    int id = -1;
    double now = 0.0;
};

}  // namespace xpltest
