// The plugin's CPU while idle: the plugin in the stand-in host with a private PulseAudio and Xvfb,
// no network session and no voice connection. After a settling period, the host process's CPU
// time is read over a window, in total and by thread name. Prints percent of one core.
// The host's frame loop stands in for the simulator's, which runs whatever the plugin does: the
// same host with a plugin that does nothing gives the host's own share, and the difference is
// what the plugin costs, per second and per frame (the host times each frame's callbacks).
//
//   bench_plugin_idle_cpu [--plugin PATH] [--before PATH] [--empty-plugin PATH] [--host PATH] [--settle S] [--window S]
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HeadlessAudio.h"
#include "ProcessCpu.h"

namespace
{
constexpr int FrameRate = 30;  // the host's default

struct HostRun
{
    bool ran = false;
    double elapsed = 0, cpuSeconds = 0, simThreadSeconds = 0;
    std::map<std::string, double> before, after;
    double Percent() const { return 100.0 * cpuSeconds / elapsed; }
    double SimThreadPercent() const { return 100.0 * simThreadSeconds / elapsed; }
};

// One host run with `plugin`: settles, then reads the CPU over the window, of the whole process and
// of its simulator thread (the host's main thread, which runs the frames and the plugin's callbacks).
HostRun RunHost(const std::string& host, const std::string& plugin, int settle, int window)
{
    HostRun run;
    char pattern[] = "/tmp/tarvelin-idle-XXXXXX";
    if (!mkdtemp(pattern))
        return run;
    const std::string dir = pattern;
    setenv("TARVELIN_XPL_SETTINGS_DIR", dir.c_str(), 1);
    const std::string runTime = std::to_string(settle + window + 5);
    const std::string simDir = dir + "/sim", output = dir + "/out.jsonl", rate = std::to_string(FrameRate);

    const pid_t child = fork();
    if (child == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execl(host.c_str(), host.c_str(), "--plugin", plugin.c_str(), "--sim-dir", simDir.c_str(), "--run-time",
              runTime.c_str(), "--snapshot-every", "0", "--rate", rate.c_str(), "--output", output.c_str(), nullptr);
        _exit(127);
    }
    // Settling: the plugin starts, voice builds its pipelines (and, before they waited for a
    // connection, played them).
    std::this_thread::sleep_for(std::chrono::seconds(settle));
    const std::string processStat = "/proc/" + std::to_string(child) + "/stat";
    const std::string simThreadStat =
        "/proc/" + std::to_string(child) + "/task/" + std::to_string(child) + "/schedstat";
    run.before = ProcessCpu::ByThread(child);
    const double cpuBefore = ProcessCpu::Stat(processStat), simBefore = ProcessCpu::ThreadRunTime(simThreadStat);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(window));
    run.after = ProcessCpu::ByThread(child);
    run.cpuSeconds = ProcessCpu::Stat(processStat) - cpuBefore;
    run.simThreadSeconds = ProcessCpu::ThreadRunTime(simThreadStat) - simBefore;
    run.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    run.ran = !run.before.empty() && !run.after.empty();
    HeadlessAudio::Run("rm -rf '" + dir + "'");
    return run;
}
}  // namespace

int main(int argc, char** argv)
{
    std::string beforePlugin, plugin = VEMBREL_XPL_400_PATH, emptyPlugin = EMPTY_PLUGIN_PATH, host = STANDIN_HOST_PATH;
    int settle = 8, window = 30;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        if (option == "--plugin")
            plugin = argv[i + 1];
        else if (option == "--before")
            beforePlugin = argv[i + 1];
        else if (option == "--empty-plugin")
            emptyPlugin = argv[i + 1];
        else if (option == "--host")
            host = argv[i + 1];
        else if (option == "--settle")
            settle = std::stoi(argv[i + 1]);
        else if (option == "--window")
            window = std::stoi(argv[i + 1]);
    }

    HeadlessAudio::PulseAudio pulse;
    HeadlessAudio::Xvfb xvfb;
    // Its own UI link address, so a test elsewhere on the machine is not in the way.
    setenv("TARVELIN_XPL_UILINK_ADDRESS", "127.0.0.93", 1);
    // The plugin of another build (`--before`) runs right before this one, beside the same host.
    const HostRun before = beforePlugin.empty() ? HostRun{} : RunHost(host, beforePlugin, settle, window);
    const HostRun real = RunHost(host, plugin, settle, window);
    const HostRun empty = RunHost(host, emptyPlugin, 2, window);
    if (!real.ran || !empty.ran || (!beforePlugin.empty() && !before.ran))
    {
        std::fprintf(stderr, "the host did not run\n");
        return 1;
    }

    auto report = [&](const char* which, const HostRun& run) {
        std::printf("plugin (%s) in the host, idle, no voice connection: %.2f %% of a core over %.0f s\n", which,
                    run.Percent(), run.elapsed);
        std::vector<std::pair<double, std::string>> threads;
        for (const auto& [name, seconds] : run.after)
        {
            auto found = run.before.find(name);
            threads.emplace_back(seconds - (found == run.before.end() ? 0.0 : found->second), name);
        }
        std::sort(threads.rbegin(), threads.rend());
        for (const auto& [seconds, name] : threads)
            if (seconds > 0)
                std::printf("  %-16s %6.2f %%\n", name.c_str(), 100.0 * seconds / run.elapsed);
        std::printf("  the plugin's own share: %.2f %% of a core\n", run.Percent() - empty.Percent());
        const double simPlugin = run.SimThreadPercent() - empty.SimThreadPercent();
        std::printf("  simulator thread: %.2f %% with the plugin, %.2f %% with the empty one: the plugin's frame "
                    "callbacks cost %.3f ms a frame at %d frames a second\n",
                    run.SimThreadPercent(), empty.SimThreadPercent(), 10.0 * simPlugin / FrameRate, FrameRate);
    };
    if (before.ran)
        report("before", before);
    report("this build", real);
    std::printf("the host alone (a plugin that does nothing): %.2f %% of a core\n", empty.Percent());
    return 0;
}
