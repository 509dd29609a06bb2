// The whole plugin's cost per simulator frame in the stand-in host, with 0, 100 and 1000 network
// aircraft on show (preview aircraft placed through the UI link: they take the same path through
// the traffic manager and the kit as network traffic). Prints microseconds per frame.

#include "PluginHost.h"
#include "TestUiClient.h"

#include "common/ASIOCore.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace std::chrono_literals;

namespace
{

double MeasureFrames(xpltest::PluginHost& host, int frames)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        host.Frame();
    const auto span = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::micro>(span).count() / frames;
}

}  // namespace

int main()
{
    ASIOCore_Initialize();
    {
        // The host's own frame with the plugin loaded but not enabled: the baseline.
        xpltest::PluginHost host(VEMBREL_XPL_400_PATH);
        host.Frames(50);
        std::printf("host alone     : %9.1f us per frame\n", MeasureFrames(host, 500));
    }
    for (int count : {0, 100, 1000})
    {
        xpltest::PluginHost host(VEMBREL_XPL_400_PATH);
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
        if (!host.RunUntil([&] { return host.AircraftCount() == count; }, 60s))
        {
            std::fprintf(stderr, "only %d of %d aircraft shown\n", host.AircraftCount(), count);
            return 1;
        }
        host.Frames(50);
        const double perFrame = MeasureFrames(host, 500);
        std::printf("aircraft %5d: %9.1f us per frame (plugin flight loops, kit and host drawing)\n", count, perFrame);
        ui.reset();
    }
    ASIOCore_Shutdown();
    return 0;
}
