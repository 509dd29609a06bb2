// Cost of one 16 ms interpolation tick over 1000 network aircraft, as a share of one core
// (share_of_core_pct = time per tick / 16 ms). New reports arrive every 5 s per aircraft.
#include "common/SystemUtility.h"
#include "vembrel/core/Interpolator.h"
#include "vembrel/core/MultiPlayerManager.h"
#include "vembrel/core/SimulatorData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <string>
#include <vector>

namespace
{
constexpr int kTicksPerReport = 5000 / 16;

std::unique_ptr<PlanePosition> Report(int aircraft, uint32_t time)
{
    auto p = std::make_unique<PlanePosition>(time);
    p->m_latitude = 47 + aircraft * 1e-4 + time * 1e-9;
    p->m_longitude = 8 + aircraft * 1e-4;
    p->m_altitude = 10000 + time * 1e-3;
    p->m_heading = (aircraft * 7) % 360;
    p->m_receivedTime = time;
    return p;
}

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Time per tick as a percentage of the 16 ms period.
void SetShare(benchmark::State& state, double cpuSeconds)
{
    if (state.iterations() > 0)
        state.counters["share_of_core_pct"] = 100.0 * cpuSeconds / static_cast<double>(state.iterations()) / 0.016;
}

// The interpolators alone, as the tick drives them.
void BM_InterpolatorTick(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<Interpolator>> interpolators;
    uint32_t now = 1'000'000;
    for (int i = 0; i < count; ++i)
    {
        interpolators.push_back(std::make_unique<Interpolator>());
        interpolators.back()->AddPosition(Report(i, now - 5000));
        interpolators.back()->AddPosition(Report(i, now));
    }
    uint64_t tick = 0;
    const double cpu0 = ProcessCpuSeconds();
    for (auto _ : state)
    {
        now += 16;
        ++tick;
        for (int i = 0; i < count; ++i)
        {
            Interpolator& in = *interpolators[size_t(i)];
            if ((tick + uint64_t(i)) % kTicksPerReport == 0)
                in.AddPosition(Report(i, now));
            in.SetRenderDelay(4900, 10);
            PlanePosition* out = in.GetInterpolatedPosition();
            if (in.CalculateGoal(now))
                in.CalculatePosition(out, now);
            benchmark::DoNotOptimize(out->m_latitude);
        }
    }
    SetShare(state, ProcessCpuSeconds() - cpu0);
    state.SetItemsProcessed(state.iterations() * count);
}

class NullListener : public IMultiPlayerListener
{
public:
    void OnCreateAircraft(std::shared_ptr<MultiPlayerAircraft>) override {}
    void OnDeleteAircraft(std::shared_ptr<MultiPlayerAircraft>) override {}
    void OnUpdateAircraft(std::shared_ptr<MultiPlayerAircraft> a) override { benchmark::DoNotOptimize(a.get()); }
    void OnChangeAircraftModel(std::shared_ptr<MultiPlayerAircraft>) override {}
    void OnNetworkConnected() override {}
    void OnNetworkDisconnected() override {}
};

// The traffic manager's own thread with 1000 spawned aircraft, its timers at their real periods:
// the process's CPU time over the wall time is the traffic thread's share of one core (the
// benchmark's thread only sleeps).
void BM_TrafficThreadShare(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    vembrel::SimulatorData own;
    MultiPlayerManager manager{own};
    NullListener listener;
    manager.AddListener("XPLInterface", &listener);
    const uint32_t now = MultiPlayerManager::Now();
    std::vector<std::shared_ptr<MultiPlayerAircraft>> aircraft;
    for (int i = 0; i < count; ++i)
    {
        auto a = std::make_shared<MultiPlayerAircraft>();
        a->m_callsign = "A" + std::to_string(i);
        a->m_lastUpdate = now + 3'600'000;  // no time-out during the run
        a->m_interpolator.AddPosition(Report(i, now - 5000));
        a->m_interpolator.AddPosition(Report(i, now));
        a->m_spawned = true;
        manager.RegisterAircraft(a);
        aircraft.push_back(a);
    }
    manager.Start();
    double cpuSeconds = 0, wallSeconds = 0;
    for (auto _ : state)
    {
        const double cpu0 = ProcessCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        cpuSeconds += ProcessCpuSeconds() - cpu0;
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    }
    manager.Shutdown();
    state.counters["traffic_thread_core_pct"] = 100.0 * cpuSeconds / wallSeconds;
}
}  // namespace

BENCHMARK(BM_InterpolatorTick)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrafficThreadShare)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
