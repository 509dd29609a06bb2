// The stand-in host's API as a plugin sees it, driven in-process.
#include "standin/Host.h"
#include "standin/Json.h"

#include "XPLMDataAccess.h"
#include "XPLMDisplay.h"
#include "XPLMGraphics.h"
#include "XPLMInstance.h"
#include "XPLMMenus.h"
#include "XPLMPlanes.h"
#include "XPLMPlugin.h"
#include "XPLMProcessing.h"
#include "XPLMScenery.h"
#include "XPLMUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

using standin::JsonValue;
using standin::ParseJson;

namespace
{

// Taking the events empties the host's queue, so events of other types are lost too. A test that
// needs two types from the same stretch must go through TakeEvents itself, and a second call
// returns only what was reported since the first.
std::vector<JsonValue> EventsOf(const std::string& type)
{
    std::vector<JsonValue> out;
    for (const auto& text : standin::TakeEvents())
    {
        auto v = ParseJson(text);
        EXPECT_TRUE(v) << text;
        // EXPECT_TRUE does not end the function, so the parsed value is tested again before it is
        // dereferenced.
        if (v && (*v)["type"].Str() == type)
            out.push_back(*v);
    }
    return out;
}

// Returns a copy of the host's state as it is now; take a new one after each change. If the text
// does not parse, the test is marked as failed and an empty value comes back, so the caller's
// lookups have something to work on.
JsonValue Snapshot()
{
    auto v = ParseJson(standin::SnapshotJson());
    EXPECT_TRUE(v);
    return v ? *v : JsonValue{};
}

// Each test starts from a freshly reset host in Sdk4 mode with an empty event queue. Tests that
// need the older SDK call Reset again midway; handles obtained before that should be fetched or
// created anew.
class HostApi : public ::testing::Test
{
protected:
    void SetUp() override { Reset(standin::SdkMode::Sdk4); }
    void Reset(standin::SdkMode mode)
    {
        standin::HostConfig cfg;
        cfg.mode = mode;
        cfg.systemPath = "/tmp/sim";
        cfg.logToFile = false;
        // The qualifier is needed: inside this class, a plain Reset finds the member function and
        // hides the one in the namespace.
        standin::Reset(cfg);
        // Drops whatever is queued at this point, so that a test counts only the events it causes
        // itself.
        standin::TakeEvents();
    }
};

// --- datarefs ---

TEST_F(HostApi, AbsentDataRefIsNullReadsZeroAndIgnoresWrites)
{
    XPLMDataRef ref = XPLMFindDataRef("sim/no/such/dataref");
    EXPECT_EQ(ref, nullptr);
    XPLMSetDatai(ref, 5);
    XPLMSetDataf(ref, 5);
    XPLMSetDatad(ref, 5);
    EXPECT_EQ(XPLMGetDatai(ref), 0);
    EXPECT_EQ(XPLMGetDataf(ref), 0.0f);
    EXPECT_EQ(XPLMGetDatad(ref), 0.0);
    // Filled with ones, so that a read which wrongly cleared the buffer would show: the call must
    // return 0 elements and leave values[0] at 1.
    int values[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(XPLMGetDatavi(ref, values, 0, 8), 0);
    EXPECT_EQ(values[0], 1);
}

TEST_F(HostApi, RemovedDataRefKeepsItsHandleButReadsZero)
{
    XPLMDataRef ref = XPLMFindDataRef("sim/cockpit/radios/transponder_code");
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(XPLMGetDatai(ref), 1200);
    // The plugin still holds ref after this. A new lookup by name gives null, while the old handle
    // must stay usable, with reads giving 0 and writes doing nothing.
    ASSERT_TRUE(standin::SimRemove("sim/cockpit/radios/transponder_code"));
    EXPECT_EQ(XPLMFindDataRef("sim/cockpit/radios/transponder_code"), nullptr);
    EXPECT_EQ(XPLMGetDatai(ref), 0);
    XPLMSetDatai(ref, 7000);
    EXPECT_TRUE(EventsOf("dataref_write").empty());
}

TEST_F(HostApi, ScalarTypesAndWriteEventsOnChangeOnly)
{
    XPLMDataRef lat = XPLMFindDataRef("sim/flightmodel/position/latitude");
    XPLMDataRef squawk = XPLMFindDataRef("sim/cockpit/radios/transponder_code");
    XPLMDataRef vol = XPLMFindDataRef("sim/cockpit2/radios/actuators/audio_volume_com1");
    EXPECT_EQ(XPLMGetDataRefTypes(lat), xplmType_Double);
    // Looking up the same name again must give the identical handle, so plugins may compare
    // handles.
    EXPECT_EQ(lat, XPLMFindDataRef("sim/flightmodel/position/latitude"));
    // 50.25 here and 0.5 below have exact binary forms, which is why plain equality is enough.
    XPLMSetDatad(lat, 50.25);
    EXPECT_EQ(XPLMGetDatad(lat), 50.25);
    XPLMSetDataf(vol, 0.5f);
    EXPECT_EQ(XPLMGetDataf(vol), 0.5f);
    // Writes are reported as the writing plugin's, and only when they change the value.
    int me = standin::AddFakePlugin("test.plugin", "Test");
    // From here on, writes and errors count as coming from this plugin, until the current plugin
    // is set back to 0.
    standin::SetCurrentPlugin(me);
    XPLMSetDatai(squawk, 1200);  // unchanged
    XPLMSetDatai(squawk, 7000);
    // A wrong-typed access reads 0 and is reported.
    EXPECT_EQ(XPLMGetDataf(squawk), 0.0f);
    // Must come before the write of 2000, or that write would be reported as a second one by the
    // plugin and the count of one below would fail.
    standin::SetCurrentPlugin(0);
    XPLMSetDatai(squawk, 2000);  // the simulator's own change: not a plugin write
    // Both types are collected in one pass, because calling EventsOf for the first would throw
    // away the events of the second.
    std::vector<JsonValue> writes, errors;
    for (const auto& text : standin::TakeEvents())
    {
        auto v = ParseJson(text);
        if ((*v)["type"].Str() == "dataref_write")
            writes.push_back(*v);
        if ((*v)["type"].Str() == "host_error")
            errors.push_back(*v);
    }
    // Of the three writes to squawk only 1200 to 7000 is left: the first changes nothing and the
    // last is made as plugin 0. The assertion also guards the indexing that follows.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0]["name"].Str(), "sim/cockpit/radios/transponder_code");
    EXPECT_EQ(writes[0]["value"].Num(), 7000);
    EXPECT_EQ(writes[0]["plugin"].Num(), me);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0]["text"].Str().find("XPLMGetDataf"), std::string::npos);
}

// The two datarefs differ by a factor of ten, and each write must show in the other. Going to the
// old one drops the last digit: 118005 / 10 gives 11800. Going to the new one multiplies: 12280 *
// 10 gives 122800.
TEST_F(HostApi, OldAndNewRadioDataRefsShowOneValue)
{
    XPLMDataRef oldCom1 = XPLMFindDataRef("sim/cockpit/radios/com1_freq_hz");
    XPLMDataRef newCom1 = XPLMFindDataRef("sim/cockpit2/radios/actuators/com1_frequency_hz_833");
    XPLMSetDatai(newCom1, 118005);
    EXPECT_EQ(XPLMGetDatai(oldCom1), 11800);
    XPLMSetDatai(oldCom1, 12280);
    EXPECT_EQ(XPLMGetDatai(newCom1), 122800);
}

TEST_F(HostApi, ArrayReadsClipToSizeAndOffset)
{
    ASSERT_TRUE(standin::SimSet("sim/flightmodel/engine/ENGN_thro", "0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8"));
    XPLMDataRef thro = XPLMFindDataRef("sim/flightmodel/engine/ENGN_thro");
    // With a null buffer the call copies nothing and returns the size of the array.
    EXPECT_EQ(XPLMGetDatavf(thro, nullptr, 0, 0), 8);
    float out[8] = {};
    // Eight elements are asked for from offset 6, but only 6 and 7 exist, so two are copied, to
    // the start of out. An offset of 8 is just past the end and gives 0.
    EXPECT_EQ(XPLMGetDatavf(thro, out, 6, 8), 2);
    EXPECT_FLOAT_EQ(out[0], 0.7f);
    EXPECT_FLOAT_EQ(out[1], 0.8f);
    EXPECT_EQ(XPLMGetDatavf(thro, out, 8, 8), 0);
    // An index in brackets sets that one element and leaves its neighbours alone.
    ASSERT_TRUE(standin::SimSet("sim/flightmodel/engine/ENGN_running[2]", "1"));
    int running[8] = {};
    EXPECT_EQ(XPLMGetDatavi(XPLMFindDataRef("sim/flightmodel/engine/ENGN_running"), running, 0, 8), 8);
    EXPECT_EQ(running[2], 1);
    EXPECT_EQ(running[1], 0);
}

// Each refused input must give false and a message that contains the reason listed. For example,
// two values starting at index 7 would need elements 7 and 8, but an array of eight ends at 7.
TEST_F(HostApi, SimSetRejectsBadInput)
{
    struct Case
    {
        const char* name;
        const char* value;
        const char* reason;
    } cases[] = {
        {"sim/no/such", "1", "unknown dataref"},
        {"sim/cockpit/radios/transponder_code", "12a", "not a number"},
        {"sim/cockpit/radios/transponder_code", "1,2", "takes one number"},
        {"sim/flightmodel/engine/ENGN_thro[7]", "0.1,0.2", "has only 8 values"},
        {"sim/flightmodel/engine/ENGN_thro[x]", "1", "bad index"},
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_FALSE(standin::SimSet(c.name, c.value, &error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

int g_value = 3;
// The reference value is added as a number. RegisterInt passes null, so the reads here return
// g_value itself.
int ReadValue(void* refcon) { return g_value + static_cast<int>(reinterpret_cast<intptr_t>(refcon)); }
void WriteValue(void*, int v) { g_value = v; }

// Fills only the integer reader and writer; the other accessors and both reference values stay
// null. A read-only registration also leaves out the writer. Returns null if the name is already
// registered.
XPLMDataRef RegisterInt(const char* name, bool writable)
{
    return XPLMRegisterDataAccessor(name, xplmType_Int, writable, ReadValue, writable ? WriteValue : nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr);
}

TEST_F(HostApi, PluginAccessorsServeReadsAndWritesUnderOneHandle)
{
    // The variable is global and keeps what an earlier test run in this process left in it.
    g_value = 3;
    XPLMDataRef ref = RegisterInt("test/value", true);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(XPLMFindDataRef("test/value"), ref);
    EXPECT_EQ(XPLMGetDatai(ref), 3);
    XPLMSetDatai(ref, 9);
    EXPECT_EQ(g_value, 9);
    // The simulator's side reaches the same WriteValue callback as XPLMSetDatai, so g_value
    // follows it.
    ASSERT_TRUE(standin::SimSet("test/value", "4"));  // another plugin writes it
    EXPECT_EQ(g_value, 4);
    EXPECT_EQ(Snapshot()["datarefs"]["test/value"].Num(), 4);
    // Registering the name twice is refused; after unregistering, the name gives the same handle again.
    EXPECT_EQ(RegisterInt("test/value", true), nullptr);
    // The handle outlives its accessor: lookups by name now fail and reads give 0, but ref becomes
    // valid again once the name is registered anew.
    XPLMUnregisterDataAccessor(ref);
    XPLMUnregisterDataAccessor(ref);  // harmless
    EXPECT_EQ(XPLMFindDataRef("test/value"), nullptr);
    EXPECT_EQ(XPLMGetDatai(ref), 0);
    EXPECT_EQ(RegisterInt("test/value", false), ref);
    XPLMSetDatai(ref, 1);  // read-only: no effect
    EXPECT_EQ(g_value, 4);
}

// --- flight loops ---

int g_calls[3];
float g_lastSinceLast;
// Returns the float its reference value points to, read afresh on every call. The test can thus
// change the interval, or stop the loop, by assigning to that variable.
float Loop0(float sinceLast, float, int, void* refcon)
{
    ++g_calls[0];
    g_lastSinceLast = sinceLast;
    return *static_cast<float*>(refcon);
}
// A negative result counts frames instead of seconds: -2 asks for the call after next, so every
// second frame is skipped.
float Loop1(float, float, int, void*)
{
    ++g_calls[1];
    return -2.0f;
}
// Removes itself while the host is in the middle of calling it. The -1 returned afterwards asks
// for the next frame and must have no effect, so the host has to cope with its list of loops
// changing during a frame.
float Loop2(float, float, int, void*)
{
    ++g_calls[2];
    XPLMUnregisterFlightLoopCallback(Loop2, nullptr);
    return -1.0f;
}

TEST_F(HostApi, FlightLoopsFollowTheirIntervals)
{
    std::memset(g_calls, 0, sizeof g_calls);
    float next0 = 0.5f;
    XPLMRegisterFlightLoopCallback(Loop0, 0.5f, &next0);    // every half second
    XPLMRegisterFlightLoopCallback(Loop1, -1.0f, nullptr);  // then every second frame
    XPLMRegisterFlightLoopCallback(Loop2, -1.0f, nullptr);  // unregisters itself
    for (int f = 1; f <= 20; ++f)
        standin::RunFrame(f * 0.1);  // two seconds at 10 Hz
    // Frames run at 0.1, 0.2 up to 2.0 seconds, so a half-second interval falls due at 0.5, 1.0,
    // 1.5 and 2.0: four calls.
    EXPECT_EQ(g_calls[0], 4);
    EXPECT_NEAR(g_lastSinceLast, 0.5f, 1e-4);
    EXPECT_EQ(g_calls[1], 10);  // frames 1, 3, 5, ...
    EXPECT_EQ(g_calls[2], 1);
    // The change is seen only at the next call, due at 2.5 seconds. That fifth call returns 0, and
    // none follows in the remaining frames up to 4.0.
    next0 = 0.0f;  // returning 0 stops the calls
    for (int f = 21; f <= 40; ++f)
        standin::RunFrame(f * 0.1);
    EXPECT_EQ(g_calls[0], 5);
    // The reference value must be the one given at registration. It is also the address of a local
    // variable, so this loop must not be called after the test returns.
    XPLMUnregisterFlightLoopCallback(Loop0, &next0);
    XPLMUnregisterFlightLoopCallback(Loop1, nullptr);
    XPLMUnregisterFlightLoopCallback(Loop1, nullptr);  // not registered any more: harmless
}

// --- menus ---

std::vector<intptr_t> g_clicked;
// Receives two values: the one given when the menu was created, here 77, and the one given when
// the item was appended. Only the second tells the items apart.
void Handler(void* menuRef, void* itemRef)
{
    EXPECT_EQ(reinterpret_cast<intptr_t>(menuRef), 77);
    g_clicked.push_back(reinterpret_cast<intptr_t>(itemRef));
}

TEST_F(HostApi, MenusWithSubMenusChecksAndClicks)
{
    g_clicked.clear();
    XPLMMenuID plugins = XPLMFindPluginsMenu();
    int item = XPLMAppendMenuItem(plugins, "My Plugin", nullptr, 0);
    EXPECT_EQ(item, 0);
    // The new menu hangs under the item at index item of the plugins menu; clicks on its entries
    // go to Handler.
    XPLMMenuID sub = XPLMCreateMenu("My Plugin", plugins, item, Handler, reinterpret_cast<void*>(77));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(XPLMAppendMenuItem(sub, "First", reinterpret_cast<void*>(1), 0), 0);
    EXPECT_EQ(XPLMAppendMenuItem(sub, "Second", reinterpret_cast<void*>(2), 0), 1);
    XPLMCheckMenuItem(sub, 1, xplm_Menu_Checked);
    XPLMMenuCheck check;
    XPLMCheckMenuItemState(sub, 1, &check);
    EXPECT_EQ(check, xplm_Menu_Checked);

    // The path names the items from the plugins menu downwards. The clicks are made in reverse
    // order of the entries, so g_clicked must read 2, 1.
    ASSERT_TRUE(standin::ClickMenu({"My Plugin", "Second"}));
    ASSERT_TRUE(standin::ClickMenu({"My Plugin", "First"}));
    EXPECT_EQ(g_clicked, (std::vector<intptr_t>{2, 1}));
    std::string error;
    EXPECT_FALSE(standin::ClickMenu({"My Plugin", "Third"}, &error));
    EXPECT_NE(error.find("Third"), std::string::npos);

    auto menus = Snapshot()["menus"];
    EXPECT_EQ(menus["items"][0]["name"].Str(), "My Plugin");
    EXPECT_EQ(menus["items"][0]["submenu"]["items"][1]["check"].Num(), xplm_Menu_Checked);

    // Every change is reported; the last report shows the sub-menu gone after its destruction.
    XPLMDestroyMenu(sub);
    // Also empties the queue, so the host_error count at the end covers only what happens after
    // this point.
    auto changes = EventsOf("menu");
    ASSERT_FALSE(changes.empty());
    EXPECT_FALSE(changes.back()["menu"]["items"][0].Has("submenu"));
    EXPECT_FALSE(standin::ClickMenu({"My Plugin", "First"}, &error));
    XPLMCheckMenuItem(sub, 0, xplm_Menu_Checked);  // destroyed: reported, not crashing
    EXPECT_EQ(EventsOf("host_error").size(), 1u);
}

// --- windows ---

struct WindowLog
{
    int draws = 0;
    std::vector<int> clicks;
    int wheel = 0;
    char key = 0;
};
WindowLog g_win;

// Draws one box and one string, which the host keeps for the snapshot. The geometry is asked for
// on each call, so the drawing follows a window that was moved.
void Draw(XPLMWindowID id, void* refcon)
{
    EXPECT_EQ(refcon, &g_win);
    ++g_win.draws;
    int l, t, r, b;
    XPLMGetWindowGeometry(id, &l, &t, &r, &b);
    XPLMDrawTranslucentDarkBox(l, t, r, b);
    float rgb[3] = {1, 0.2f, 0.2f};
    int wrap = 400;
    char text[] = "hello";
    XPLMDrawString(rgb, l, t - 20, text, &wrap, xplmFont_Proportional);
}
// Returning 1 claims the click, which makes the host send the following drag and release to this
// window. The status is stored, so the order of events can be compared.
int Click(XPLMWindowID, int, int, XPLMMouseStatus status, void*)
{
    g_win.clicks.push_back(status);
    return 1;
}
void KeyFn(XPLMWindowID, char key, XPLMKeyFlags, char, void*, int) { g_win.key = key; }
XPLMCursorStatus Cursor(XPLMWindowID, int, int, void*) { return xplm_CursorArrow; }
int WheelFn(XPLMWindowID, int, int, int, int clicks, void*)
{
    g_win.wheel += clicks;
    return 1;
}

// The record is cleared first, so fields not set here, such as the right-click handler, are null.
// Top is larger than bottom, as the y axis points up.
XPLMCreateWindow_t Record(int left, int top, int right, int bottom)
{
    XPLMCreateWindow_t rec;
    std::memset(&rec, 0, sizeof rec);
    rec.structSize = sizeof rec;
    rec.left = left;
    rec.top = top;
    rec.right = right;
    rec.bottom = bottom;
    rec.visible = 1;
    rec.drawWindowFunc = Draw;
    rec.handleMouseClickFunc = Click;
    rec.handleKeyFunc = KeyFn;
    rec.handleCursorFunc = Cursor;
    rec.handleMouseWheelFunc = WheelFn;
    rec.refcon = &g_win;
    rec.decorateAsFloatingWindow = xplm_WindowDecorationNone;
    rec.layer = xplm_WindowLayerFlightOverlay;
    return rec;
}

// With 8-byte pointers, six ints take 24 bytes, five handlers 40 and the reference value 8, which
// makes 72. Decoration and layer bring it to 80 and the right-click handler to 88. Only 72 and 88
// are accepted.
TEST_F(HostApi, WindowRecordsOf88And72Bytes)
{
    static_assert(sizeof(XPLMCreateWindow_t) == 88);
    g_win = {};
    XPLMCreateWindow_t rec = Record(100, 500, 500, 460);
    XPLMWindowID big = XPLMCreateWindowEx(&rec);
    ASSERT_NE(big, nullptr);
    // The older record ends after the reference value: a 72-byte block, nothing read beyond it.
    auto small = std::make_unique<unsigned char[]>(72);
    rec.structSize = 72;
    std::memcpy(small.get(), &rec, 72);
    XPLMWindowID older = XPLMCreateWindowEx(reinterpret_cast<XPLMCreateWindow_t*>(small.get()));
    ASSERT_NE(older, nullptr);
    rec.structSize = 80;
    EXPECT_EQ(XPLMCreateWindowEx(&rec), nullptr);

    auto windows = Snapshot()["windows"];
    ASSERT_EQ(windows.Size(), 2u);
    EXPECT_EQ(windows[0]["record_size"].Num(), 88);
    EXPECT_EQ(windows[0]["decoration"].Num(), 0);
    EXPECT_EQ(windows[1]["record_size"].Num(), 72);
    // The short record has no layer field, and the host shows that as -1. The wheel handler lies
    // within the first 72 bytes and must be picked up.
    EXPECT_EQ(windows[1]["layer"].Num(), -1);
    EXPECT_TRUE(windows[1]["has_wheel_handler"].boolean);
    EXPECT_EQ(XPLMGetWindowRefCon(older), &g_win);

    // The older-SDK host refuses the newer record.
    Reset(standin::SdkMode::Older);
    rec.structSize = 88;
    EXPECT_EQ(XPLMCreateWindowEx(&rec), nullptr);
    std::memcpy(small.get(), &rec, 72);
    // The copy took over structSize 88 from rec, so the size has to be put back to 72 before the
    // host sees the block.
    reinterpret_cast<XPLMCreateWindow_t*>(small.get())->structSize = 72;
    EXPECT_NE(XPLMCreateWindowEx(reinterpret_cast<XPLMCreateWindow_t*>(small.get())), nullptr);
}

TEST_F(HostApi, VisibleWindowsDrawAndTakeInput)
{
    g_win = {};
    XPLMCreateWindow_t rec = Record(100, 500, 500, 460);
    XPLMWindowID w = XPLMCreateWindowEx(&rec);
    standin::RunFrame(0.1);
    EXPECT_EQ(g_win.draws, 1);
    auto win = Snapshot()["windows"][0];
    // Boxes are listed as left, top, right, bottom: index 0 is 100 and index 3 is 460.
    EXPECT_EQ(win["boxes"][0][0].Num(), 100);
    EXPECT_EQ(win["boxes"][0][3].Num(), 460);
    EXPECT_EQ(win["strings"][0]["text"].Str(), "hello");
    EXPECT_EQ(win["strings"][0]["font"].Num(), 18);
    EXPECT_EQ(win["strings"][0]["wrap"].Num(), 400);
    // 0.2f is not exactly 0.2 once widened to double, hence the tolerance.
    EXPECT_NEAR(win["strings"][0]["rgb"][1].Num(), 0.2, 1e-6);

    // Down inside takes the mouse; drag and up go to the same window even outside it.
    EXPECT_FALSE(standin::Mouse(50, 50, xplm_MouseDown));
    // The point lies within 100 to 500 across and 460 to 500 up, while 50, 50 before it misses.
    // Down, drag and up arrive as 1, 2 and 3.
    EXPECT_TRUE(standin::Mouse(150, 480, xplm_MouseDown));
    EXPECT_TRUE(standin::Mouse(900, 900, xplm_MouseDrag));
    EXPECT_TRUE(standin::Mouse(900, 900, xplm_MouseUp));
    EXPECT_EQ(g_win.clicks, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(standin::Wheel(150, 480, 0, -2));
    EXPECT_EQ(g_win.wheel, -2);
    EXPECT_FALSE(standin::Key('a', 0, 'A'));  // no keyboard focus yet
    XPLMTakeKeyboardFocus(w);
    EXPECT_TRUE(standin::Key('a', 0, 'A'));
    EXPECT_EQ(g_win.key, 'a');

    XPLMSetWindowGeometry(w, 0, 100, 400, 60);
    XPLMSetWindowIsVisible(w, 0);
    EXPECT_EQ(XPLMGetWindowIsVisible(w), 0);
    standin::RunFrame(0.2);
    EXPECT_EQ(g_win.draws, 1);  // hidden: not drawn
    EXPECT_FALSE(standin::Mouse(150, 480, xplm_MouseDown));
    auto changed = EventsOf("window_changed");
    // One event for the new geometry and one for hiding, in the order of the calls.
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0]["top"].Num(), 100);
    EXPECT_FALSE(changed[1]["visible"].boolean);
    XPLMDestroyWindow(w);
    XPLMDestroyWindow(w);  // reported, not crashing
    EXPECT_EQ(EventsOf("host_error").size(), 1u);
}

// Text may only be drawn while the host is running a draw callback. Font and screen sizes can be
// asked for at any time and must add no requirement of that kind.
TEST_F(HostApi, DrawingOutsideACallbackIsReported)
{
    float rgb[3] = {1, 1, 1};
    char text[] = "x";
    XPLMDrawString(rgb, 0, 0, text, nullptr, xplmFont_Basic);
    EXPECT_EQ(EventsOf("host_error").size(), 1u);
    int w = 0, h = 0;
    XPLMGetFontDimensions(xplmFont_Basic, &w, &h, nullptr);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    XPLMGetScreenSize(&w, &h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
}

// --- terrain, coordinates, objects, instances ---

TEST_F(HostApi, TerrainProbeHitsTheSetElevationOrMisses)
{
    XPLMProbeRef probe = XPLMCreateProbe(xplm_ProbeY);
    ASSERT_NE(probe, nullptr);
    double x, y, z;
    XPLMWorldToLocal(48.4, 11.8, 1000, &x, &y, &z);
    XPLMProbeInfo_t info;
    // The caller must state the size before each probe, since the host checks it: eleven 4-byte
    // fields make 44, and 40 is answered with an error.
    info.structSize = sizeof info;
    EXPECT_EQ(sizeof info, 44u);
    EXPECT_EQ(XPLMProbeTerrainXYZ(probe, x, y, z, &info), xplm_ProbeMissed);
    standin::SetTerrainElevation(450.0);
    ASSERT_EQ(XPLMProbeTerrainXYZ(probe, x, y, z, &info), xplm_ProbeHitTerrain);
    double lat, lon, alt;
    // The hit comes back in local coordinates as floats. Converted back, it must lie below the
    // probed point, at 450 instead of 1000 metres, within small rounding errors.
    XPLMLocalToWorld(info.locationX, info.locationY, info.locationZ, &lat, &lon, &alt);
    EXPECT_NEAR(lat, 48.4, 1e-4);
    EXPECT_NEAR(lon, 11.8, 1e-4);
    EXPECT_NEAR(alt, 450.0, 1e-3);
    info.structSize = 40;
    EXPECT_EQ(XPLMProbeTerrainXYZ(probe, x, y, z, &info), xplm_ProbeError);
    XPLMDestroyProbe(probe);
    EXPECT_EQ(XPLMProbeTerrainXYZ(probe, x, y, z, &info), xplm_ProbeError);
}

// Plugins find out by symbol lookup whether instancing exists. The older host must hide all three
// functions, though they are linked into this program, and still offer XPLMDrawObjects.
TEST_F(HostApi, InstancingOnlyInSdk4Mode)
{
    EXPECT_NE(XPLMFindSymbol("XPLMCreateInstance"), nullptr);
    EXPECT_EQ(XPLMFindSymbol("XPLMCreateInstance"), reinterpret_cast<void*>(&XPLMCreateInstance));
    EXPECT_NE(XPLMFindSymbol("XPLMDrawObjects"), nullptr);
    EXPECT_EQ(XPLMFindSymbol("XPLMNoSuchFunction"), nullptr);
    Reset(standin::SdkMode::Older);
    for (const char* name : {"XPLMCreateInstance", "XPLMDestroyInstance", "XPLMInstanceSetPosition"})
        EXPECT_EQ(XPLMFindSymbol(name), nullptr) << name;
    EXPECT_NE(XPLMFindSymbol("XPLMDrawObjects"), nullptr);
}

// Writes a minimal object that names two animation datarefs and returns its path. The process id
// in the name keeps test processes running side by side apart; the caller removes the file.
std::string WriteObject()
{
    std::string path = "/tmp/standin_host_api_test_" + std::to_string(getpid()) + ".obj";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("I\n800\nOBJ\nANIM_rotate 1 0 0 0 90 0 1 test/anim/gear\nANIM_hide 0 0 test/anim/wow\n", f);
    std::fclose(f);
    return path;
}

float g_anim = 0;
float ReadAnim(void*) { return g_anim; }
XPLMObjectRef g_obj;
// Sets g_anim just before drawing, so the host must read the dataref during XPLMDrawObjects to see
// 0.75. The fields of the position are size, x, y, z, pitch, heading and roll.
int DrawPhase(XPLMDrawingPhase phase, int before, void*)
{
    EXPECT_EQ(phase, xplm_Phase_Airplanes);
    EXPECT_EQ(before, 0);
    XPLMDrawInfo_t at{sizeof(XPLMDrawInfo_t), 10, 20, -30, 1, 90, 2};
    g_anim = 0.75f;
    XPLMDrawObjects(g_obj, 1, &at, 1, 0);
    return 1;
}

TEST_F(HostApi, InstancesAndDrawnObjectsShowPositionAndValues)
{
    std::string path = WriteObject();
    EXPECT_EQ(XPLMLoadObject("/no/such/file.obj"), nullptr);
    XPLMObjectRef obj = XPLMLoadObject(path.c_str());
    ASSERT_NE(obj, nullptr);
    // The list ends with a null pointer, and the values passed with a position follow the same
    // order: 1 for gear, 0 for wow.
    const char* names[] = {"test/anim/gear", "test/anim/wow", nullptr};
    XPLMInstanceRef inst = XPLMCreateInstance(obj, names);
    ASSERT_NE(inst, nullptr);
    double x, y, z;
    XPLMWorldToLocal(48.5, 11.9, 3048, &x, &y, &z);
    XPLMDrawInfo_t at{sizeof(XPLMDrawInfo_t), float(x), float(y), float(z), -2, 270, 5};
    float values[2] = {1.0f, 0.0f};
    XPLMInstanceSetPosition(inst, &at, values);
    // The float reader is the third accessor, after the integer reader and writer. No writer is
    // given, so the dataref is read-only.
    XPLMRegisterDataAccessor("test/anim/gear", xplmType_Float, 0, nullptr, nullptr, ReadAnim, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Must be set before the frame runs, as DrawPhase has no other way to get the object.
    g_obj = obj;
    XPLMRegisterDrawCallback(DrawPhase, xplm_Phase_Airplanes, 0, nullptr);
    standin::RunFrame(0.1);
    auto aircraft = Snapshot()["aircraft"];
    // One aircraft comes from the instance and one from the draw callback. Both use the same
    // object, yet gear is 1.0 for the first, which carries its own values, and 0.75 for the
    // second, which reads the dataref. 3048 metres are 10000 feet.
    ASSERT_EQ(aircraft.Size(), 2u);
    EXPECT_EQ(aircraft[0]["source"].Str(), "instance");
    EXPECT_EQ(aircraft[0]["object"].Str(), path);
    EXPECT_NEAR(aircraft[0]["lat"].Num(), 48.5, 1e-4);
    EXPECT_NEAR(aircraft[0]["lon"].Num(), 11.9, 1e-4);
    EXPECT_NEAR(aircraft[0]["alt_ft"].Num(), 10000, 0.5);
    EXPECT_EQ(aircraft[0]["heading"].Num(), 270);
    EXPECT_EQ(aircraft[0]["values"]["test/anim/gear"].Num(), 1.0);
    EXPECT_EQ(aircraft[1]["source"].Str(), "draw_objects");
    EXPECT_EQ(aircraft[1]["values"]["test/anim/gear"].Num(), 0.75);
    EXPECT_EQ(aircraft[1]["values"]["test/anim/wow"].Num(), 0);  // absent dataref reads 0
    XPLMDestroyInstance(inst);
    // Function, phase, before flag and reference value must all match the registration; 1 means
    // that it was found.
    EXPECT_EQ(XPLMUnregisterDrawCallback(DrawPhase, xplm_Phase_Airplanes, 0, nullptr), 1);
    // A further frame is needed for the count to show that nothing is drawn any more.
    standin::RunFrame(0.2);
    EXPECT_EQ(standin::CountDrawnObjects(), 0);

    // The older-SDK host has no instancing of its own.
    Reset(standin::SdkMode::Older);
    // Loaded again after the reset, so that the refusal below concerns instancing and not an old
    // object handle.
    obj = XPLMLoadObject(path.c_str());
    EXPECT_EQ(XPLMCreateInstance(obj, names), nullptr);
    EXPECT_EQ(EventsOf("host_error").size(), 1u);
    std::remove(path.c_str());
}

// --- other plugins and AI aircraft ---

TEST_F(HostApi, PluginsBySignatureInfoAndMessages)
{
    int dre = standin::AddFakePlugin("xplanesdk.examples.DataRefEditor", "DataRefEditor");
    EXPECT_EQ(XPLMFindPluginBySignature("xplanesdk.examples.DataRefEditor"), dre);
    EXPECT_EQ(XPLMFindPluginBySignature("nobody"), XPLM_NO_PLUGIN_ID);
    char name[256] = "?";
    XPLMGetPluginInfo(dre, name, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "DataRefEditor");
    // Puts the marker back, so that an unknown plugin id can be seen to leave the buffer
    // untouched.
    std::strcpy(name, "?");
    XPLMGetPluginInfo(99, name, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "?");
    XPLMSendMessageToPlugin(dre, 0x01000000, const_cast<char*>("test/value"));
    auto messages = EventsOf("plugin_message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["to_signature"].Str(), "xplanesdk.examples.DataRefEditor");
    EXPECT_EQ(messages[0]["param"].Str(), "test/value");
}

// While another plugin holds the aircraft, acquiring returns 0. After success the controller is
// this plugin, and after release it is -1, meaning nobody.
TEST_F(HostApi, AiAircraftGoToOnePluginAtATime)
{
    standin::SetAiHeldByOtherPlugin(true);
    EXPECT_EQ(XPLMAcquirePlanes(nullptr, nullptr, nullptr), 0);
    standin::SetAiHeldByOtherPlugin(false);
    EXPECT_EQ(XPLMAcquirePlanes(nullptr, nullptr, nullptr), 1);
    int total, active;
    XPLMPluginID controller;
    XPLMCountAircraft(&total, &active, &controller);
    EXPECT_EQ(controller, XPLMGetMyID());
    XPLMReleasePlanes();
    XPLMCountAircraft(&total, &active, &controller);
    EXPECT_EQ(controller, -1);
}

TEST_F(HostApi, VersionsPathAndDebugLog)
{
    standin::SetVersions(10200, 210);
    int xp = 0, sdk = 0;
    XPLMGetVersions(&xp, &sdk, nullptr);
    EXPECT_EQ(xp, 10200);
    EXPECT_EQ(sdk, 210);
    char path[512];
    XPLMGetSystemPath(path);
    // The configured path has no slash at the end; the host adds one, so plugins can append a file
    // name directly.
    EXPECT_STREQ(path, "/tmp/sim/");
    EXPECT_STREQ(XPLMGetDirectorySeparator(), "/");
    XPLMDebugString("first ");
    XPLMDebugString("line\n");
    // The log joins the pieces as written, but each call still makes its own event, so there are
    // two for one line.
    EXPECT_EQ(standin::DebugLogText(), "first line\n");
    auto debug = EventsOf("debug");
    ASSERT_EQ(debug.size(), 2u);
    EXPECT_EQ(debug[1]["text"].Str(), "line\n");
}

TEST_F(HostApi, CallsFromAnotherThreadAreReported)
{
    XPLMDataRef ref = XPLMFindDataRef("sim/cockpit/radios/transponder_code");
    std::thread other([ref] { (void)XPLMGetDatai(ref); });
    // Waiting here ensures the call has finished before the events are read.
    other.join();
    auto errors = EventsOf("host_error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["text"].Str(), "XPLMGetDatai called from a thread other than the simulator's");
    (void)XPLMGetDatai(ref);
    // The earlier error was already taken from the queue, so an empty result shows that the same
    // call from the simulator's thread adds none.
    EXPECT_TRUE(EventsOf("host_error").empty());
}

TEST(Json, WriterAndReaderAgree)
{
    standin::JsonWriter w;
    // Calls are chained, and each key must be followed by its value. The quote and the newline in
    // the text have to be escaped to survive the way back.
    w.BeginObject().Key("a").String("q\"uote\n").Key("n").Number(1.5).Key("l").BeginArray().Int(1).Bool(false).Null();
    w.EndArray().Key("nan").Number(std::nan("")).EndObject();
    auto v = ParseJson(w.Text());
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["a"].Str(), "q\"uote\n");
    EXPECT_EQ((*v)["n"].Num(), 1.5);
    EXPECT_EQ((*v)["l"].Size(), 3u);
    // JSON has no form for NaN, so the writer puts null in its place.
    EXPECT_TRUE((*v)["nan"].IsNull());
    std::string error;
    // A comma before the closing brace is not valid JSON; the reader must refuse it and say why.
    EXPECT_FALSE(ParseJson("{\"a\":1,}", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
