// The headless host program with the test plugin, in both host modes and both plugin builds: what it observes
// (JSON lines), how it lays out the simulator folder, and how it rejects bad input.
#include "standin/HostRunner.h"
#include "standin/Json.h"

#include <gtest/gtest.h>

#include <csignal>

#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <vector>

using standin::JsonValue;
using standin::test::HostRun;
using standin::test::ReadFile;
using standin::test::TempDir;
using standin::test::WriteFile;

namespace
{

// Each test gets a fresh temporary folder. SetUp writes the CSL library beside the future
// simulator folder, Start has it installed from there and loads a plugin, and Exec passes bare
// arguments for the cases where no plugin is meant to run.
class HostProgram : public ::testing::Test
{
protected:
    void SetUp() override { standin::test::WriteCslLibrary(m_dir / "csl"); }

    // Runs the plugin with the scenario; the simulator folder is m_dir/sim, with the CSL library installed.
    HostRun Start(const std::string& scenario, std::vector<std::string> extra, const char* plugin = STANDIN_PLUGIN_SDK4)
    {
        // The value has the form source=destination. The destination is relative to the simulator
        // folder, which is why drawn objects are later found under ZARN_CSL/airbus and
        // ZARN_CSL/boeing.
        extra.insert(extra.begin(), {"--install", (m_dir / "csl") + "=Resources/plugins/ZARN_CSL"});
        return standin::test::RunPlugin(plugin, scenario, extra, m_dir.Path());
    }
    HostRun Exec(const std::vector<std::string>& args) { return standin::test::RunHostProgram(args, m_dir.Path()); }

    TempDir m_dir;
};

// Without pacing the host does not wait for the clock, and at 20 frames a second each frame is
// 0.05 s of simulated time. A run time of 2 therefore means 40 frames, however quickly they are
// computed.
const std::vector<std::string> kFast = {"--no-pacing", "--rate", "20"};

std::vector<std::string> Fast(std::vector<std::string> more)
{
    // The shared options go in front, so a test's own options keep their order after them.
    more.insert(more.begin(), kFast.begin(), kFast.end());
    return more;
}

// Returns a copy of the first item with that name, or an empty JsonValue if the menu has none. The
// result can be indexed further, as with "submenu" below.
JsonValue FindItem(const JsonValue& menu, const std::string& name)
{
    for (size_t i = 0; i < menu["items"].Size(); ++i)
        if (menu["items"][i]["name"].Str() == name)
            return menu["items"][i];
    return {};
}

TEST_F(HostProgram, Sdk4PluginStartsDrawsAndStopsInsideTheSimulatorFolder)
{
    HostRun run = Start("t=0 terrain 450\n", Fast({"--run-time", "2"}));
    // An assertion rather than an expectation, because the lines below index into the output,
    // which a failed run may not have produced.
    ASSERT_EQ(run.status, 0) << run.stderrText;
    // The host runs from a copy of itself inside the simulator folder, which is the system path.
    std::string sim = std::filesystem::canonical(m_dir / "sim").string() + "/";
    EXPECT_TRUE(std::filesystem::exists(sim + "standin_host"));
    EXPECT_EQ(run.lines.front()["type"].Str(), "host_start");
    // The expected path was made canonical after the run, since canonical needs an existing
    // folder. It resolves symbolic links in the temporary path, and the slash added there is part
    // of what the host must report.
    EXPECT_EQ(run.lines.front()["system_path"].Str(), sim);
    EXPECT_TRUE(run.HasDebug("version 12100 sdk 400 path " + sim + " sep /"));
    EXPECT_TRUE(run.HasDebug("instancing symbol found"));
    EXPECT_TRUE(run.HasDebug("missing handle null"));
    EXPECT_TRUE(run.HasDebug("same handle 1"));
    EXPECT_TRUE(run.HasDebug("kit init ''"));
    // The empty quotes hold the error text, so '' means the load succeeded. The library written by
    // SetUp gives four models.
    EXPECT_TRUE(run.HasDebug("csl load '' models 4"));
    EXPECT_FALSE(run.HasDebug("missing dataref read non-zero"));
    EXPECT_NE(ReadFile(sim + "Log.txt").find("standintest: kit init ''"), std::string::npos);

    auto started = run.OfType("plugin_started");
    // Exactly one start is required before element 0 is read.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]["name"].Str(), "Standin Test Plugin");
    EXPECT_EQ(started[0]["signature"].Str(), "tarvelin.standin.test");
    ASSERT_EQ(run.OfType("plugin_enabled").size(), 1u);
    EXPECT_EQ(run.OfType("plugin_enabled")[0]["result"].Num(), 1);

    JsonValue snap = run.SnapshotAt(1.0);
    JsonValue sub = FindItem(snap["menus"], "Standin Test")["submenu"];
    EXPECT_EQ(sub["items"].Size(), 8u);
    // In the SDK's menu check states 2 is checked and 1 is unchecked. The window is shown at
    // start, so its item is checked; the menu test below expects 1 after hiding it.
    EXPECT_EQ(FindItem(sub, "Toggle window")["check"].Num(), 2);
    ASSERT_EQ(snap["windows"].Size(), 1u);
    JsonValue win = snap["windows"][0];
    // The size of the window creation record shows which SDK the plugin was built with. Six ints
    // and six pointers make 24 + 48 = 72 bytes in a 64-bit build; the newer fields, two ints and a
    // pointer, add 16 to give 88. The older build below reports 72.
    EXPECT_EQ(win["record_size"].Num(), 88);
    // Screen coordinates start at the lower left, so top is the larger vertical value: on 1920 x
    // 1080 the window's corner is at 1520, 1030. The mouse test relies on this position.
    EXPECT_EQ(win["left"].Num(), 1920 - 400);
    EXPECT_EQ(win["top"].Num(), 1080 - 50);
    EXPECT_EQ(win["boxes"].Size(), 1u);
    // One second at 20 frames a second is 20 drawn frames, so the text also shows that the
    // callback ran once per frame.
    EXPECT_EQ(win["strings"][0]["text"].Str(), "frames 20");
    // The percent sign must not be taken as a format directive, and the quotes must survive being
    // escaped in the JSON line and parsed back.
    EXPECT_EQ(win["strings"][1]["text"].Str(), "hello 100% \"literal\"");
    EXPECT_EQ(win["strings"][1]["font"].Num(), 18);
    EXPECT_EQ(snap["datarefs"]["standintest/online"].Num(), 7);
    EXPECT_EQ(snap["datarefs"]["standintest/com1_khz"].Num(), 122800);

    // At the end the plugin is disabled and stopped, and cleans up after itself.
    EXPECT_EQ(run.OfType("plugin_stopped").size(), 1u);
    EXPECT_EQ(run.OfType("window_destroyed").size(), 1u);
    // The sum of 49 has to match exactly, so a dataref that stays registered when the plugin stops
    // changes the count and fails the test.
    EXPECT_EQ(run.OfType("dataref_unregistered").size(), 6u + 43u);
    // The streamed part is evaluated only if the expectation fails, so element 0 is not read from
    // an empty list when there are no errors.
    EXPECT_TRUE(run.OfType("host_error").empty()) << run.OfType("host_error")[0]["text"].Str();
    EXPECT_EQ(run.lines.back()["type"].Str(), "host_end");
    EXPECT_EQ(run.lines.back()["status"].Num(), 0);
}

TEST_F(HostProgram, ScenarioDrivesDatarefsAndThePluginWritesBack)
{
    // The first line is a comment and must be skipped. The request at 1.0 makes the plugin write
    // to the simulator, and the com1 command at 1.5 comes after that write on purpose.
    HostRun run = Start("# radios, engines and a request through the plugin's own dataref\n"
                        "t=0 com1 118.005\n"
                        "t=0.5 engines 2 0.75 on\n"
                        "t=0.5 position 48.5 11.5 5000 270\n"
                        "t=1.0 set standintest/selcal 1\n"
                        "t=1.5 com1 122800\n",
                        Fast({"--run-time", "2", "--snapshot-every", "0.25"}));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    // The com1 command takes both units: 118.005 is read as MHz and becomes 118005 kHz, while
    // 122800 further down is already in kHz. The time lies before the request at 1.0, so the
    // plugin has not yet overwritten the radio.
    EXPECT_EQ(run.SnapshotAt(0.4)["datarefs"]["standintest/com1_khz"].Num(), 118005);
    JsonValue at1 = run.SnapshotAt(1.0);
    EXPECT_EQ(at1["datarefs"]["standintest/engines_running"].Num(), 2);
    // 0.75 has an exact binary form, so it survives storage as a float and can be compared without
    // a tolerance.
    EXPECT_EQ(at1["datarefs"]["standintest/throttle"].Num(), 0.75);
    EXPECT_NEAR(at1["datarefs"]["standintest/lat"].Num(), 48.5, 1e-4);
    // The plugin's writes, as events, once each.
    std::map<std::string, double> writes;
    // rfind with position 0 is a prefix test. It keeps writes to the simulator's datarefs and
    // drops the plugin's own standintest names, such as the selcal request.
    for (const auto& w : run.OfType("dataref_write"))
        if (w["name"].Str().rfind("sim/", 0) == 0)
            writes[w["name"].Str()] = w["value"].Num();
    EXPECT_EQ(writes["sim/cockpit2/radios/actuators/com1_frequency_hz_833"], 121500);
    EXPECT_EQ(writes["sim/cockpit/radios/transponder_code"], 7000);
    EXPECT_EQ(writes["sim/cockpit2/radios/actuators/audio_volume_com1"], 0.5);
    // The scenario's command at 1.5 is later than the plugin's 121500, so the last writer wins and
    // the plugin sees the new frequency.
    EXPECT_EQ(run.SnapshotAt(2.0)["datarefs"]["standintest/com1_khz"].Num(), 122800);
}

TEST_F(HostProgram, ScenarioCommandsSetTheOwnAircraft)
{
    // Commands at t=0 take effect before the plugin starts, so it logs version 10200 instead of
    // the default 12100. The watch on sim/test/extra comes before its define, which shows that a
    // name can be watched before it exists. The movement starts at 0.1 and the run ends at 1.1,
    // which leaves one second of flight.
    HostRun run = Start("t=0 version 10200\n"
                        "t=0 watch sim/cockpit/radios/com1_freq_hz sim/cockpit/radios/com2_stdby_freq_hz\n"
                        "t=0 watch sim/cockpit/radios/transponder_code sim/cockpit/radios/transponder_mode\n"
                        "t=0 watch sim/cockpit/radios/transponder_id sim/cockpit/electrical/beacon_lights_on\n"
                        "t=0 watch sim/cockpit/electrical/taxi_light_on sim/cockpit/switches/gear_handle_status\n"
                        "t=0 watch sim/aircraft/engine/acf_num_engines sim/flightmodel/engine/ENGN_thro\n"
                        "t=0 watch sim/flightmodel/engine/ENGN_running sim/flightmodel/engine/ENGN_propmode\n"
                        "t=0 watch sim/flightmodel/controls/flaprat sim/operation/prefs/replay_mode\n"
                        "t=0 watch sim/flightmodel/failures/onground_any sim/flightmodel/position/elevation\n"
                        "t=0 watch sim/flightmodel/position/latitude sim/flightmodel/position/psi sim/test/extra\n"
                        "t=0 watch standintest/online\n"
                        "t=0 define sim/test/extra float[2] 1.5,2.5\n"
                        "t=0.1 com1 118.005\n"
                        "t=0.1 com2_standby 121900\n"
                        "t=0.1 transponder 7000 alt\n"
                        "t=0.1 ident\n"
                        "t=0.1 lights beacon on\n"
                        "t=0.1 lights taxi on\n"
                        "t=0.1 gear up\n"
                        "t=0.1 engines 3 0.5 on\n"
                        "t=0.1 reverser on\n"
                        "t=0.1 flaps 0.5\n"
                        "t=0.1 replay on\n"
                        "t=0.1 ground off\n"
                        "t=0.1 position 48 11 10000 270\n"
                        "t=0.1 fly 360 0 600\n"
                        "t=0.2 unset sim/flightmodel/controls/flaprat\n",
                        Fast({"--run-time", "1.1", "--snapshot-every", "0"}));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(run.HasDebug("version 10200"));
    // Periodic snapshots are switched off with an interval of 0, so the watched values are taken
    // from the final snapshot, after the whole scenario has run.
    JsonValue w = run.Final()["watched"];
    // 118.005 MHz is 118005 kHz; divided by ten that is 11800.5, and the integer dataref keeps
    // 11800, losing the last 5 kHz.
    EXPECT_EQ(w["sim/cockpit/radios/com1_freq_hz"].Num(), 11800);  // tens of kHz in the old dataref
    EXPECT_EQ(w["sim/cockpit/radios/com2_stdby_freq_hz"].Num(), 12190);
    EXPECT_EQ(w["sim/cockpit/radios/transponder_code"].Num(), 7000);
    EXPECT_EQ(w["sim/cockpit/radios/transponder_mode"].Num(), 3);
    EXPECT_EQ(w["sim/cockpit/radios/transponder_id"].Num(), 1);
    EXPECT_EQ(w["sim/cockpit/electrical/beacon_lights_on"].Num(), 1);
    EXPECT_EQ(w["sim/cockpit/electrical/taxi_light_on"].Num(), 1);
    EXPECT_EQ(w["sim/cockpit/switches/gear_handle_status"].Num(), 0);
    EXPECT_EQ(w["sim/aircraft/engine/acf_num_engines"].Num(), 3);
    // Three engines fill indices 0 to 2. Index 2 is the last one set and index 3 must stay 0,
    // which catches a count that is off by one in either direction.
    EXPECT_EQ(w["sim/flightmodel/engine/ENGN_thro"][2].Num(), 0.5);
    EXPECT_EQ(w["sim/flightmodel/engine/ENGN_thro"][3].Num(), 0);
    EXPECT_EQ(w["sim/flightmodel/engine/ENGN_running"][2].Num(), 1);
    EXPECT_EQ(w["sim/flightmodel/engine/ENGN_propmode"][0].Num(), 3);
    // The flaps command gave this dataref 0.5 at 0.1 and unset removed it at 0.2. A removed
    // dataref appears as null, not as its last value or 0.
    EXPECT_TRUE(w["sim/flightmodel/controls/flaprat"].IsNull());
    EXPECT_EQ(w["sim/operation/prefs/replay_mode"].Num(), 1);
    EXPECT_EQ(w["sim/flightmodel/failures/onground_any"].Num(), 0);
    // The heading given by position stays at 270 although the aircraft then flies north, so fly
    // changes the track and leaves the heading alone.
    EXPECT_EQ(w["sim/flightmodel/position/psi"].Num(), 270);
    EXPECT_EQ(w["sim/test/extra"][1].Num(), 2.5);
    EXPECT_EQ(w["standintest/online"].Num(), 7);  // a plugin dataref, read through its accessor
    // One second north at 360 kt and climbing at 600 ft/min: 0.1 NM and 10 ft.
    EXPECT_NEAR(w["sim/flightmodel/position/latitude"].Num(), 48 + 0.1 / 60, 2e-4);
    // The dataref is in metres and is converted to feet here. 600 ft/min for one second is 10 ft,
    // so 10000 becomes 10010. For the latitude, 360 kt is 0.1 NM per second, and one nautical mile
    // is one minute, or 1/60 degree.
    EXPECT_NEAR(w["sim/flightmodel/position/elevation"].Num() / 0.3048, 10010, 1.0);
}

TEST_F(HostProgram, MenusWindowsInputAndMessages)
{
    // The press at 1600, 1020 falls inside the window, whose corner is at 1520, 1030. The drag
    // moves 30 right and 10 down, and the later wheel event at 1700, 1010 still hits the moved
    // window.
    HostRun run = Start("t=0 plugin xplanesdk.examples.DataRefEditor DataRefEditor\n"
                        "t=0.2 mouse down 1600 1020\n"
                        "t=0.2 mouse drag 1630 1010\n"
                        "t=0.2 mouse up 1630 1010\n"
                        "t=0.3 key x 1\n"
                        "t=0.3 wheel 1700 1010 0 -1\n"
                        "t=0.4 message xplanesdk.examples.DataRefEditor 111\n"
                        "t=0.4 message xplanesdk.examples.DataRefEditor 112\n"
                        "t=0.5 menu \"Standin Test\" \"Toggle window\"\n"
                        "t=0.6 observe\n",
                        Fast({"--run-time", "1.5"}));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    auto changed = run.OfType("window_changed");
    // The drag and the menu command both change the window, so at least two events are needed
    // before the first and last are examined.
    ASSERT_GE(changed.size(), 2u);
    EXPECT_EQ(changed[0]["left"].Num(), 1520 + 30);
    EXPECT_EQ(changed[0]["top"].Num(), 1030 - 10);
    EXPECT_FALSE(changed.back()["visible"].boolean);
    EXPECT_TRUE(run.HasDebug("standintest: key x flags 1"));
    EXPECT_TRUE(run.HasDebug("standintest: wheel 0 -1"));
    EXPECT_TRUE(run.HasDebug("standintest: DataRefEditor asks for the AI aircraft"));
    // The first and last occurrence are the same, so the text was logged once although two
    // messages were sent. The expectation above rules out that both searches found nothing.
    EXPECT_EQ(run.DebugText().find("asks for the AI aircraft"), run.DebugText().rfind("asks for the AI aircraft"));
    // The reason is checked to be sure that element 0 is the observation asked for at 0.6 and not
    // a periodic snapshot.
    JsonValue observed = run.OfType("snapshot")[0];
    EXPECT_EQ(observed["reason"].Str(), "observe");
    EXPECT_FALSE(observed["windows"][0]["visible"].boolean);
    // A hidden window gets no draw call, so it has no strings, while its entry stays in the
    // snapshot.
    EXPECT_EQ(observed["windows"][0]["strings"].Size(), 0u);
    EXPECT_EQ(FindItem(FindItem(observed["menus"], "Standin Test")["submenu"], "Toggle window")["check"].Num(), 1);
    // The one-second flight loop finds the DataRefEditor and announces two datarefs.
    auto messages = run.OfType("plugin_message");
    // The events hold what the plugin sends, not the two messages that the scenario delivers to
    // it. The run ends at 1.5, before a one-second loop could fire a second time.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]["param"].Str(), "standintest/selcal");
    EXPECT_EQ(messages[1]["param"].Str(), "standintest/online");
    EXPECT_GE(messages[0]["t"].Num(), 1.0);
}

TEST_F(HostProgram, KitAircraftDrawnWithModelPositionAndAnimations)
{
    // The order matters: the first observation sees the aircraft with labels and without AI
    // control, the second sees the effect of the three commands between 0.6 and 0.8, and the final
    // snapshot sees the state after removal and release.
    HostRun run = Start("t=0 terrain 450\n"
                        "t=0.2 menu \"Standin Test\" \"Spawn aircraft\"\n"
                        "t=0.5 observe\n"
                        "t=0.6 menu \"Standin Test\" \"Take AI\"\n"
                        "t=0.7 menu \"Standin Test\" \"Toggle labels\"\n"
                        "t=0.8 menu \"Standin Test\" \"Land aircraft\"\n"
                        "t=0.9 observe\n"
                        "t=1.2 menu \"Standin Test\" \"Remove aircraft\"\n"
                        "t=1.3 menu \"Standin Test\" \"Release AI\"\n",
                        Fast({"--run-time", "1.5", "--snapshot-every", "0"}));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    auto snaps = run.OfType("snapshot");
    // Two observations and the final snapshot; an interval of 0 adds no periodic ones, so the
    // indices below are fixed.
    ASSERT_EQ(snaps.size(), 3u);
    JsonValue drawn = snaps[0]["aircraft"];
    ASSERT_EQ(drawn.Size(), 2u);
    EXPECT_EQ(drawn[0]["source"].Str(), "instance");
    EXPECT_NE(drawn[0]["object"].Str().find("ZARN_CSL/airbus/a320.obj"), std::string::npos);
    EXPECT_NE(drawn[1]["object"].Str().find("ZARN_CSL/boeing/b738.obj"), std::string::npos);
    EXPECT_NEAR(drawn[0]["lat"].Num(), 48.3538 + 0.01, 1e-4);
    // The scenario gives terrain in metres and the report is in feet: 450 m is about 1476.4 ft.
    EXPECT_NEAR(drawn[0]["alt_ft"].Num(), 450 / 0.3048, 0.1);  // on the ground: terrain height
    EXPECT_NEAR(drawn[1]["alt_ft"].Num(), 5000, 0.1);
    EXPECT_EQ(drawn[0]["pitch"].Num(), -2.5);
    EXPECT_EQ(drawn[0]["heading"].Num(), 90);
    JsonValue v = drawn[0]["values"];
    EXPECT_EQ(v["libxplanemp/controls/gear_ratio"].Num(), 1);
    EXPECT_EQ(v["libxplanemp/controls/flap_ratio"].Num(), 0.5);
    // 0.8 has no exact binary form, so a value stored as a float differs from the double 0.8.
    // Comparing as floats allows for that; the neighbouring values are exact.
    EXPECT_FLOAT_EQ(v["libxplanemp/controls/wing_sweep_ratio"].Num(), 0.8f);
    EXPECT_EQ(v["libxplanemp/engines/prop_rotation_speed_rpm"].Num(), 300);
    EXPECT_EQ(v["libxplanemp/controls/weight_on_wheels"].Num(), 1);
    EXPECT_EQ(v["libxplanemp/misc/touch_down"].Num(), 0);  // placed on the ground, no landing shown
    EXPECT_TRUE(run.HasDebug("Model match for B738 XYZ"));
    // This is the kit's own account of its aircraft. The list checked above is what the host saw
    // being drawn, so the two can disagree.
    JsonValue kit = snaps[0]["kit_aircraft"];
    ASSERT_EQ(kit.Size(), 2u);
    EXPECT_EQ(kit[0]["model"].Str(), "A320_DLH_AIAB");
    EXPECT_EQ(kit[1]["model"].Str(), "B738_XYZ");
    EXPECT_TRUE(kit[0]["on_ground"].boolean);
    EXPECT_EQ(kit[1]["squawk"].Num(), 2345);
    EXPECT_EQ(kit[1]["ai_prio"].Num(), 1);
    EXPECT_EQ(snaps[0]["tcas"]["targets"].Size(), 0u);

    // With AI control: TCAS targets; labels off; the airborne aircraft landed with a touch-down.
    JsonValue later = snaps[1];
    // An empty error text together with control 1 means success; the refusal test below expects a
    // message and control 0.
    EXPECT_TRUE(run.HasDebug("AI enable: '' control 1"));
    EXPECT_EQ(later["ai"]["controller"].Num(), 1);
    EXPECT_EQ(later["tcas"]["targets"].Size(), 2u);
    // The observation comes 0.1 s after the landing, while the touch-down is still being shown.
    EXPECT_EQ(later["aircraft"][1]["values"]["libxplanemp/misc/touch_down"].Num(), 1);
    // The callbacks may still be registered with labels off, so the check is that none of them
    // draws text.
    for (size_t i = 0; i < later["draw_callbacks"].Size(); ++i)
        EXPECT_EQ(later["draw_callbacks"][i]["strings"].Size(), 0u);
    JsonValue labelsOn = snaps[0]["draw_callbacks"];
    // The label may come from any of the callbacks, so all strings are searched. Finding it here,
    // before the switch, proves that its absence later is due to the switch.
    bool sawLabel = false;
    for (size_t i = 0; i < labelsOn.Size(); ++i)
        for (size_t k = 0; k < labelsOn[i]["strings"].Size(); ++k)
            sawLabel |= labelsOn[i]["strings"][k]["text"].Str() == "XYZ9";
    EXPECT_TRUE(sawLabel);

    JsonValue final = run.Final();
    EXPECT_EQ(final["aircraft"].Size(), 0u);
    // -1 means that nobody controls the AI aircraft.
    EXPECT_EQ(final["ai"]["controller"].Num(), -1);
    // The scenario releases control at 1.3 and the plugin is shut down at 1.5. One event shows
    // that the shutdown does not release a second time.
    EXPECT_EQ(run.OfType("ai_release").size(), 1u);
}

TEST_F(HostProgram, AiHeldByAnotherPluginIsRefused)
{
    // The other plugin holds the AI aircraft from t=0, before the request at 0.2. A refusal is an
    // ordinary answer for the plugin, so the run still has to end with status 0.
    HostRun run = Start("t=0 ai_held on\nt=0.2 menu \"Standin Test\" \"Take AI\"\n", Fast({"--run-time", "0.5"}));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(run.HasDebug("AI enable: 'Could not acquire"));
    EXPECT_TRUE(run.HasDebug("control 0"));
}

TEST_F(HostProgram, OlderPluginOnOlderHostDrawsThroughItsAdapter)
{
    // The older host lacks the instancing symbol, so the adapter draws the objects itself. Setting
    // the render type to 0 between the two observations must stop that drawing without touching
    // the kit's list.
    HostRun run = Start("t=0 terrain 450\n"
                        "t=0.2 menu \"Standin Test\" \"Spawn aircraft\"\n"
                        "t=0.5 observe\n"
                        "t=0.6 set sim/graphics/view/plane_render_type 0\n"
                        "t=0.8 observe\n",
                        Fast({"--run-time", "1", "--sdk", "older", "--snapshot-every", "0"}), STANDIN_PLUGIN_OLDER);
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.lines.front()["xplane_version"].Num(), 11550);
    EXPECT_TRUE(run.HasDebug("instancing symbol absent"));
    EXPECT_TRUE(run.HasDebug("sdk 210"));
    auto snaps = run.OfType("snapshot");
    ASSERT_EQ(snaps.size(), 3u);
    EXPECT_EQ(snaps[0]["windows"][0]["record_size"].Num(), 72);
    JsonValue drawn = snaps[0]["aircraft"];
    ASSERT_EQ(drawn.Size(), 2u);
    EXPECT_EQ(drawn[0]["source"].Str(), "draw_objects");
    // Lighting and earth_relative are arguments of the SDK's object drawing call. The 0 means that
    // positions are in local coordinates.
    EXPECT_EQ(drawn[0]["lighting"].Num(), 1);
    EXPECT_EQ(drawn[0]["earth_relative"].Num(), 0);
    EXPECT_NEAR(drawn[1]["alt_ft"].Num(), 5000, 0.1);
    // The object's animation datarefs, read while it is drawn: the values the adapter set for it.
    EXPECT_EQ(drawn[0]["values"]["libxplanemp/controls/gear_ratio"].Num(), 1);
    EXPECT_EQ(drawn[0]["values"]["libxplanemp/controls/weight_on_wheels"].Num(), 1);
    // The first aircraft has 1 for the same dataref in the same frame. The value therefore has to
    // be switched between objects while drawing, not set once per frame.
    EXPECT_EQ(drawn[1]["values"]["libxplanemp/controls/weight_on_wheels"].Num(), 0);
    EXPECT_EQ(snaps[1]["aircraft"].Size(), 0u);  // render type 0: the adapter draws nothing
    // The kit still has both, whatever the simulator draws.
    JsonValue kit = snaps[1]["kit_aircraft"];
    ASSERT_EQ(kit.Size(), 2u);
    EXPECT_EQ(kit[0]["model"].Str(), "A320_DLH_AIAB");
    EXPECT_EQ(kit[0]["label"].Str(), "DLH123");
    EXPECT_EQ(kit[1]["model"].Str(), "B738_XYZ");
    EXPECT_EQ(kit[1]["info_airline"].Str(), "XYZ");
    EXPECT_TRUE(kit[0]["on_ground"].IsNull() || !kit[0]["on_ground"].boolean);  // the older kit keeps no ground state
    // The ground contact is still visible in the animation value, even where the kit reports no
    // ground state.
    EXPECT_EQ(kit[0]["values"]["libxplanemp/controls/weight_on_wheels"].Num(), 1);
    EXPECT_TRUE(run.OfType("host_error").empty());
}

TEST_F(HostProgram, OlderPluginOnSdk4HostForwardsToHostInstancing)
{
    // The same older build as above, but on the default host. Here the symbol exists, so the
    // source must change from draw_objects to instance with no change in the plugin.
    HostRun run = Start("t=0.2 menu \"Standin Test\" \"Spawn aircraft\"\nt=0.5 observe\n",
                        Fast({"--run-time", "0.6", "--snapshot-every", "0"}), STANDIN_PLUGIN_OLDER);
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(run.HasDebug("instancing symbol found"));
    JsonValue drawn = run.OfType("snapshot")[0]["aircraft"];
    ASSERT_EQ(drawn.Size(), 2u);
    EXPECT_EQ(drawn[0]["source"].Str(), "instance");
    EXPECT_EQ(drawn[1]["values"]["libxplanemp/controls/weight_on_wheels"].Num(), 0);
}

TEST_F(HostProgram, DisableAndEnableAgain)
{
    HostRun run = Start("t=0.3 disable\nt=0.6 enable\n", Fast({"--run-time", "1"}));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.OfType("plugin_disabled").size(), 2u);  // by the command and at the end
    EXPECT_EQ(run.OfType("plugin_enabled").size(), 2u);
    EXPECT_EQ(run.OfType("flight_loop_unregistered").size(), 3u + 3u);  // the plugin's two and the kit's, twice
    // The final snapshot is taken before the closing disable, so the window of the enabled plugin
    // is still there, and there is one rather than two after enabling again.
    EXPECT_EQ(run.Final()["windows"].Size(), 1u);
}

TEST_F(HostProgram, StopSignalEndsTheRunWithTheFinalObservation)
{
    // A run of a minute stopped as soon as it is under way, the way Ctrl-C or a service manager stops it. The
    // first signal is the cause: a script that sends SIGTERM while the host is ending after Ctrl-C (as the
    // run command does) does not rename it.
    const struct
    {
        std::vector<int> signals;
        const char* cause;
    } rows[] = {{{SIGINT}, "SIGINT"}, {{SIGTERM}, "SIGTERM"}, {{SIGINT, SIGTERM}, "SIGINT"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.cause) + (row.signals.size() > 1 ? ", then SIGTERM" : ""));
        standin::test::WriteFile(m_dir / "scenario.txt", "t=0 terrain 450\n");
        // The helper waits for the text of a periodic snapshot before it sends the signals, so
        // they arrive when frames are running. An interval of 0.2 makes that text appear early in
        // the run.
        HostRun run = standin::test::RunHostProgramUntilSignal({"--plugin", STANDIN_PLUGIN_SDK4, "--sim-dir",
                                                                m_dir / "sim", "--scenario", m_dir / "scenario.txt",
                                                                "--run-time", "60", "--snapshot-every", "0.2"},
                                                               m_dir.Path(), row.signals, "\"reason\":\"periodic\"");
        ASSERT_EQ(run.status, 0) << run.stderrText;
        // The run is paced and would last a minute, so an end within 30 s can only come from the
        // signal.
        EXPECT_LT(run.seconds, 30);
        ASSERT_FALSE(run.Final().IsNull()) << "no final snapshot";
        EXPECT_EQ(run.Final()["windows"].Size(), 1u);
        // After the final snapshot the plugin is disabled, then stopped, and the host says why it ended.
        std::vector<std::string> tail;
        for (const auto& line : run.lines)
        {
            const std::string type = line["type"].Str();
            // Snapshots are kept only if they are the final one. The periodic ones vary in number
            // with timing and would make the list unpredictable.
            if (type == "plugin_disabled" || type == "plugin_stopped" || type == "host_end" ||
                (type == "snapshot" && line["reason"].Str() == "final"))
                tail.push_back(type);
        }
        EXPECT_EQ(tail, (std::vector<std::string>{"snapshot", "plugin_disabled", "plugin_stopped", "host_end"}));
        EXPECT_EQ(run.OfType("host_end")[0]["signal"].Str(), row.cause);
    }
}

TEST_F(HostProgram, FramesArePacedInRealTime)
{
    // Fast is left out here, since its --no-pacing would defeat the test.
    HostRun run = Start("", {"--rate", "20", "--run-time", "1"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    // Twenty frames at 0.05 s have 19 gaps between them, which is 0.95 s of real time.
    EXPECT_GE(run.seconds, 0.95);
    JsonValue final = run.Final();
    EXPECT_EQ(final["frame"].Num(), 20);
    EXPECT_GE(final["t"].Num(), 1.0);
    EXPECT_EQ(run.lines.back()["frames"].Num(), 20);
    EXPECT_LE(run.lines.back()["frame_ms_mean"].Num(), run.lines.back()["frame_ms_max"].Num());
}

TEST_F(HostProgram, BadScenarioLinesAreNamedAndRefused)
{
    struct Case
    {
        std::string scenario;
        // Status 2 means that the scenario could not be parsed. Status 3 means that the line was
        // well formed but failed when it was carried out, for example because the dataref does not
        // exist.
        int status;
        // Part of the expected error output. Line numbers count from 1 and include comments and
        // blank lines, so "# fine", an empty line and a bad line give 3.
        std::string message;
    } cases[] = {
        {"t=0 screen 800 600\nt=1 fly 100 90\n", 2, "scenario.txt:2: 'fly' takes 3 argument"},
        {"t=1 jump 3\n", 2, "scenario.txt:1: unknown command 'jump'"},
        {"# fine\n\nset a 1\n", 2, "scenario.txt:3: a line starts with a time stamp"},
        {"t=0.5 position 48 eleven 1000\n", 2, "scenario.txt:1: argument 2 of 'position' ('eleven') is not a number"},
        {"t=0.5 menu \"Standin Test\n", 2, "scenario.txt:1: unterminated quote"},
        {"t=0.5 gear sideways\n", 2, "scenario.txt:1: 'sideways' is not a choice of 'gear'"},
        {"t=x set a 1\n", 2, "scenario.txt:1: a line starts with a time stamp"},
        {"t=0.2 set sim/no/such 1\n", 3, "scenario.txt:1: unknown dataref 'sim/no/such'"},
        {"t=0 set sim/cockpit/radios/transponder_code 7x\n", 3, "scenario.txt:1: '7x' is not a number"},
        {"t=0.2 menu \"Standin Test\" Nothing\n", 3, "scenario.txt:1: no menu item 'Nothing'"},
        {"t=0.2 message nobody 111\n", 3, "scenario.txt:1: no plugin with signature 'nobody'"},
    };
    // Each case in a folder of its own, all at once: a host run mostly waits for its process to
    // start and end, which takes seconds under a sanitizer on a busy machine.
    std::vector<std::unique_ptr<TempDir>> dirs;
    // Declared after dirs so that it is destroyed first. A future from std::async waits for its
    // task in the destructor, so if the test ends early the folders outlive the runs that use
    // them.
    std::vector<std::future<HostRun>> runs;
    for (const auto& c : cases)
    {
        dirs.push_back(std::make_unique<TempDir>());
        const std::vector<std::string> extra =
            Fast({"--install", (m_dir / "csl") + "=Resources/plugins/ZARN_CSL", "--run-time", "0.5"});
        // The path is copied at launch, because dirs.back() is another folder in the next pass,
        // and extra is copied because it ends with the loop body. The case can be taken by
        // reference, as the array outlives the tasks.
        runs.push_back(std::async(std::launch::async, [&, dir = dirs.back()->Path(), extra] {
            return standin::test::RunPlugin(STANDIN_PLUGIN_SDK4, c.scenario, extra, dir);
        }));
    }
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        // Waits for this run if necessary, so results are checked in table order whichever
        // finishes first.
        HostRun run = runs[i].get();
        EXPECT_EQ(run.status, c.status) << c.scenario;
        EXPECT_NE(run.stderrText.find(c.message), std::string::npos) << c.scenario << "\n" << run.stderrText;
        if (c.status == 3)
        {
            // A run-time failure still stops the plugin and ends the output properly.
            EXPECT_EQ(run.lines.back()["status"].Num(), 3);
            // A command that fails at t=0 fails before the plugin has been started, so there is
            // nothing to stop. The space in "t=0 " keeps times such as t=0.2 from matching.
            EXPECT_EQ(run.OfType("plugin_stopped").size(), c.scenario.rfind("t=0 ", 0) == 0 ? 0u : 1u);
        }
    }
}

TEST_F(HostProgram, BadOptionsAndPluginsAreRefused)
{
    EXPECT_EQ(Exec({}).status, 2);
    HostRun help = Exec({"--help"});
    EXPECT_EQ(help.status, 0);
    // Status 2 shows that the options are checked first: trying to load the plugin "x" would give
    // 4, as for the missing plugin below.
    EXPECT_EQ(Exec({"--plugin", "x", "--sdk", "5"}).status, 2);
    EXPECT_EQ(Exec({"--plugin", "x", "--run-time", "soon"}).status, 2);
    WriteFile(m_dir / "ok.txt", "t=1 observe\n");
    // With --check the scenario is only examined, so no plugin has to be named.
    EXPECT_EQ(Exec({"--check", "--scenario", m_dir / "ok.txt"}).status, 0);
    HostRun missing = Exec(
        {"--plugin", m_dir / "none.so", "--sim-dir", m_dir / "sim", "--output", m_dir / "out.jsonl", "--no-pacing"});
    // A plugin that cannot be loaded has a status of its own, apart from bad options (2) and
    // failures during the run (3).
    EXPECT_EQ(missing.status, 4);
    EXPECT_NE(missing.stderrText.find("cannot load plugin"), std::string::npos);
}

}  // namespace
