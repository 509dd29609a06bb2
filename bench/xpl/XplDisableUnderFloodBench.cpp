// How long disabling the plugin keeps the simulator waiting while a user interface sends volume
// changes as fast as it can (a mouse wheel held on the volume dial), in the stand-in host.
//
//   bench_xpl_disable_flood [--runs N] [--settings DIR] [PLUGIN.so ...]
//
// Each plugin given (the one built beside this bench by default) is measured in a process of its
// own, so that an older build and this one can be compared in one run. --settings puts the
// plugin's settings file in DIR (for instance on a slow disk). Prints milliseconds per disable.

#include "EachPluginApart.h"
#include "PluginHost.h"
#include "UILinkFrames.h"

#include <asio.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{

// A burst of volume changes for radio 1 sweeping 0 to 100.
std::vector<uint8_t> VolumeBurst(int count)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i)
    {
        const auto frame = benchlink::VolumeFrame(1, i % 101);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return bytes;
}

// One disable under the flood; milliseconds, or a negative number when the run could not start.
double DisableUnderFlood(const std::string& plugin, const std::string& settingsDir)
{
    xpltest::PluginHost host(plugin);
    if (!settingsDir.empty())
        ::setenv("TARVELIN_XPL_SETTINGS_DIR", settingsDir.c_str(), 1);
    if (host.id < 0 || !host.Enable())
    {
        std::fprintf(stderr, "cannot load the plugin: %s\n", host.loadError.c_str());
        return -1;
    }
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    if (!benchlink::ConnectWithKey(socket, host.uiPort, [&] { host.Frame(); }))
        return -1;
    std::error_code error;

    // The flood: blocking writes as fast as the plugin takes them, until it closes the link.
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> sent{0};
    std::thread flood([&] {
        const std::vector<uint8_t> burst = VolumeBurst(200);
        std::error_code e;
        while (!stop && !e)
        {
            asio::write(socket, asio::buffer(burst), e);
            if (!e)
                sent += 200;
        }
    });
    host.RunFor(1500ms);  // the simulator runs while the flood builds up

    const auto start = std::chrono::steady_clock::now();
    host.Disable();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    stop = true;
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, error);
    socket.close(error);
    flood.join();
    std::fprintf(stderr, "  (%llu volume changes sent)\n", static_cast<unsigned long long>(sent.load()));
    return ms;
}

int Measure(const std::string& plugin, int runs, const std::string& settingsDir)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
    {
        const double ms = DisableUnderFlood(plugin, settingsDir);
        if (ms < 0)
            return 1;
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("%s\n  disable under a volume flood: median %.1f ms, min %.1f ms, max %.1f ms (%d runs)\n",
                plugin.c_str(), times[times.size() / 2], times.front(), times.back(), runs);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    std::string settingsDir;
    std::vector<std::string> plugins;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--settings") == 0 && i + 1 < argc)
            settingsDir = argv[++i];
        else
            plugins.push_back(argv[i]);
    }
    if (plugins.empty())
        plugins.push_back(VEMBREL_XPL_400_PATH);

    return benchlink::MeasureEachApart(plugins,
                                       [&](const std::string& plugin) { return Measure(plugin, runs, settingsDir); });
}
