// The stand-in kit (SDK 4 flavour) in-process on the stand-in host: model library, matching, the per-frame
// aircraft loop, drawing through instances, labels, TCAS targets and AI control.
#include "standin/HostRunner.h"

#include "standin/Host.h"
#include "standin/Json.h"

#include "XPLMDataAccess.h"
#include "XPMPAircraft.h"
#include "XPMPMultiplayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using standin::JsonValue;
using standin::test::TempDir;

namespace
{

// The kit takes a plain function pointer for preferences, so the callback can record its calls
// only in a global. SetUp clears it to keep tests independent.
std::vector<std::string> g_prefsAsked;
// Answers by key alone and records section and key together. Unknown keys get the default that the
// kit passed in.
int Prefs(const char* section, const char* key, int dflt)
{
    g_prefsAsked.push_back(std::string(section) + "/" + key);
    if (std::strcmp(key, "model_matching") == 0)
        return 1;
    if (std::strcmp(key, "log_level") == 0)
        return 0;
    return dflt;
}

// Records the frame of each UpdatePosition and places the aircraft where the test says.
class Plane : public XPMP2::Aircraft
{
public:
    Plane(const std::string& type, const std::string& airline, const std::string& livery)
        : Aircraft(type, airline, livery)
    {
    }
    // Called by the kit during a frame. A test changes the fields between frames, and they take
    // effect at the next call.
    void UpdatePosition(float, int) override
    {
        ++updates;
        SetLocation(lat, lon, altFt);
        drawInfo.heading = 123;
        v[XPMP2::V_CONTROLS_GEAR_RATIO] = gear;
        // Ground state is set only when it changes, so one landing starts one touch-down. NAN on
        // the first placement means no touch-down; later changes pass 2 seconds.
        if (wantGround != IsOnGrnd())
            SetOnGrnd(wantGround, first ? NAN : 2.0f);
        // Cleared even if the ground state did not change, so an aircraft that starts in the air
        // shows a touch-down at its first landing.
        first = false;
    }
    int updates = 0;
    double lat = 48.36, lon = 11.79, altFt = 3000;
    float gear = 1;
    bool wantGround = false, first = true;
};

// The kit and the host run inside the test process, so their state would carry over from test to
// test. SetUp resets the host and TearDown cleans up the kit. Init is a separate step because some
// tests need to see it fail.
class Kit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        standin::HostConfig cfg;
        cfg.systemPath = m_dir.Path();
        cfg.logToFile = false;
        standin::Reset(cfg);
        standin::test::WriteCslLibrary(m_dir / "csl");
        g_prefsAsked.clear();
    }
    // Runs after the test's local aircraft are gone. It is also reached by a test that has already
    // cleaned up, so a second cleanup must do no harm.
    void TearDown() override { XPMPMultiplayerCleanup(); }
    // Both calls return an error text, and an empty one means success. The same folder serves as
    // the resource folder and as the package to load.
    void Init()
    {
        ASSERT_STREQ(XPMPMultiplayerInit("Kit Test", (m_dir / "csl").c_str(), Prefs, "A320", "KT"), "");
        ASSERT_STREQ(XPMPLoadCSLPackage((m_dir / "csl").c_str()), "");
    }
    JsonValue Snapshot() { return *standin::ParseJson(standin::SnapshotJson()); }
    // Time advances before the frame runs, so the first frame is at 0.1 and ten frames make one
    // second.
    void Frame() { standin::RunFrame(m_now += 0.1); }

    TempDir m_dir;
    double m_now = 0;
};

TEST_F(Kit, InitAsksPreferencesAndLoadsPackages)
{
    Init();
    // The comparison covers order and number: the log level is asked for first, and neither
    // preference is asked for twice.
    EXPECT_EQ(g_prefsAsked, (std::vector<std::string>{"debug/log_level", "debug/model_matching"}));
    EXPECT_EQ(XPMPGetNumberOfInstalledModels(), 4);
    EXPECT_NE(standin::DebugLogText().find("KT/XPMP2"), std::string::npos);
}

TEST_F(Kit, LoadFailuresAreReportedAsText)
{
    ASSERT_STREQ(XPMPMultiplayerInit("Kit Test", (m_dir / "csl").c_str(), nullptr, "A320", nullptr), "");
    // The text is copied into a string, so the check does not depend on how long the kit keeps the
    // returned pointer valid.
    std::string missing = XPMPLoadCSLPackage((m_dir / "nothing").c_str());
    EXPECT_NE(missing.find("not found"), std::string::npos);
    standin::test::WriteFile(m_dir / "empty/readme.txt", "no packages here");
    std::string empty = XPMPLoadCSLPackage((m_dir / "empty").c_str());
    EXPECT_NE(empty.find("No CSL package"), std::string::npos);
    EXPECT_EQ(XPMPGetNumberOfInstalledModels(), 0);
    // The kit has to be shut down before it is initialised again, this time with a resource folder
    // that does not exist.
    XPMPMultiplayerCleanup();
    std::string noResources = XPMPMultiplayerInit("Kit Test", (m_dir / "nothing").c_str(), nullptr, "A320", nullptr);
    EXPECT_NE(noResources.find("Resource folder not found"), std::string::npos);
}

TEST_F(Kit, MatchesLiveryThenAirlineThenTypeThenDefault)
{
    Init();
    struct Case
    {
        const char *type, *airline, *livery, *model;
    } cases[] = {
        {"A320", "DLH", "D-AIAB", "A320_DLH_AIAB"},
        {"A320", "DLH", "D-AIXX", "A320_DLH_AIAB"},  // same airline: first model of that airline
        {"a320", "dlh", "d-aiab", "A320_DLH_AIAB"},  // case does not matter
        {"A320", "BAW", "", "A320_DLH_AIAB"},        // type only: first A320
        {"B738", "XYZ", "", "B738_XYZ"},
        {"B738", "ABC", "", "B738_XYZ"},
        {"C172", "", "", "A320_DLH_AIAB"},  // unknown type: the default type
    };
    for (const auto& c : cases)
    {
        // The aircraft is destroyed at the end of each pass, so no case can be influenced by the
        // one before.
        Plane p(c.type, c.airline, c.livery);
        EXPECT_EQ(p.GetModelName(), c.model) << c.type << " " << c.airline << " " << c.livery;
    }
    Plane p("A320", "BAW", "");
    // Changing the model of a living aircraft has to go through the same matching as creating one.
    p.ChangeModel("B738", "XYZ", "");
    EXPECT_EQ(p.GetModelName(), "B738_XYZ");
    EXPECT_NE(standin::DebugLogText().find("Model match for B738 XYZ"), std::string::npos);
}

TEST_F(Kit, UpdatesEveryAircraftOncePerFrameAndDrawsItThroughAnInstance)
{
    Init();
    // Held by pointer so that one aircraft can be deleted in the middle of the test.
    auto a = std::make_unique<Plane>("A320", "DLH", "D-AIAB");
    auto b = std::make_unique<Plane>("B738", "XYZ", "");
    b->lat = 48.5;
    b->gear = 0.25f;
    Frame();
    Frame();
    EXPECT_EQ(a->updates, 2);
    EXPECT_EQ(b->updates, 2);
    auto drawn = Snapshot()["aircraft"];
    ASSERT_EQ(drawn.Size(), 2u);
    EXPECT_EQ(drawn[0]["source"].Str(), "instance");
    EXPECT_NE(drawn[0]["object"].Str().find("airbus/a320.obj"), std::string::npos);
    EXPECT_NE(drawn[1]["object"].Str().find("boeing/b738.obj"), std::string::npos);
    EXPECT_NEAR(drawn[1]["lat"].Num(), 48.5, 1e-4);
    EXPECT_NEAR(drawn[1]["alt_ft"].Num(), 3000, 0.1);
    EXPECT_EQ(drawn[1]["heading"].Num(), 123);
    EXPECT_EQ(drawn[1]["values"]["libxplanemp/controls/gear_ratio"].Num(), 0.25);
    // Each animation value must be reported, not just those the aircraft has set.
    EXPECT_EQ(drawn[1]["values"].Size(), static_cast<size_t>(XPMP2::V_COUNT));
    // The kit's own report: the model chosen for what was asked, position and values.
    JsonValue kit = Snapshot()["kit_aircraft"];
    ASSERT_EQ(kit.Size(), 2u);
    EXPECT_EQ(kit[0]["model"].Str(), "A320_DLH_AIAB");
    EXPECT_EQ(kit[0]["livery"].Str(), "D-AIAB");
    EXPECT_EQ(kit[1]["model"].Str(), "B738_XYZ");
    EXPECT_EQ(kit[1]["icao"].Str(), "B738");
    // The kit keeps the latitude as it was given, hence the tight tolerance. The drawn position
    // passes through float local coordinates and is compared to 1e-4.
    EXPECT_NEAR(kit[1]["lat"].Num(), 48.5, 1e-9);
    EXPECT_EQ(kit[1]["values"]["libxplanemp/controls/gear_ratio"].Num(), 0.25);
    // The position drawn is the one set in the same frame.
    b->lat = 48.6;
    Frame();
    EXPECT_NEAR(Snapshot()["aircraft"][1]["lat"].Num(), 48.6, 1e-4);
    b.reset();
    Frame();
    EXPECT_EQ(Snapshot()["aircraft"].Size(), 1u);
    a->SetVisible(false);
    Frame();
    EXPECT_EQ(Snapshot()["aircraft"].Size(), 0u);
    // Five frames have run in total, including the one after hiding: an invisible aircraft is not
    // drawn but still updated.
    EXPECT_EQ(a->updates, 5);
}

// An aircraft whose update makes or deletes others while the kit walks the list.
class Churner : public Plane
{
public:
    using Plane::Plane;
    void UpdatePosition(float elapsed, int counter) override
    {
        // The base update runs first, so this aircraft is counted and placed before the list is
        // changed under the walk.
        Plane::UpdatePosition(elapsed, counter);
        if (toDelete)
            toDelete->reset();
        // The request is cleared after use, so it acts in one frame only.
        toDelete = nullptr;
        if (toMake)
            *toMake = std::make_unique<Plane>("B738", "", "");
        toMake = nullptr;
    }
    // Points at the test's own unique_ptr, so that deleting through it leaves the test with a null
    // pointer instead of a dangling one.
    std::unique_ptr<Plane>* toDelete = nullptr;
    std::unique_ptr<Plane>* toMake = nullptr;
};

TEST_F(Kit, AnUpdateThatMakesOrDeletesAircraftLeavesTheRestUpdatedOnceAndDrawn)
{
    Init();
    auto first = std::make_unique<Plane>("A320", "", "");
    auto churner = std::make_unique<Churner>("A320", "", "");
    auto victim = std::make_unique<Plane>("A320", "", "");
    auto last = std::make_unique<Plane>("A320", "", "");
    // A latitude of its own makes the victim recognisable: after its deletion, all drawn aircraft
    // must be at 48.36. It was created after the churner, so its turn in the walk has not yet come
    // when it is deleted.
    victim->lat = 48.9;
    Frame();
    ASSERT_EQ(Snapshot()["aircraft"].Size(), 4u);

    // Deleted by an update earlier in the same walk: not updated, not drawn; the rest once each.
    churner->toDelete = &victim;
    Frame();
    EXPECT_EQ(victim, nullptr);
    EXPECT_EQ(first->updates, 2);
    EXPECT_EQ(churner->updates, 2);
    // The last aircraft comes after the gap, so its count shows that the walk neither stopped
    // there nor visited it twice.
    EXPECT_EQ(last->updates, 2);
    auto drawn = Snapshot()["aircraft"];
    ASSERT_EQ(drawn.Size(), 3u);
    for (size_t i = 0; i < drawn.Size(); ++i)
        EXPECT_NEAR(drawn[i]["lat"].Num(), 48.36, 1e-4);

    // Made by an update: drawn at once, updated from the next frame on; the others once each.
    std::unique_ptr<Plane> made;
    churner->toMake = &made;
    Frame();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->updates, 0);
    EXPECT_EQ(first->updates, 3);
    EXPECT_EQ(last->updates, 3);
    EXPECT_EQ(Snapshot()["aircraft"].Size(), 4u);
    Frame();
    EXPECT_EQ(made->updates, 1);
    EXPECT_EQ(last->updates, 4);
}

TEST_F(Kit, TouchDownShowsOnlyAfterTheFirstPlacement)
{
    Init();
    Plane p("A320", "", "");
    p.wantGround = true;  // first placed on the ground: no touch-down
    Frame();
    auto values = Snapshot()["aircraft"][0]["values"];
    EXPECT_EQ(values["libxplanemp/misc/touch_down"].Num(), 0);
    EXPECT_EQ(values["libxplanemp/controls/weight_on_wheels"].Num(), 1);
    p.wantGround = false;
    // One frame in the air is needed, because a touch-down starts only on the change from air to
    // ground.
    Frame();
    p.wantGround = true;  // a landing: two seconds of touch-down
    Frame();
    EXPECT_EQ(Snapshot()["aircraft"][0]["values"]["libxplanemp/misc/touch_down"].Num(), 1);
    // 21 frames of 0.1 s are 2.1 s, just past the 2 s of touch-down.
    for (int i = 0; i < 21; ++i)
        Frame();
    EXPECT_EQ(Snapshot()["aircraft"][0]["values"]["libxplanemp/misc/touch_down"].Num(), 0);
}

TEST_F(Kit, LabelsFollowTheSwitch)
{
    Init();
    Plane p("A320", "", "");
    p.label = "DLH123";
    Frame();
    // Takes a new snapshot at each call, so it can be used before and after the switch.
    auto labelsDrawn = [&]() {
        auto callbacks = Snapshot()["draw_callbacks"];
        for (size_t i = 0; i < callbacks.Size(); ++i)
            for (size_t k = 0; k < callbacks[i]["strings"].Size(); ++k)
                if (callbacks[i]["strings"][k]["text"].Str() == "DLH123")
                    return true;
        return false;
    };
    EXPECT_TRUE(labelsDrawn());
    XPMPEnableAircraftLabels(false);
    // Labels are recorded while a frame is drawn, so the switch shows only after another frame.
    Frame();
    EXPECT_FALSE(labelsDrawn());
    EXPECT_FALSE(XPMPDrawingAircraftLabels());
}

TEST_F(Kit, AiControlFillsTcasTargetsUntilReleased)
{
    Init();
    Plane near("A320", "", ""), far("B738", "", "");
    near.lat = 48.36;
    far.lat = 49.5;
    far.aiPrio = 1;
    // The refusal is tried first, and the same call must succeed once the other plugin lets go: a
    // failed attempt must not block later ones.
    standin::SetAiHeldByOtherPlugin(true);
    std::string refused = XPMPMultiplayerEnable();
    EXPECT_FALSE(refused.empty());
    EXPECT_FALSE(XPMPHasControlOfAIAircraft());
    standin::SetAiHeldByOtherPlugin(false);
    EXPECT_STREQ(XPMPMultiplayerEnable(), "");
    EXPECT_STREQ(XPMPMultiplayerEnable(), "");  // held already: empty at once
    EXPECT_TRUE(XPMPHasControlOfAIAircraft());
    Frame();
    auto tcas = Snapshot()["tcas"];
    EXPECT_EQ(tcas["override"].Num(), 1);
    ASSERT_EQ(tcas["targets"].Size(), 2u);
    EXPECT_EQ(tcas["targets"][0]["modeS_id"].Num(), near.GetModeS_ID());  // nearer first
    EXPECT_NEAR(tcas["targets"][1]["lat"].Num(), 49.5, 1e-4);
    // The kit takes feet and the target is in metres: 3000 ft is 914.4 m.
    EXPECT_NEAR(tcas["targets"][1]["ele_m"].Num(), 3000 * 0.3048, 0.1);
    // The check on the order of targets relies on this: with equal IDs it would pass either way
    // round.
    EXPECT_NE(near.GetModeS_ID(), far.GetModeS_ID());
    XPMPMultiplayerDisable();
    EXPECT_FALSE(XPMPHasControlOfAIAircraft());
    // The targets are examined after another frame, to show that the frame loop does not fill them
    // again once control is released.
    Frame();
    tcas = Snapshot()["tcas"];
    EXPECT_EQ(tcas["override"].Num(), 0);
    EXPECT_EQ(tcas["targets"].Size(), 0u);
    EXPECT_EQ(Snapshot()["ai"]["controller"].Num(), -1);
}

TEST_F(Kit, CleanupStopsTheFrameLoopAndLeavesAircraftHarmless)
{
    Init();
    auto p = std::make_unique<Plane>("A320", "", "");
    Frame();
    XPMPMultiplayerCleanup();
    // With the frame loop gone, this frame must not reach the aircraft, so its count stays at 1.
    Frame();
    EXPECT_EQ(p->updates, 1);
    EXPECT_EQ(Snapshot()["aircraft"].Size(), 0u);
    EXPECT_EQ(standin::FindPlugin("x"), -1);
    // The animation datarefs belong to the kit and have to disappear with it.
    EXPECT_EQ(XPLMFindDataRef("libxplanemp/controls/gear_ratio"), nullptr);
    // The entry is missing altogether, which differs from an empty list of a kit that is running
    // without aircraft.
    EXPECT_FALSE(Snapshot().Has("kit_aircraft"));
    p.reset();  // destroying after cleanup is fine
}

}  // namespace
