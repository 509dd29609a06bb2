// Per-frame work of the simulator side against the stand-in host with no plugin loaded:
// the own-aircraft exchange with SimulatorData, and one network aircraft's frame.

#include "vembrel/xpl/XPlaneConnector.h"
#include "vembrel/xpl/XPlaneMultiplayerAircraft.h"

#include "vembrel/core/MultiPlayerAircraft.h"
#include "vembrel/core/PluginCore.h"

#include <benchmark/benchmark.h>
#include <standin/Host.h>

#include <XPMPMultiplayer.h>

#include <filesystem>
#include <memory>

namespace
{

void ResetHost()
{
    standin::HostConfig config;
    config.systemPath = std::filesystem::temp_directory_path().string();
    config.logToFile = false;
    standin::Reset(config);
    standin::SimSetNumber("sim/flightmodel/position/latitude", 50.0);
    standin::SimSetNumber("sim/flightmodel/position/longitude", 8.0);
    // The core the plugin's start makes: the simulator side reads and writes its parts.
    PluginCore::Create();
}

void BM_OwnAircraftExchange(benchmark::State& state)
{
    ResetHost();
    XPlaneConnector* connector = XPlaneConnector::GetInstance();
    connector->BindSimulator();
    for (auto _ : state)
        connector->UpdateSimulatorData();
}
BENCHMARK(BM_OwnAircraftExchange);

void BM_NetworkAircraftFrame(benchmark::State& state)
{
    ResetHost();
    auto record = std::make_shared<MultiPlayerAircraft>();
    record->m_callsign = "DLH123";
    PlanePosition position;
    position.m_latitude = 50.01;
    position.m_longitude = 8.01;
    position.m_altitude = 3000.0;
    position.m_heading = 90.0;
    position.m_onGround = state.range(0) != 0;
    record->SetRenderedPosition(position);
    record->m_planeParams = 1u | (3u << 10) | (1u << 6) | (5u << 16);
    XPlaneMultiplayerAircraft plane("A320", "DLH", "", record);
    for (auto _ : state)
        plane.UpdatePosition(0.02f, 1);
}
BENCHMARK(BM_NetworkAircraftFrame)->Arg(0)->Arg(1)->ArgName("onGround");

}  // namespace

BENCHMARK_MAIN();
