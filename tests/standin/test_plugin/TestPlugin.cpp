// A small plugin that makes every host and kit call the real plugin makes, so that the stand-in host's
// observations of each can be checked. Built twice: against the SDK 4 headers and kit, and against the older
// headers and kit with the instancing adapter in TestInstanceAdapter.cpp.
#include "XPLMDataAccess.h"
#include "XPLMDisplay.h"
#include "XPLMGraphics.h"
#include "XPLMMenus.h"
#include "XPLMPlugin.h"
#include "XPLMProcessing.h"
#include "XPLMScenery.h"
#include "XPLMUtilities.h"
#include "XPMPAircraft.h"
#include "XPMPMultiplayer.h"

#if !defined(XPLM300)
#include "TestInstanceAdapter.h"
#endif

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Adds the prefix and the line end, so callers pass bare text: Say("wheel 0 1") writes
// "standintest: wheel 0 1" as one line.
void Say(const std::string& text) { XPLMDebugString(("standintest: " + text + "\n").c_str()); }

struct SimRefs
{
    // The handles that FlightLoop uses are looked up in XPluginEnable before that callback is
    // registered. "missing" is looked up under a name meant not to exist.
    XPLMDataRef com1 = nullptr, lat = nullptr, elevation = nullptr, psi = nullptr, running = nullptr,
                throttle = nullptr, squawk = nullptr, volume1 = nullptr, windowHeight = nullptr, missing = nullptr;
} g_refs;

// Handles of the datarefs this plugin publishes, kept so that XPluginDisable can unregister them.
XPLMDataRef g_selcalRef = nullptr, g_onlineRef = nullptr, g_com1Ref = nullptr, g_latRef = nullptr,
            g_enginesRef = nullptr, g_throttleRef = nullptr;
// g_selcal is written from outside through its dataref: 1 is a request and 2 means FlightLoop has
// answered it. The others are copies refreshed by FlightLoop, so a reader of the published
// datarefs sees the values of its last run.
int g_selcal = 0, g_com1 = 0, g_engines = 0, g_frames = 0;
float g_lat = 0, g_throttle = 0;
XPLMMenuID g_menu = nullptr;
XPLMWindowID g_window = nullptr;
// Where the mouse was at the last press or drag event; MouseWindow measures the next movement from
// here.
int g_dragX = 0, g_dragY = 0;
bool g_labels = true;

// An aircraft with a fixed latitude and longitude. Only its height and a few ground-dependent
// values change, and they follow m_onGround, which Land() sets and nothing clears.
class TestAircraft : public XPMP2::Aircraft
{
public:
    TestAircraft(const std::string& callsign, const std::string& type, const std::string& airline,
                 const std::string& livery, double lat, double lon, double altFt, bool onGround)
        : Aircraft(type, airline, livery, 0, ""), m_lat(lat), m_lon(lon), m_altFt(altFt), m_onGround(onGround)
    {
        label = callsign;
        bClampToGround = true;
        std::strncpy(acInfoTexts.icaoAcType, type.substr(0, 4).c_str(), 4);
        std::strncpy(acInfoTexts.icaoAirline, airline.substr(0, 3).c_str(), 3);
    }
    void Land() { m_onGround = true; }

    void UpdatePosition(float, int) override
    {
        // Read afresh on every update, so an aircraft that has landed follows the terrain height
        // and m_altFt no longer decides its altitude unless the probe misses.
        double alt = m_onGround ? TerrainFeet() : m_altFt;
        SetLocation(m_lat, m_lon, alt);
        aiPrio = m_onGround ? 10 : 1;
        drawInfo.pitch = -2.5f;
        drawInfo.heading = 90.0f;
        drawInfo.roll = 1.0f;
        acRadar.code = 2345;
        acRadar.mode = xpmpTransponderMode_ModeC;
        v[XPMP2::V_CONTROLS_GEAR_RATIO] = 1.0f;
        v[XPMP2::V_CONTROLS_FLAP_RATIO] = 0.5f;
        v[XPMP2::V_CONTROLS_NAV_LITES_ON] = 1.0f;
        v[XPMP2::V_CONTROLS_WING_SWEEP_RATIO] = m_onGround ? 0.8f : 0.0f;
        SetEngineRotRpm(300);
        v[XPMP2::V_ENGINES_PROP_ROTATION_SPEED_RPM] = 300;
        // The same speed as the 300 rpm above: 300 × 2π / 60 = 31.4159 radians a second.
        SetEngineRotRad(31.415928f);
        SetEngineRotAngle(0);
#if defined(XPLM300)
        // Called only when the two states differ. An aircraft spawned on the ground passes NAN on
        // its first update, while one that lands later passes 2.0.
        if (m_onGround != IsOnGrnd())
            SetOnGrnd(m_onGround, m_first ? NAN : 2.0f);
#else
        // The older kit gets the ground state by direct writes to the value array, repeated on
        // every update.
        v[XPMP2::V_MISC_TOUCH_DOWN] = 0;
        v[XPMP2::V_CONTROLS_WEIGHT_ON_WHEELS] = m_onGround ? 1.0f : 0.0f;
#endif
        // The menu only flips g_labels; the kit learns of it here, so a toggle with no aircraft
        // present takes effect once one is updated.
        XPMPEnableAircraftLabels(g_labels);
        m_first = false;
    }

private:
    // Returns the ground height in feet below the aircraft's position. The steps are degrees and
    // feet to local metres, a vertical probe, then the hit point back to a world altitude: ground
    // at 100 m gives 328.084.
    double TerrainFeet()
    {
        // Created on the first use and then reused, since this runs on every update of a grounded
        // aircraft.
        if (!hProbe)
            hProbe = XPLMCreateProbe(xplm_ProbeY);
        double x, y, z;
        XPLMWorldToLocal(m_lat, m_lon, m_altFt * 0.3048, &x, &y, &z);
        XPLMProbeInfo_t info;
        // The SDK requires the size to be set before the probe call.
        info.structSize = sizeof info;
        // Anything but a hit leaves no usable location, so the stored altitude is returned
        // instead.
        if (XPLMProbeTerrainXYZ(hProbe, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), &info) !=
            xplm_ProbeHitTerrain)
            return m_altFt;
        double lat, lon, alt;
        XPLMLocalToWorld(info.locationX, info.locationY, info.locationZ, &lat, &lon, &alt);
        return alt * 3.28084;
    }

    double m_lat, m_lon, m_altFt;
    bool m_onGround;
    bool m_first = true;
};

// Owns the spawned aircraft, so clearing it destroys them. The pointers keep each object at a
// fixed address while the vector grows.
std::vector<std::unique_ptr<TestAircraft>> g_aircraft;

int GetSelcal(void*) { return g_selcal; }
void SetSelcal(void*, int value) { g_selcal = value; }
int GetOnline(void*) { return 7; }
int GetCom1(void*) { return g_com1; }
float GetLat(void*) { return g_lat; }
int GetEngines(void*) { return g_engines; }
float GetThrottle(void*) { return g_throttle; }

// Passing no write function makes the dataref read-only: standintest/selcal registers as writable,
// standintest/online does not.
XPLMDataRef RegisterInt(const char* name, XPLMGetDatai_f read, XPLMSetDatai_f write)
{
    return XPLMRegisterDataAccessor(name, xplmType_Int, write != nullptr, read, write, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}
XPLMDataRef RegisterFloat(const char* name, XPLMGetDataf_f read)
{
    return XPLMRegisterDataAccessor(name, xplmType_Float, 0, nullptr, nullptr, read, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Answers the kit's preference queries by key alone, whatever the section: 1 for model_matching, 0
// for log_level and the kit's own default for other keys.
int PrefsCallback(const char*, const char* key, int dflt)
{
    if (std::strcmp(key, "model_matching") == 0)
        return 1;
    if (std::strcmp(key, "log_level") == 0)
        return 0;
    return dflt;
}

float FlightLoop(float, float, int, void*)
{
    ++g_frames;
    g_com1 = XPLMGetDatai(g_refs.com1);
    g_lat = static_cast<float>(XPLMGetDatad(g_refs.lat));
    // Zeroed, and summed only up to the count returned, so a dataref that yields nothing gives 0
    // engines. Values of 1, 1, 0, 0 give 2.
    int running[8] = {};
    int n = XPLMGetDatavi(g_refs.running, running, 0, 8);
    g_engines = 0;
    for (int i = 0; i < n; ++i)
        g_engines += running[i];
    float throttle[8] = {};
    n = XPLMGetDatavf(g_refs.throttle, throttle, 0, 8);
    // Only the first engine is published, or 0 if no value was read.
    g_throttle = n > 0 ? throttle[0] : 0;
    (void)XPLMGetDataf(g_refs.psi);
    // A missing dataref reads 0 and ignores writes.
    XPLMSetDatai(g_refs.missing, 5);
    if (XPLMGetDatai(g_refs.missing) != 0)
        Say("missing dataref read non-zero");
    // A SELCAL request from outside makes the plugin tune and squawk.
    if (g_selcal == 1)
    {
        // Changed before the writes so that one request is served once; it takes another write of
        // 1 to repeat it. As com1 was read earlier in this call, standintest/com1_khz shows the
        // new frequency one run later.
        g_selcal = 2;
        XPLMSetDatai(g_refs.com1, 121500);
        XPLMSetDatai(g_refs.squawk, 7000);
        XPLMSetDataf(g_refs.volume1, 0.5f);
    }
    // A negative interval counts frames rather than seconds, so this asks to run again on the next
    // frame.
    return -1.0f;
}

// Runs after the datarefs have been registered in XPluginEnable, and sends two of their names to
// the other plugin if it is present.
float OneShot(float, float, int, void*)
{
    XPLMPluginID dre = XPLMFindPluginBySignature("xplanesdk.examples.DataRefEditor");
    Say("DataRefEditor id " + std::to_string(dre));
    if (dre != XPLM_NO_PLUGIN_ID)
    {
        XPLMSendMessageToPlugin(dre, 0x01000000, const_cast<char*>("standintest/selcal"));
        XPLMSendMessageToPlugin(dre, 0x01000000, const_cast<char*>("standintest/online"));
    }
    // Zero stops further calls, though the callback stays registered until XPluginDisable removes
    // it.
    return 0.0f;
}

void DrawWindow(XPLMWindowID id, void*)
{
    XPLMSetGraphicsState(0, 0, 0, 0, 1, 1, 0);
    int l, t, r, b;
    XPLMGetWindowGeometry(id, &l, &t, &r, &b);
    XPLMDrawTranslucentDarkBox(l, t, r, b);
    float green[3] = {0.1f, 1.0f, 0.1f};
    std::string frames = "frames " + std::to_string(g_frames);
    // The draw call takes a non-const char pointer, hence data() here and the char array below. A
    // null wrap pointer means no word wrapping.
    XPLMDrawString(green, l + 5, t - 20, frames.data(), nullptr, xplmFont_Basic);
    int wrap = 400;
    char hello[] = "hello 100% \"literal\"";
    float white[3] = {1, 1, 1};
    XPLMDrawString(white, l + 5, t - 40, hello, &wrap, xplmFont_Proportional);
}

// Every event returns 1, so clicks do not pass through the window. Consuming the press is also
// what makes the host send the drags that follow.
int MouseWindow(XPLMWindowID id, int x, int y, XPLMMouseStatus status, void*)
{
    if (status == xplm_MouseDown)
    {
        g_dragX = x;
        g_dragY = y;
        // Without the focus, KeyWindow would receive no key presses.
        XPLMTakeKeyboardFocus(id);
        return 1;
    }
    if (status == xplm_MouseDrag)
    {
        int l, t, r, b;
        XPLMGetWindowGeometry(id, &l, &t, &r, &b);
        int dx = x - g_dragX, dy = y - g_dragY;
        // All four edges move by the same amount, so the size stays. A press at (100, 100) dragged
        // to (130, 90) shifts the window by (+30, -10).
        XPLMSetWindowGeometry(id, l + dx, t + dy, r + dx, b + dy);
        // The new point becomes the reference; otherwise the next event would add the whole
        // distance again.
        g_dragX = x;
        g_dragY = y;
        return 1;
    }
    return 1;
}

void KeyWindow(XPLMWindowID, char key, XPLMKeyFlags flags, char, void*, int)
{
    Say(std::string("key ") + key + " flags " + std::to_string(flags));
}
XPLMCursorStatus CursorWindow(XPLMWindowID, int, int, void*) { return xplm_CursorDefault; }
int WheelWindow(XPLMWindowID, int, int, int wheel, int clicks, void*)
{
    Say("wheel " + std::to_string(wheel) + " " + std::to_string(clicks));
    return 1;
}

// Puts the window at the right edge, 50 below the top and two font heights tall. A 1920 by 1080
// screen and a font height of 10 give left 1520, top 1030, right 1920 and bottom 1010.
void CreateWindow()
{
    int w, h, cw, ch;
    XPLMGetScreenSize(&w, &h);
    XPLMGetFontDimensions(xplmFont_Basic, &cw, &ch, nullptr);
    XPLMCreateWindow_t rec;
    // Fields that are not assigned below stay zero.
    std::memset(&rec, 0, sizeof rec);
    rec.structSize = sizeof rec;  // 88 bytes with the SDK 3+ headers, 72 with the older ones
    rec.left = w - 400;
    rec.top = h - 50;
    rec.right = w;
    rec.bottom = h - 50 - 2 * ch;
    rec.visible = 1;
    rec.drawWindowFunc = DrawWindow;
    rec.handleMouseClickFunc = MouseWindow;
    rec.handleKeyFunc = KeyWindow;
    rec.handleCursorFunc = CursorWindow;
    rec.handleMouseWheelFunc = WheelWindow;
    rec.refcon = nullptr;
#if defined(XPLM300)
    // These fields exist only in the newer headers' structure, so the older build must leave them
    // out.
    rec.decorateAsFloatingWindow = xplm_WindowDecorationNone;
    rec.layer = xplm_WindowLayerFlightOverlay;
    rec.handleRightClickFunc = nullptr;
#endif
    g_window = XPLMCreateWindowEx(&rec);
}

void UpdateChecks()
{
    // Items are addressed here by their position from 0, while MenuHandler receives references
    // from 1. The null test comes first, so no visibility is asked of a window that does not
    // exist.
    XPLMCheckMenuItem(g_menu, 0,
                      g_window && XPLMGetWindowIsVisible(g_window) ? xplm_Menu_Checked : xplm_Menu_Unchecked);
    XPLMCheckMenuItem(g_menu, 1, g_labels ? xplm_Menu_Checked : xplm_Menu_Unchecked);
}

void MenuHandler(void*, void* itemRef)
{
    // The reference is a small integer stored in the pointer by XPluginStart, never an address to
    // follow.
    switch (reinterpret_cast<intptr_t>(itemRef))
    {
    case 1:
        if (g_window)
            XPLMSetWindowIsVisible(g_window, !XPLMGetWindowIsVisible(g_window));
        break;
    case 2: g_labels = !g_labels; break;
    case 3:
    {
        double lat = XPLMGetDatad(g_refs.lat);
        double lon = XPLMGetDatad(XPLMFindDataRef("sim/flightmodel/position/longitude"));
        // Both are placed north of the user's aircraft, at 0.01 and 0.05 degrees. The first is on
        // the ground, so its altitude of 0 is only the probe's starting height and the fallback;
        // the second flies at 5000 ft. Choosing the item again adds two more.
        g_aircraft.push_back(
            std::make_unique<TestAircraft>("DLH123", "A320", "DLH", "D-AIAB", lat + 0.01, lon, 0, true));
        g_aircraft.push_back(std::make_unique<TestAircraft>("XYZ9", "B738", "XYZ", "", lat + 0.05, lon, 5000, false));
        break;
    }
    case 4: g_aircraft.clear(); break;
    case 5:
    {
        const char* error = XPMPMultiplayerEnable();
        Say(std::string("AI enable: '") + error + "' control " + (XPMPHasControlOfAIAircraft() ? "1" : "0"));
        break;
    }
    case 6:
        XPMPMultiplayerDisable();
        Say(std::string("AI control ") + (XPMPHasControlOfAIAircraft() ? "1" : "0"));
        break;
    case 7:
        // Only sets the flag; each aircraft moves to the terrain at its next UpdatePosition.
        for (auto& a : g_aircraft)
            a->Land();
        break;
    case 8:
        for (auto& a : g_aircraft)
            a->ChangeModel("B738", "XYZ", "");
        break;
    default: break;
    }
    // Runs after every choice, so the check marks follow the window and label state whichever item
    // changed it.
    UpdateChecks();
}

}  // namespace

// The menu lasts from here to XPluginStop. The window exists only between XPluginEnable and
// XPluginDisable, which is why the menu code tests g_window.
PLUGIN_API int XPluginStart(char* outName, char* outSig, char* outDesc)
{
    std::strcpy(outName, "Standin Test Plugin");
    std::strcpy(outSig, "tarvelin.standin.test");
    std::strcpy(outDesc, "Exercises the stand-in host");
    // The submenu hangs from this item, so its index is needed before the menu is created.
    int item = XPLMAppendMenuItem(XPLMFindPluginsMenu(), "Standin Test", nullptr, 0);
    g_menu = XPLMCreateMenu("Standin Test", XPLMFindPluginsMenu(), item, MenuHandler, nullptr);
    const char* titles[] = {"Toggle window", "Toggle labels", "Spawn aircraft", "Remove aircraft",
                            "Take AI",       "Release AI",    "Land aircraft",  "Change model"};
    // The reference is the index plus one, so "Toggle window" arrives in MenuHandler as 1 and
    // "Change model" as 8.
    for (intptr_t i = 0; i < 8; ++i)
        XPLMAppendMenuItem(g_menu, titles[i], reinterpret_cast<void*>(i + 1), 0);
    return 1;
}

// Order matters here: handles are found before the callbacks that read them are registered, and
// the kit is initialised before it loads models.
PLUGIN_API int XPluginEnable()
{
    int xp = 0, sdk = 0;
    XPLMHostApplicationID host;
    XPLMGetVersions(&xp, &sdk, &host);
    char path[512];
    XPLMGetSystemPath(path);
    const char* sep = XPLMGetDirectorySeparator();
    Say("version " + std::to_string(xp) + " sdk " + std::to_string(sdk) + " path " + path + " sep " + sep);
    Say(std::string("instancing symbol ") + (XPLMFindSymbol("XPLMCreateInstance") ? "found" : "absent"));
    g_refs.com1 = XPLMFindDataRef("sim/cockpit2/radios/actuators/com1_frequency_hz_833");
    g_refs.lat = XPLMFindDataRef("sim/flightmodel/position/latitude");
    g_refs.psi = XPLMFindDataRef("sim/flightmodel/position/psi");
    g_refs.running = XPLMFindDataRef("sim/flightmodel/engine/ENGN_running");
    g_refs.throttle = XPLMFindDataRef("sim/flightmodel/engine/ENGN_thro");
    g_refs.squawk = XPLMFindDataRef("sim/cockpit/radios/transponder_code");
    g_refs.volume1 = XPLMFindDataRef("sim/cockpit2/radios/actuators/audio_volume_com1");
    g_refs.missing = XPLMFindDataRef("sim/not/a/dataref");
    Say(std::string("missing handle ") + (g_refs.missing ? "set" : "null"));

    g_selcalRef = RegisterInt("standintest/selcal", GetSelcal, SetSelcal);
    g_onlineRef = RegisterInt("standintest/online", GetOnline, nullptr);
    g_com1Ref = RegisterInt("standintest/com1_khz", GetCom1, nullptr);
    g_enginesRef = RegisterInt("standintest/engines_running", GetEngines, nullptr);
    g_latRef = RegisterFloat("standintest/lat", GetLat);
    g_throttleRef = RegisterFloat("standintest/throttle", GetThrottle);
    // Finding the plugin's own dataref by name should lead to the handle that registration
    // returned; the log records the comparison.
    Say(std::string("same handle ") + (XPLMFindDataRef("standintest/selcal") == g_selcalRef ? "1" : "0"));
    XPLMSetDatai(XPLMFindDataRef("standintest/selcal"), 0);
    // This dataref has no write function, so the write has no effect and reads still give 7,
    // whereas the write above reaches SetSelcal.
    XPLMSetDatai(XPLMFindDataRef("standintest/online"), 0);

    // The system path already ends with a separator, so none is added after it: "/sim/" becomes
    // "/sim/Resources/plugins/ZARN_CSL/".
    std::string csl = std::string(path) + "Resources" + sep + "plugins" + sep + "ZARN_CSL" + sep;
    const char* error = XPMPMultiplayerInit("Standin Test", csl.c_str(), PrefsCallback, "A320", nullptr);
    Say(std::string("kit init '") + error + "'");
    error = XPMPLoadCSLPackage(csl.c_str());
    Say(std::string("csl load '") + error + "' models " + std::to_string(XPMPGetNumberOfInstalledModels()));
#if !defined(XPLM300)
    XPLMInstanceInit();
#endif
    XPLMRegisterFlightLoopCallback(FlightLoop, -1.0f, nullptr);
    // A positive interval is in seconds, so OneShot runs about a second later, while FlightLoop
    // above starts with the next frame.
    XPLMRegisterFlightLoopCallback(OneShot, 1.0f, nullptr);
    CreateWindow();
    UpdateChecks();
    return 1;
}

// Callbacks go first so that none runs on state being torn down. The aircraft are kit objects and
// must be destroyed before the kit is cleaned up.
PLUGIN_API void XPluginDisable()
{
    XPLMUnregisterFlightLoopCallback(FlightLoop, nullptr);
    XPLMUnregisterFlightLoopCallback(OneShot, nullptr);
    g_aircraft.clear();
#if !defined(XPLM300)
    // Follows the clearing of the aircraft, so the draw callback is removed only after they are
    // gone.
    XPLMInstanceCleanup();
#endif
    XPMPMultiplayerDisable();
    XPMPMultiplayerCleanup();
    for (XPLMDataRef ref : {g_selcalRef, g_onlineRef, g_com1Ref, g_enginesRef, g_latRef, g_throttleRef})
        XPLMUnregisterDataAccessor(ref);
    if (g_window)
        XPLMDestroyWindow(g_window);
    // Cleared so that UpdateChecks and MenuHandler do not use the destroyed window.
    g_window = nullptr;
}

PLUGIN_API void XPluginStop()
{
    if (g_menu)
        XPLMDestroyMenu(g_menu);
    g_menu = nullptr;
}

// Only logs who asked. Control of the AI aircraft is given up through the "Release AI" item or in
// XPluginDisable.
PLUGIN_API void XPluginReceiveMessage(XPLMPluginID from, int message, void*)
{
    if (message != XPLM_MSG_RELEASE_PLANES)
        return;
    char name[256];
    std::memset(name, 0, sizeof name);
    // Remains as the name if the lookup below writes none.
    std::strcpy(name, "?");
    XPLMGetPluginInfo(from, name, nullptr, nullptr, nullptr);
    Say(std::string(name) + " asks for the AI aircraft");
}
