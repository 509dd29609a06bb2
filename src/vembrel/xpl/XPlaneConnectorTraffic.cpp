// The connector's traffic and text side: events of other threads become tasks on the simulator
// thread, which create, move, re-model and drop the simulator's aircraft and take or release the
// simulator's AI aircraft.

#include "vembrel/xpl/XPlaneConnector.h"

#include "vembrel/xpl/AlertWindow.h"
#include "vembrel/xpl/LogMsg.h"
#include "vembrel/xpl/MessageWindow.h"
#include "vembrel/xpl/PluginSettings.h"
#include "vembrel/xpl/SimColours.h"
#include "vembrel/xpl/XPlaneMultiplayerAircraft.h"

#include "common/LogUtility.h"
#include "vembrel/core/IUIBroadcaster.h"
#include "vembrel/core/MultiPlayerAircraft.h"
#include "vembrel/core/PluginCore.h"

#include <XPLMDataAccess.h>
#include <XPMPMultiplayer.h>

std::shared_ptr<MultiPlayerAircraft> XPlaneConnector::DrawnRecord(const std::string& callsign) const
{
    auto plane = m_aircraft.find(callsign);
    return plane == m_aircraft.end() ? nullptr : plane->second->Record();
}

void XPlaneConnector::OnCreateAircraft(std::shared_ptr<MultiPlayerAircraft> aircraft)
{
    Post([this, aircraft]() { OnCreateAircraftReactor(aircraft); });
}

void XPlaneConnector::OnDeleteAircraft(std::shared_ptr<MultiPlayerAircraft> aircraft)
{
    Post([this, aircraft]() { OnDeleteAircraftReactor(aircraft); });
}

void XPlaneConnector::OnUpdateAircraft(std::shared_ptr<MultiPlayerAircraft> aircraft)
{
    // A drawn aircraft reads its record's position and parameters itself every frame, so the
    // traffic thread's update of every aircraft many times a second costs the simulator thread
    // nothing; only a record taken out of the traffic is worth a task.
    if (aircraft->m_removed.load())
        Post([this, aircraft]() { OnDeleteAircraftReactor(aircraft); });
}

void XPlaneConnector::OnChangeAircraftModel(std::shared_ptr<MultiPlayerAircraft> aircraft)
{
    Post([this, aircraft]() { OnChangeAircraftModelReactor(aircraft); });
}

void XPlaneConnector::OnNetworkConnected()
{
    Post([this]() { OnNetworkConnectedReactor(); });
}

void XPlaneConnector::OnNetworkDisconnected()
{
    Post([this]() {
        // The release waits a moment so that a quick reconnect keeps the AI aircraft; it is skipped
        // when a connect reached the simulator thread after this disconnect.
        const uint64_t connects = m_connectCount;
        m_reactor->AddTimeout(m_releaseDelayMs, [this, connects]() { OnNetworkDisconnectedReactor(connects); });
    });
}

void XPlaneConnector::OnCreateAircraftReactor(const std::shared_ptr<MultiPlayerAircraft>& aircraft)
{
    if (aircraft->m_removed)
    {
        OnDeleteAircraftReactor(aircraft);
        return;
    }
    if (m_shown.count(aircraft))
        return;
    if (XPMPGetNumberOfInstalledModels() == 0)
        return;

    const std::string callsign = aircraft->m_callsign;
    auto existing = m_aircraft.find(callsign);
    if (existing != m_aircraft.end())
        LogMsg("XPMP2: duplicate plane spawn for callsign: %s", callsign.c_str());
    LogMsg("XPMP2: Spawning plane Callsign: %s, KIV: %s", callsign.c_str(), aircraft->GetModel().c_str());

    std::string airline;
    std::string livery;
    SplitKivLivery(aircraft->GetLivery(), airline, livery);
    // The new aircraft is made before the old one under this callsign is let go, so that the kit
    // never sees the callsign without an aircraft in between.
    auto plane = std::make_shared<XPlaneMultiplayerAircraft>(aircraft->GetAircraftType(), airline, livery, aircraft);
    m_aircraft[callsign] = std::move(plane);
    m_shown[aircraft] = callsign;
    aircraft->m_inSimulator = true;
}

void XPlaneConnector::OnDeleteAircraftReactor(const std::shared_ptr<MultiPlayerAircraft>& aircraft)
{
    auto shown = m_shown.find(aircraft);
    if (shown == m_shown.end())
        return;
    const std::string callsign = shown->second;
    sLog->Info("DeleteAircraft: %s", callsign.c_str());
    m_shown.erase(shown);

    // Another network aircraft may since have been spawned under the same callsign (a duplicate
    // spawn replaced our simulator aircraft): only the aircraft drawing this record goes.
    auto plane = m_aircraft.find(callsign);
    if (plane != m_aircraft.end() && plane->second->Record() == aircraft)
        m_aircraft.erase(plane);
    aircraft->m_inSimulator = false;
}

const std::string* XPlaneConnector::ShownCallsign(const std::shared_ptr<MultiPlayerAircraft>& aircraft)
{
    if (aircraft->m_removed)
    {
        OnDeleteAircraftReactor(aircraft);
        return nullptr;
    }
    auto shown = m_shown.find(aircraft);
    return shown == m_shown.end() ? nullptr : &shown->second;
}

XPlaneMultiplayerAircraft* XPlaneConnector::PlaneDrawing(const std::shared_ptr<MultiPlayerAircraft>& aircraft,
                                                         const std::string& callsign)
{
    auto plane = m_aircraft.find(callsign);
    return plane != m_aircraft.end() && plane->second->Record() == aircraft ? plane->second.get() : nullptr;
}

void XPlaneConnector::OnChangeAircraftModelReactor(const std::shared_ptr<MultiPlayerAircraft>& aircraft)
{
    const std::string* callsign = ShownCallsign(aircraft);
    if (!callsign)
        return;
    LogMsg("XPMP2: Changing KIV model for Callsign: %s into KIV: %s", callsign->c_str(), aircraft->GetModel().c_str());
    std::string airline;
    std::string livery;
    SplitKivLivery(aircraft->GetLivery(), airline, livery);
    if (XPlaneMultiplayerAircraft* plane = PlaneDrawing(aircraft, *callsign))
        plane->ChangeModel(aircraft->GetAircraftType(), airline, livery);
}

void XPlaneConnector::OnNetworkConnectedReactor()
{
    ++m_connectCount;
    if (XPMPGetNumberOfInstalledModels() > 0 && !XPMPHasControlOfAIAircraft())
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const char* error = XPMPMultiplayerEnable(nullptr, nullptr);
            if (!error || !*error)
                break;
            PluginCore::Get().Ui().Broadcast_SV_ERROR_MESSAGE(
                std::string(error) + " Disable the plugin and reconnect to ZARN.", "#!");
        }
        if (!XPMPHasControlOfAIAircraft())
            LogMsg("XPMP2: Could not enable AI planes");
    }
    m_onlineIndicator = 1;
    if (m_refs.atisEnabled)
        XPLMSetDatai(m_refs.atisEnabled, 0);
}

void XPlaneConnector::OnNetworkDisconnectedReactor(uint64_t connectsAtDisconnect)
{
    if (m_connectCount != connectsAtDisconnect)
        return;  // connected again meanwhile: keep control and the online flag
    if (XPMPHasControlOfAIAircraft())
        XPMPMultiplayerDisable();
    m_onlineIndicator = 0;
    if (m_refs.atisEnabled)
        XPLMSetDatai(m_refs.atisEnabled, 1);
}

void XPlaneConnector::DisplaySimMessage(const std::string& text, const std::string& colour)
{
    float* rgb = ColourByName(colour);
    if (m_messageWindow)
        m_messageWindow->addMessage(rgb, text);
    if (SettingsRead(Settings::kDisplaySimMessage))
    {
        Post([this, text, rgb]() { DisplaySimMessageReactor(text, rgb); });
    }
}

void XPlaneConnector::DisplaySimMessageReactor(const std::string& text, float* colour)
{
    if (!text.empty())
        CreateMsgWindow(8000, colour ? colour : colWhite, text);
}
