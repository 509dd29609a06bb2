// The alert window against the stand-in host: placement, growth, expiry, hiding and dragging, on a
// process clock the test moves by hand.

#include "PluginHost.h"

#include "vembrel/xpl/AlertWindow.h"
#include "vembrel/xpl/SimColours.h"

#include "common/SystemUtility.h"

#include <gtest/gtest.h>

namespace
{

const standin::JsonValue* AlertWindow(const standin::JsonValue& snapshot)
{
    for (const auto& w : snapshot["windows"].array)
        if (w["right"].Num() == 1920)
            return &w;
    return nullptr;
}

TEST(AlertWindowTest, ShowsLinesForTheirTimeThenHidesAndCanBeDragged)
{
    standin::HostConfig config;
    config.systemPath = std::filesystem::temp_directory_path().string();
    config.logToFile = false;
    config.screenWidth = 1920;
    config.screenHeight = 1080;
    standin::Reset(config);
    SystemUtility::SetTestClock(10'000'000);
    double now = 0.0;
    auto frame = [&] {
        standin::RunFrame(now += 0.02);
        return standin::ParseJson(standin::SnapshotJson()).value_or(standin::JsonValue{});
    };

    CreateMsgWindow(8000, colGreen, "first %s");
    auto s = frame();
    ASSERT_NE(AlertWindow(s), nullptr) << standin::SnapshotJson();
    EXPECT_EQ((*AlertWindow(s))["left"].Num(), 1520);
    EXPECT_EQ((*AlertWindow(s))["top"].Num(), 1030);
    EXPECT_EQ((*AlertWindow(s))["bottom"].Num(), 990);

    SystemUtility::AdvanceTestClock(3000);
    CreateMsgWindow(8000, colRed, "second");
    s = frame();
    const auto* w = AlertWindow(s);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ((*w)["bottom"].Num(), 950);  // two lines: 80 px
    ASSERT_EQ((*w)["strings"].Size(), 2u);
    EXPECT_EQ((*w)["strings"][0]["text"].Str(), "first %s");  // shown literally
    EXPECT_EQ((*w)["strings"][0]["y"].Num(), 1010);
    EXPECT_EQ((*w)["strings"][1]["y"].Num(), 970);

    // The first expires 3 s before the second, which moves up a line; the window keeps its height.
    SystemUtility::AdvanceTestClock(5001);
    frame();
    s = frame();
    w = AlertWindow(s);
    ASSERT_EQ((*w)["strings"].Size(), 1u);
    EXPECT_EQ((*w)["strings"][0]["text"].Str(), "second");
    EXPECT_EQ((*w)["strings"][0]["y"].Num(), 1010);
    EXPECT_EQ((*w)["bottom"].Num(), 950);

    // Both gone: the window hides a frame later.
    SystemUtility::AdvanceTestClock(3000);
    frame();
    SystemUtility::AdvanceTestClock(2);
    s = frame();
    EXPECT_FALSE((*AlertWindow(s))["visible"].boolean);

    // A new line shows it again; a drag by (+30, -10) moves the kept position.
    CreateMsgWindow(8000, nullptr, "third");
    frame();
    EXPECT_TRUE(standin::Mouse(1600, 1020, 1));
    EXPECT_TRUE(standin::Mouse(1630, 1010, 2));
    EXPECT_TRUE(standin::Mouse(1630, 1010, 3));
    const AlertWindowState state = GetAlertWindowState();
    EXPECT_EQ(state.left, 1550);
    EXPECT_EQ(state.top, 1020);

    DestroyMsgWindow();
    SystemUtility::ClearTestClock();
}

}  // namespace
