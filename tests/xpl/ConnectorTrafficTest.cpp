// The connector's traffic tasks in-process against the stand-in host: duplicate spawns, removed
// records, updates of aircraft not shown, posting after shutdown, and drawn aircraft following
// their records frame by frame.

#include "PluginHost.h"

#include "vembrel/xpl/XPlaneConnector.h"
#include "vembrel/xpl/XPlaneMultiplayerAircraft.h"

#include "vembrel/core/MultiPlayerAircraft.h"
#include "vembrel/core/PlaneParams.h"
#include "vembrel/core/PluginCore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace
{

std::shared_ptr<MultiPlayerAircraft> Record(const std::string& callsign, const std::string& model)
{
    auto record = std::make_shared<MultiPlayerAircraft>();
    record->m_callsign = callsign;
    record->SetModel(model);
    PlanePosition position;
    position.m_latitude = 50.01;
    position.m_longitude = 8.01;
    position.m_altitude = 3000.0;
    record->SetRenderedPosition(position);
    return record;
}

class ConnectorTrafficTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        simDir = std::filesystem::temp_directory_path() / ("tarvelin_connector_" + std::to_string(::getpid()));
        const auto csl = simDir / "Resources" / "plugins" / "ZARN_CSL" / "TestPackage";
        xpltest::WriteFile(csl / "xsb_aircraft.txt", "OBJ8_AIRCRAFT A320\nOBJ8 SOLID YES a320.obj\nICAO A320\n");
        xpltest::WriteFile(csl / "a320.obj", "I\n800\nOBJ\n");
        standin::HostConfig config;
        config.systemPath = simDir.string();
        config.logToFile = false;
        standin::Reset(config);
        // The core the plugin's start would have made: the connector's aircraft read the own one.
        PluginCore::Create();
        connector = XPlaneConnector::GetInstance();
        connector->InitXPMP();
    }

    void TearDown() override
    {
        // The connector goes with its core, as at the plugin's stop.
        XPlaneConnector::Destroy();
        PluginCore::Destroy();
        std::error_code ec;
        std::filesystem::remove_all(simDir, ec);
    }

    std::filesystem::path simDir;
    XPlaneConnector* connector = nullptr;
};

TEST_F(ConnectorTrafficTest, DuplicateSpawnKeepsTheLiveAircraftDrawn)
{
    auto first = Record("DLH123", "A320DLH");
    auto second = Record("DLH123", "A320DLH");
    connector->OnCreateAircraft(first);
    connector->Update();
    EXPECT_EQ(connector->DrawnRecord("DLH123"), first);
    EXPECT_TRUE(first->m_inSimulator);

    // A second network aircraft under the same callsign takes the simulator aircraft over.
    connector->OnCreateAircraft(second);
    connector->Update();
    EXPECT_EQ(connector->DrawnRecord("DLH123"), second);
    EXPECT_EQ(connector->ShownCount(), 2u);

    // Removing the replaced one forgets it and leaves the live one drawn.
    first->m_removed = true;
    connector->OnUpdateAircraft(first);
    connector->Update();
    EXPECT_EQ(connector->DrawnRecord("DLH123"), second);
    EXPECT_FALSE(first->m_inSimulator);
    EXPECT_EQ(connector->ShownCount(), 1u);

    // The same spawn twice changes nothing; removing the live one drops the aircraft.
    connector->OnCreateAircraft(second);
    connector->OnDeleteAircraft(second);
    connector->OnDeleteAircraft(second);
    connector->Update();
    EXPECT_EQ(connector->DrawnRecord("DLH123"), nullptr);
    EXPECT_EQ(connector->ShownCount(), 0u);
}

TEST_F(ConnectorTrafficTest, RemovedOrUnknownAircraftAreNeverCreated)
{
    auto removed = Record("AFR1", "A320AFR");
    removed->m_removed = true;
    auto unknown = Record("BAW2", "A320BAW");
    connector->OnCreateAircraft(removed);
    connector->OnUpdateAircraft(unknown);
    connector->OnChangeAircraftModel(unknown);
    connector->Update();
    EXPECT_EQ(connector->ShownCount(), 0u);
    EXPECT_FALSE(removed->m_inSimulator);
}

// Thousands of aircraft are updated by the traffic thread many times a second: a drawn aircraft
// takes its record's new position and parameters word at its next frame by itself, with no task
// per update in between.
TEST_F(ConnectorTrafficTest, DrawnAircraftFollowsItsRecordEveryFrameWithoutUpdateTasks)
{
    auto record = Record("DLH123", "A320DLH");
    XPlaneMultiplayerAircraft plane("A320", "DLH", "", record);
    int frame = 0;
    plane.UpdatePosition(0.02f, ++frame);
    EXPECT_NEAR(plane.GetLat(), 50.01, 1e-9);

    PlanePosition moved = record->GetRenderedPosition();
    moved.m_latitude = 50.02;
    record->SetRenderedPosition(moved);
    record->m_planeParams = 1u << PlaneParams::kGearDownBit;
    plane.UpdatePosition(0.02f, ++frame);
    EXPECT_NEAR(plane.GetLat(), 50.02, 1e-9);

    // The gear ramps down over seconds of the process clock: it has started once it is off zero.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (plane.v[XPMP2::V_CONTROLS_GEAR_RATIO] == 0.0f && std::chrono::steady_clock::now() < deadline)
        plane.UpdatePosition(0.02f, ++frame);
    EXPECT_GT(plane.v[XPMP2::V_CONTROLS_GEAR_RATIO], 0.0f);
}

}  // namespace
