// The whole plugin's cost per simulator frame in the stand-in host, with 0, 100, 1000 and 10000
// network aircraft on show (preview aircraft placed through the UI link: they take the same path
// through the traffic manager and the kit as network traffic).
//
//   bench_xpl_flightloop [PLUGIN.so ...]
//
// Each plugin given (the one built beside this bench by default) is measured in a process of its
// own, so that an older build and this one can be compared in one run. Prints per frame the
// microseconds it took and the simulator thread's processor time in them (the machine's other
// work aside), and per aircraft the processor time a frame takes beyond the frame with none. Rows
// with aircraft are measured after their aircraft's ramps have come to rest.

#include "EachPluginApart.h"
#include "PluginHost.h"
#include "TestUiClient.h"

#include "common/ASIOCore.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace
{

struct FrameCost
{
    double wall = 0.0;  // microseconds per frame
    double cpu = 0.0;   // microseconds of the simulator thread's processor time per frame
};

double ThreadCpuMicroseconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The frames run on this thread, as the simulator runs its flight loops and drawing on its own. The
// frames are timed in batches and the median batch counts: a machine busy with other work stretches
// some batches, not the cost of a frame.
FrameCost MeasureFrames(xpltest::PluginHost& host, int batches = 10, int framesPerBatch = 50)
{
    std::vector<FrameCost> costs;
    for (int b = 0; b < batches; ++b)
    {
        const double cpuStart = ThreadCpuMicroseconds();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < framesPerBatch; ++i)
            host.Frame();
        const auto span = std::chrono::steady_clock::now() - start;
        costs.push_back({std::chrono::duration<double, std::micro>(span).count() / framesPerBatch,
                         (ThreadCpuMicroseconds() - cpuStart) / framesPerBatch});
    }
    const auto median = [&](double FrameCost::*field) {
        std::vector<double> values;
        for (const auto& cost : costs)
            values.push_back(cost.*field);
        std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    return {median(&FrameCost::wall), median(&FrameCost::cpu)};
}

int Measure(const std::string& plugin)
{
    std::printf("%s\n", plugin.c_str());
    std::fflush(stdout);
    ASIOCore_Initialize();
    {
        // The host's own frame with the plugin loaded but not enabled: the baseline.
        xpltest::PluginHost host(plugin);
        host.Frames(50);
        std::printf("  host alone     : %9.1f us per frame\n", MeasureFrames(host).wall);
    }
    double emptyCpu = 0.0;
    for (int count : {0, 100, 1000, 10000})
    {
        xpltest::PluginHost host(plugin);
        if (host.id < 0 || !host.Enable())
        {
            std::fprintf(stderr, "cannot load the plugin: %s\n", host.loadError.c_str());
            return 1;
        }
        auto ui = TestUiClient::Connect("127.0.0.1", host.uiPort);
        if (!host.RunUntil([&] { return ui->WaitFor([](const auto& r) { return r.kind == "auth"; }, 0ms); }))
        {
            std::fprintf(stderr, "no UI link\n");
            return 1;
        }
        for (int i = 0; i < count; ++i)
        {
            const double latitude = 50.0 + 0.3 * ((i % 40) - 20) / 20.0;
            const double longitude = 8.0 + 0.3 * ((i / 40) - 12) / 12.0;
            ui->Send_CL_REQUEST_ADD_TEST_AIRCRAFT("BENCH" + std::to_string(i), i % 2 ? "A320DLH" : "B738", longitude,
                                                  latitude, (i * 7) % 360);
        }
        if (!host.RunUntil([&] { return host.AircraftCount() == count; }, 120s))
        {
            std::fprintf(stderr, "only %d of %d aircraft shown\n", host.AircraftCount(), count);
            return 1;
        }
        // Aircraft that just appeared ramp their gear, flaps and the rest for up to ten seconds (the
        // gear's ramp is the longest): every row is measured once they rest, so that rows compare alike
        // and a row's figure does not depend on how long its aircraft took to appear.
        if (count > 0)
        {
            const auto rested = std::chrono::steady_clock::now() + 11s;
            host.RunUntil([&] { return std::chrono::steady_clock::now() >= rested; }, 12s);
        }
        host.Frames(50);
        const FrameCost cost = MeasureFrames(host, 20);
        if (count == 0)
            emptyCpu = cost.cpu;
        std::printf("  aircraft %5d: %9.1f us per frame, %9.1f us processor time", count, cost.wall, cost.cpu);
        if (count > 0)
            std::printf(", %6.3f us per aircraft", (cost.cpu - emptyCpu) / count);
        std::printf("\n");
        std::fflush(stdout);
        ui.reset();
    }
    ASIOCore_Shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> plugins(argv + 1, argv + argc);
    if (plugins.empty())
        plugins.push_back(VEMBREL_XPL_400_PATH);
    return benchlink::MeasureEachApart(plugins, Measure);
}
