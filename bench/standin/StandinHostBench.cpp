// Cost of one stand-in host frame with 500 kit aircraft (SDK 4 host, instancing): the kit's per-frame loop
// calling each aircraft's UpdatePosition (a minimal one here), the instance updates, the host's aircraft drawing
// phase, and with AI control the TCAS targets; and the cost of one observation snapshot of that scene.
#include "standin/Host.h"

#include "XPMPAircraft.h"
#include "XPMPMultiplayer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace
{

// Odd indices ask for A320 and even ones for B738, the two types that Scene's package declares.
// Each index lies 0.001 degrees further north and east, so index 499 sits at 48.499 N, 11.499 E.
class BenchAircraft : public XPMP2::Aircraft
{
public:
    BenchAircraft(int i)
        : Aircraft(i % 2 ? "A320" : "B738", "DLH", ""), m_lat(48.0 + i * 0.001), m_lon(11.0 + i * 0.001)
    {
    }
    void UpdatePosition(float, int counter) override
    {
        // The longitude creeps by a millionth of a degree per counter step, so the location handed
        // over changes from frame to frame.
        SetLocation(m_lat, m_lon + counter * 1e-6, 3000);
        drawInfo.heading = 90;
        v[XPMP2::V_CONTROLS_GEAR_RATIO] = 1;
    }

private:
    double m_lat, m_lon;
};

struct Scene
{
    std::string folder;
    std::vector<std::unique_ptr<BenchAircraft>> aircraft;
    double now = 0;

    Scene(int count, bool ai)
    {
        // mkdtemp writes the folder's real name over the X's, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/standin_bench_XXXXXX";
        folder = mkdtemp(pattern);
        std::filesystem::create_directories(folder + "/csl/pkg");
        // Each temporary stream closes its file at the end of its statement, so both files are
        // complete before the kit loads the package.
        std::ofstream(folder + "/csl/pkg/plane.obj")
            << "I\n800\nOBJ\nANIM_rotate 1 0 0 0 90 0 1 libxplanemp/controls/gear_ratio\n";
        std::ofstream(folder + "/csl/pkg/xsb_aircraft.txt")
            << "OBJ8_AIRCRAFT A320\nOBJ8 SOLID YES plane.obj\nICAO A320\nOBJ8_AIRCRAFT B738\nOBJ8 SOLID YES "
               "plane.obj\nICAO B738\n";
        standin::HostConfig cfg;
        cfg.systemPath = folder;
        cfg.logToFile = false;
        standin::Reset(cfg);
        standin::SetCurrentPlugin(standin::AddFakePlugin("bench.plugin", "Bench"));
        XPMPMultiplayerInit("Bench", (folder + "/csl").c_str(), nullptr, "A320", nullptr);
        XPMPLoadCSLPackage((folder + "/csl").c_str());
        for (int i = 0; i < count; ++i)
            aircraft.push_back(std::make_unique<BenchAircraft>(i));
        if (ai)
            XPMPMultiplayerEnable();
        // One frame runs here, outside any timed loop; the snapshot bench runs no other and
        // depends on it.
        Frame();
    }
    ~Scene()
    {
        // The aircraft must go before the kit is cleaned up; left to the member's own destruction,
        // they would go after it.
        aircraft.clear();
        XPMPMultiplayerCleanup();
        standin::TakeEvents();
        std::filesystem::remove_all(folder);
    }
    void Frame()
    {
        standin::RunFrame(now += 1.0 / 30);
        standin::TakeEvents();  // the host program writes these out every frame
    }
};

void BM_FrameWithKitAircraft(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state)
        scene.Frame();
    // Read after the loop, so it counts the objects of the last frame and shows whether the
    // aircraft were really drawn.
    state.counters["aircraft"] = static_cast<double>(standin::CountDrawnObjects());
}
// The run with no aircraft is the baseline to subtract; the last two differ only in AI control.
BENCHMARK(BM_FrameWithKitAircraft)->Args({0, 0})->Args({500, 0})->Args({500, 1})->Unit(benchmark::kMicrosecond);

void BM_SnapshotWithKitAircraft(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)), true);
    size_t bytes = 0;
    for (auto _ : state)
    {
        std::string json = standin::SnapshotJson();
        bytes = json.size();
        benchmark::DoNotOptimize(json);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SnapshotWithKitAircraft)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
