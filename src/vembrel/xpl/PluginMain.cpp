// The plugin's entry points, its per-frame flight loop and its menu under the Plugins menu.

#include "vembrel/xpl/AlertWindow.h"
#include "vembrel/xpl/PluginCoreOptions.h"
#include "vembrel/xpl/PluginSettings.h"
#include "vembrel/xpl/XPlaneConnector.h"

#include "common/LogFile.h"
#include "common/LogUtility.h"
#include "common/ProcessUtility.h"
#include "common/TarvelinVersion.h"
#include "protocol/VembrelUIProtocol.h"
#include "vembrel/core/PluginCore.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/xpl/CoreParts.h"

#include <XPLMDefs.h>
#include <XPLMMenus.h>
#include <XPLMPlugin.h>
#include <XPLMProcessing.h>
#include <XPLMUtilities.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

namespace
{

const char* const kPluginName = "ZARN Tarvelin Vembrel";
const char* const kPluginSignature = "org.zarn.vembrel";
const char* const kPluginDescription = "X-Plane plugin for ZARN Tarvelin";
const char* const kVersion = TarvelinVersion;
const char* const kClientName = "Tarvelin/lin";
const char* const kLogPrefix = "zarn_vembrel_xpl";
const char* const kMenuTitle = "ZARN Pilot Client";
constexpr int kReleaseAiMessage = 111;

// Null before the start and after the stop, which MenuUpdateCheckmarks relies on to skip its work.
XPLMMenuID menuEntry = nullptr;

// The menu API carries a pointer per item; here it holds a plain number, which MenuHandlerCallback
// casts back and which is never dereferenced.
void* ItemRef(intptr_t value) { return reinterpret_cast<void*>(value); }

// Runs the connector's update once per frame. Exceptions are caught here, as in the other entry
// points, because they must not travel into the host's code.
float FlightLoopCallback(float, float, int, void*)
{
    try
    {
        XPlaneConnector::GetInstance()->Update();
    }
    catch (const std::exception& e)
    {
        sLog->Error("Exception caught in FlightLoopCallback: %s", e.what());
    }
    catch (...)
    {
        sLog->Error("Unknown exception caught in FlightLoopCallback");
    }
    // A negative interval counts frames, so -1 asks for the next frame.
    return -1.0f;
}

// Brings the three tick marks in line with the present state. The indices 0 to 2 follow the order
// in which CreateMenus appends the items, so a new item in between shifts them.
void MenuUpdateCheckmarks()
{
    if (!menuEntry)
        return;
    auto tick = [](bool on) { return on ? xplm_Menu_Checked : xplm_Menu_Unchecked; };
    XPLMCheckMenuItem(menuEntry, 0, tick(XPlaneConnector::GetInstance()->ConsoleVisible()));
    XPLMCheckMenuItem(menuEntry, 1, tick(SettingsRead(Settings::kDisplaySimMessage)));
    XPLMCheckMenuItem(menuEntry, 2, tick(sSimulatorData->m_aircraftLabel.load()));
}

// Toggles what the clicked item stands for. The cases are the numbers given through ItemRef, one
// higher than the item's index: the plane label is case 3 but index 2.
void MenuHandlerCallback(void* /*menuRef*/, void* itemRef)
{
    try
    {
        switch (reinterpret_cast<intptr_t>(itemRef))
        {
        case 1:
        {
            // No console (plugin disabled): the click does nothing.
            XPlaneConnector* connector = XPlaneConnector::GetInstance();
            connector->SetConsoleVisible(!connector->ConsoleVisible());
            break;
        }
        case 2:
            // The stored setting is itself the state, so it is read, inverted and saved.
            SettingsWrite(Settings::kDisplaySimMessage, !SettingsRead(Settings::kDisplaySimMessage));
            SettingsFlush();
            break;
        case 3:
        {
            // The label also has a live value in the simulator record, so the change goes through
            // the pilot's setter instead of straight to the settings.
            SettingsSetAircraftLabel(!sSimulatorData->m_aircraftLabel.load());
            break;
        }
        default: break;
        }
        // Ticks are read back from the actual state after the click, so a toggle that had no
        // effect shows none.
        MenuUpdateCheckmarks();
    }
    catch (const std::exception& e)
    {
        sLog->Error("Exception caught in MenuHandlerCallback: %s", e.what());
    }
    catch (...)
    {
        sLog->Error("Unknown exception caught in MenuHandlerCallback");
    }
}

// Adds an entry under the Plugins menu and hangs the plugin's own menu on it. The order of the
// appends fixes the indices used for the tick marks.
void CreateMenus()
{
    const int item = XPLMAppendMenuItem(XPLMFindPluginsMenu(), kMenuTitle, nullptr, 0);
    menuEntry = XPLMCreateMenu(kMenuTitle, XPLMFindPluginsMenu(), item, MenuHandlerCallback, nullptr);
    XPLMAppendMenuItem(menuEntry, "Toggle message window", ItemRef(1), 0);
    XPLMAppendMenuItem(menuEntry, "Toggle alert window", ItemRef(2), 0);
    XPLMAppendMenuItem(menuEntry, "Toggle plane label", ItemRef(3), 0);
}

// A failed enable leaves nothing running: the host does not disable a plugin whose enable failed,
// and the next enable must start everything afresh.
void UndoFailedEnable()
{
    // This runs outside the try block of XPluginEnable, so it needs its own.
    try
    {
        // The loop goes first, so that no Update reaches a connector that has shut down.
        XPLMUnregisterFlightLoopCallback(FlightLoopCallback, nullptr);
        XPlaneConnector::GetInstance()->Shutdown();
    }
    catch (const std::exception& e)
    {
        sLog->Error("Exception caught in XPluginEnable: %s", e.what());
    }
    catch (...)
    {
        sLog->Error("Unknown exception caught in XPluginEnable");
    }
}

void CopyOut(char* target, const char* text)
{
    // The host's buffers hold 256 bytes.
    std::strncpy(target, text, 255);
    // strncpy writes no terminator when the text fills all 255 bytes, so the last byte is set
    // here.
    target[255] = '\0';
}

}  // namespace

// Names the plugin to the host and creates what lasts until XPluginStop. The result 0 tells the
// host that the start failed.
PLUGIN_API int XPluginStart(char* outName, char* outSignature, char* outDescription)
{
    try
    {
        CopyOut(outName, kPluginName);
        CopyOut(outSignature, kPluginSignature);
        CopyOut(outDescription, kPluginDescription);
        // The core lives from the plugin's start to its stop: the menu and the settings reach it.
        PluginCore::Create();
        // The tick marks are not set yet; XPluginEnable does that once the connector is
        // initialised.
        CreateMenus();
        return 1;
    }
    catch (const std::exception& e)
    {
        sLog->Error("Exception caught in XPluginStart: %s", e.what());
    }
    catch (...)
    {
        sLog->Error("Unknown exception caught in XPluginStart");
    }
    return 0;
}

// Brings up the log, the core's options, the connector and the flight loop, in that order. A later
// disable and enable runs through all of it again, so nothing here may count on being the first
// time.
PLUGIN_API int XPluginEnable(void)
{
    try
    {
        // These lines go to the simulator's log, since the plugin's own log file is not open yet.
        XPLMDebugString("Vembrel started.\n");
        XPLMDebugString((std::string(kClientName) + " v" + kVersion + " started\n").c_str());

        const std::filesystem::path logPath =
            LogFile::open(kLogPrefix, 10, ProcessUtility::GetCurrentExecutableDirectory());
        // An empty path only drops this line; the enable carries on without it.
        if (!logPath.empty())
            XPLMDebugString(("Vembrel log file created in " + logPath.string() + "\n").c_str());
#if defined(VEMBREL_OLDER_SDK)
        sLog->Info("Starting ZARN Vembrel for X-Plane v%s ...", kVersion);
#else
        sLog->Info("Starting ZARN Vembrel for X-Plane v%s (X-Plane SDK v4) ...", kVersion);
#endif
        VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_XPLANE);
        // The core's options (test seams included), then the simulator side, which starts the
        // core's parts in their place among its own steps.
        ConfigurePluginCore();
        XPlaneConnector::GetInstance()->Initialize();
        // Registered only after Initialize has returned, so the first Update finds a connector
        // that is ready.
        XPLMRegisterFlightLoopCallback(FlightLoopCallback, -1.0f, nullptr);
        MenuUpdateCheckmarks();
        return 1;
    }
    catch (const std::exception& e)
    {
        sLog->Error("Exception caught in XPluginEnable: %s", e.what());
    }
    catch (...)
    {
        sLog->Error("Unknown exception caught in XPluginEnable");
    }
    // Reached only after an exception, as the successful path has already returned 1.
    UndoFailedEnable();
    return 0;
}

// Stops the per-frame work and the connector but leaves the core and the menu, which last until
// XPluginStop.
PLUGIN_API void XPluginDisable(void)
{
    try
    {
        XPLMUnregisterFlightLoopCallback(FlightLoopCallback, nullptr);
        XPlaneConnector::GetInstance()->Shutdown();
        // The menu stays usable while disabled, so its marks have to show the state after the
        // shutdown.
        MenuUpdateCheckmarks();
    }
    catch (const std::exception& e)
    {
        sLog->Error("Exception caught in XPluginDisable: %s", e.what());
    }
    catch (...)
    {
        sLog->Error("Unknown exception caught in XPluginDisable");
    }
}

// Repeats the steps of XPluginDisable before tearing down the rest, so Shutdown has to bear being
// called twice in a row.
PLUGIN_API void XPluginStop(void)
{
    try
    {
        XPLMUnregisterFlightLoopCallback(FlightLoopCallback, nullptr);
        // The menu goes before the core, because its handler reads the settings and the simulator
        // record there.
        if (menuEntry)
            XPLMDestroyMenu(menuEntry);
        menuEntry = nullptr;
        XPlaneConnector::GetInstance()->Shutdown();
        // Nothing of the plugin may run or stay allocated once the host unloads the library: the
        // alert window, then the core with its session and I/O thread, then the simulator side.
        DestroyMsgWindow();
        PluginCore::Destroy();
        XPlaneConnector::Destroy();
        // Lines from here on go to standard error only.
        sLog->Close();
    }
    catch (const std::exception& e)
    {
        sLog->Error("Exception caught in XPluginStop: %s", e.what());
    }
    catch (...)
    {
        sLog->Error("Unknown exception caught in XPluginStop");
    }
}

// Answers another plugin's request for the AI aircraft with a message to the user. Control is not
// given up here; the text asks the user to disconnect.
PLUGIN_API void XPluginReceiveMessage(XPLMPluginID inFrom, int inMsg, void* /*inParam*/)
{
    if (inMsg != kReleaseAiMessage)
        return;
    try
    {
        char name[256];
        std::memset(name, 0, sizeof(name));
        // The question mark stands in when the host supplies no name for the sender.
        std::strcpy(name, "?");
        XPLMGetPluginInfo(inFrom, name, nullptr, nullptr, nullptr);
        XPlaneConnector::GetInstance()->DisplayErrorMessageToUI(
            std::string(name) + "  requested us to release TCAS / AI control. Disconnect from ZARN network to allow.");
    }
    catch (const std::exception& e)
    {
        sLog->Error("Exception caught in XPluginReceiveMessage: %s", e.what());
    }
    catch (...)
    {
        sLog->Error("Unknown exception caught in XPluginReceiveMessage");
    }
}
