// The plugin's CPU while idle: the plugin in the stand-in host with a private PulseAudio and Xvfb,
// no network session and no voice connection. After a settling period, the host process's CPU
// time is read over a window, in total and by thread name. Prints percent of one core.
//
//   bench_plugin_idle_cpu [--plugin PATH] [--host PATH] [--settle S] [--window S]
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

namespace
{
// CPU seconds per thread name of a process (threads of one name are added up).
std::map<std::string, double> CpuByThread(pid_t pid)
{
    std::map<std::string, double> result;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return result;
    while (dirent* entry = readdir(dir))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::string stat;
        std::getline(std::ifstream(tasks + "/" + entry->d_name + "/stat"), stat);
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string skip;
        for (int i = 3; i < 14; ++i)
            fields >> skip;
        unsigned long utime = 0, stime = 0;
        fields >> utime >> stime;
        result[stat.substr(open + 1, close - open - 1)] += double(utime + stime) / ticks;
    }
    closedir(dir);
    return result;
}

double Total(const std::map<std::string, double>& byThread)
{
    double sum = 0;
    for (const auto& [name, seconds] : byThread)
        sum += seconds;
    return sum;
}
}  // namespace

int main(int argc, char** argv)
{
    std::string plugin = VEMBREL_XPL_400_PATH, host = STANDIN_HOST_PATH;
    int settle = 8, window = 30;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        if (option == "--plugin")
            plugin = argv[i + 1];
        else if (option == "--host")
            host = argv[i + 1];
        else if (option == "--settle")
            settle = std::stoi(argv[i + 1]);
        else if (option == "--window")
            window = std::stoi(argv[i + 1]);
    }

    HeadlessAudio::PulseAudio pulse;
    HeadlessAudio::Xvfb xvfb;
    char pattern[] = "/tmp/tarvelin-idle-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string dir = pattern;
    // Its own UI link address, so a test elsewhere on the machine is not in the way.
    setenv("TARVELIN_XPL_UILINK_ADDRESS", "127.0.0.93", 1);
    setenv("TARVELIN_XPL_SETTINGS_DIR", dir.c_str(), 1);
    const std::string runTime = std::to_string(settle + window + 5);
    const std::string simDir = dir + "/sim", output = dir + "/out.jsonl";

    const pid_t child = fork();
    if (child == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execl(host.c_str(), host.c_str(), "--plugin", plugin.c_str(), "--sim-dir", simDir.c_str(), "--run-time",
              runTime.c_str(), "--snapshot-every", "0", "--output", output.c_str(), nullptr);
        _exit(127);
    }
    // Settling: the plugin starts, voice builds its pipelines (and, before they waited for a
    // connection, played them).
    std::this_thread::sleep_for(std::chrono::seconds(settle));
    const auto before = CpuByThread(child);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(window));
    const auto after = CpuByThread(child);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    HeadlessAudio::Run("rm -rf '" + dir + "'");
    if (before.empty() || after.empty())
    {
        std::fprintf(stderr, "the host did not run\n");
        return 1;
    }

    std::printf("plugin in the host, idle, no voice connection: %.2f %% of a core over %.0f s\n",
                100.0 * (Total(after) - Total(before)) / elapsed, elapsed);
    std::vector<std::pair<double, std::string>> threads;
    for (const auto& [name, seconds] : after)
    {
        auto found = before.find(name);
        threads.emplace_back(seconds - (found == before.end() ? 0.0 : found->second), name);
    }
    std::sort(threads.rbegin(), threads.rend());
    for (const auto& [seconds, name] : threads)
        if (seconds > 0)
            std::printf("  %-16s %6.2f %%\n", name.c_str(), 100.0 * seconds / elapsed);
    return 0;
}
