// The older build's instancing adapter against a host without instancing: its own instance list,
// the draw callback, and handles used wrongly (destroyed twice, null, unknown).

#include "PluginHost.h"

#include "vembrel/xpl/XPLMInstanceWrapper.h"

#include <XPLMScenery.h>

#include <gtest/gtest.h>

namespace
{

// Draws objects on a host set to the Older mode, where the adapter keeps its own list of instances
// and draws them from a callback during the frame. SetUp loads one object; the tests make
// instances of it, call XPLMInstanceInit, run frames and count what the host drew.
// XPLMInstanceCleanup in TearDown ends the adapter's work before the next test resets the host.
// Frame time grows through the shared field now.
class InstancingAdapterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        simDir = std::filesystem::temp_directory_path() / ("tarvelin_instancing_" + std::to_string(::getpid()));
        xpltest::WriteFile(simDir / "plane.obj", "I\n800\nOBJ\nANIM_show 0 1 test/anim/gear\n");
        standin::HostConfig config;
        config.mode = standin::SdkMode::Older;
        config.systemPath = simDir.string();
        config.logToFile = false;
        standin::Reset(config);
        // The object's ANIM line and the gear entry in the first test's name list refer to this
        // dataref, so it is defined after Reset and before the object loads.
        standin::SimDefine("test/anim/gear", "float");
        object = XPLMLoadObject((simDir / "plane.obj").c_str());
        ASSERT_NE(object, nullptr);
    }

    void TearDown() override
    {
        XPLMInstanceCleanup();
        std::error_code ec;
        std::filesystem::remove_all(simDir, ec);
    }

    std::filesystem::path simDir;
    XPLMObjectRef object = nullptr;
    double now = 0.0;
};

TEST_F(InstancingAdapterTest, DrawsItsInstancesWithTheirValues)
{
    // The list ends with a null pointer, and values are matched to names by position: 0.75 goes to
    // the gear, 1.0 to a name that SetUp does not define.
    const char* names[] = {"test/anim/gear", "test/anim/absent", nullptr};
    XPLMInstanceRef a = XPLMCreateInstance(object, names);
    XPLMInstanceRef b = XPLMCreateInstance(object, nullptr);
    ASSERT_EQ(XPLMInstanceEmulatedCount(), 2u);
    XPLMInstanceInit();

    XPLMDrawInfo_t where{};
    where.structSize = sizeof(where);
    where.x = 10.0f;
    const float values[] = {0.75f, 1.0f};
    XPLMInstanceSetPosition(a, &where, values);
    XPLMInstanceSetPosition(b, &where, nullptr);  // values stay as they were
    standin::RunFrame(now += 0.02);
    EXPECT_EQ(standin::CountDrawnObjects(), 2);
    EXPECT_NE(standin::SnapshotJson().find("0.75"), std::string::npos);

    // A render pass that is not the normal one draws nothing of ours.
    if (standin::SimSetNumber("sim/graphics/view/plane_render_type", 2))
    {
        standin::RunFrame(now += 0.02);
        EXPECT_EQ(standin::CountDrawnObjects(), 0);
        standin::SimSetNumber("sim/graphics/view/plane_render_type", 1);
    }

    XPLMDestroyInstance(a);
    XPLMDestroyInstance(b);
    standin::RunFrame(now += 0.02);
    EXPECT_EQ(standin::CountDrawnObjects(), 0);
}

TEST_F(InstancingAdapterTest, WrongHandlesAreHarmless)
{
    XPLMInstanceRef a = XPLMCreateInstance(object, nullptr);
    XPLMDestroyInstance(a);
    XPLMDestroyInstance(a);  // twice
    XPLMDestroyInstance(nullptr);
    XPLMDrawInfo_t where{};
    where.structSize = sizeof(where);
    const float values[] = {1.0f};
    XPLMInstanceSetPosition(nullptr, &where, values);
    XPLMInstanceSetPosition(a, &where, values);  // already destroyed
    EXPECT_EQ(XPLMInstanceEmulatedCount(), 0u);

    // The frame now runs with an empty list: the one instance made here is already destroyed, so
    // nothing may be drawn.
    XPLMInstanceInit();
    standin::RunFrame(now += 0.02);
    EXPECT_EQ(standin::CountDrawnObjects(), 0);
}

}  // namespace
