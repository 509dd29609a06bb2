// Cost of the TCAS logic per round of position reports: every track is updated once (with the
// traffic thread's calls per report: update_track, get_vspeed, aural and, at RA level, the
// coordination letter) while the own aircraft moves, one simulated second per round.
#include "vembrel/core/TCASUnit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
struct Intruder
{
    std::string callsign;
    double latitude, longitude, altitude, track, speed, verticalSpeed;
};

void BM_TCASReportRound(benchmark::State& state)
{
    const int tracks = static_cast<int>(state.range(0));
    auto now = std::make_shared<time_t>(1'700'000'000);
    TCAS2::tcas_unit unit([now] { return *now; });
    std::mt19937 random(7);
    std::uniform_real_distribution<double> offset(-0.2, 0.2), course(0, 360), speed(150, 480), level(-3000, 3000);
    std::vector<Intruder> intruders;
    for (int i = 0; i < tracks; ++i)
        intruders.push_back({"T" + std::to_string(i), 47 + offset(random), 8 + offset(random), 15000 + level(random),
                             course(random), speed(random), level(random) / 3});
    double ownLatitude = 47, ownLongitude = 8;

    for (auto _ : state)
    {
        ++*now;
        ownLatitude += 300.0 / 3600 / 60;
        unit.update_position("OWN", ownLatitude, ownLongitude, 15000);
        for (auto& t : intruders)
        {
            const double nm = t.speed / 3600;
            t.latitude += std::cos(t.track * M_PI / 180) * nm / 60;
            t.longitude += std::sin(t.track * M_PI / 180) * nm / 60 / std::cos(t.latitude * M_PI / 180);
            t.altitude += t.verticalSpeed / 60;
            const int levelNow = unit.update_track(t.callsign, t.latitude, t.longitude, static_cast<int>(t.altitude));
            benchmark::DoNotOptimize(unit.get_vspeed(t.callsign));
            benchmark::DoNotOptimize(unit.aural());
            if (levelNow == 4)
                benchmark::DoNotOptimize(unit.resolution_code());
        }
    }
    state.SetItemsProcessed(state.iterations() * tracks);
    state.counters["tracks"] = tracks;
}
}  // namespace

BENCHMARK(BM_TCASReportRound)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
