/*
 * Moves data between the simulator and the plugin core on the simulator thread. Initialize binds
 * the version and datarefs, publishes the plugin's own datarefs, then starts the multiplayer kit,
 * the core and the console, and registers as a listener last. Update runs timers, exchanges values
 * with sSimulatorData and works off the tasks that Post queued. Shutdown closes the task channel
 * first and takes the rest down, aircraft before kit. m_xplaneVersion decides units and datarefs
 * throughout, so it must be read before anything else.
 */
#include "vembrel/xpl/XPlaneConnector.h"

#include "vembrel/xpl/LogMsg.h"
#include "vembrel/xpl/MessageWindow.h"
#include "vembrel/xpl/OwnPlaneParams.h"
#include "vembrel/xpl/XPlaneMultiplayerAircraft.h"
#if defined(VEMBREL_OLDER_SDK)
#include "vembrel/xpl/XPLMInstanceWrapper.h"
#endif

#include "common/LogUtility.h"
#include "common/TCPClient.h"
#include "vembrel/core/IUIBroadcaster.h"
#include "vembrel/core/IVoiceManager.h"
#include "vembrel/core/MultiPlayerManager.h"
#include "vembrel/core/NetworkTrafficEvents.h"
#include "vembrel/core/PluginCore.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/TextMessageManager.h"
#include "vembrel/core/Vembrel.h"
#include "vembrel/core/VoiceRequests.h"
#include "vembrel/network/ZARNConnection.h"
#include "vembrel/xpl/CoreParts.h"

#include <XPLMPlugin.h>
#include <XPLMProcessing.h>
#include <XPLMUtilities.h>
#include <XPMPMultiplayer.h>

#include <chrono>
#include <cmath>
#include <string>

XPlaneConnector* XPlaneConnector::ms_instance = nullptr;

namespace
{

const char* const kListenerName = "XPLInterface";
// The order is fixed by the code that indexes it: 0 is the writable selcal, 1 to 6 pair with the
// readers in RegisterPublishedDataRefs, and 0 to 4 are looked up again there.
const char* const kPublishedNames[7] = {
    "zarnpilot/selcal",
    "zarnpilot/online",
    "zarnpilot/ptt",
    "zarnpilot/audio/com1_rx",
    "zarnpilot/audio/com2_rx",
    "zarnpilot/audio/com1_volume",
    "zarnpilot/audio/com2_volume",
};

int GetSelcalDataRefCB(void*) { return XPlaneConnector::GetInstance()->GetSelcalIndicator(); }

void SetSelcalDataRefCB(void*, int value) { XPlaneConnector::GetInstance()->SetSelcalIndicator(value); }

int GetOnlineDataRefCB(void*) { return XPlaneConnector::GetInstance()->GetOnlineIndicator(); }

int GetPttDataRefCB(void*)
{
    IVoiceManager* voice = sVoiceManager.get();
    return (voice && voice->isTransmittingVoice()) ? 1 : 0;
}

// `radio` counts from 0 while m_radioActive counts from 1, so COM2 (radio 1) needs an active value
// of 2. A radio that is not the active one reports 0 without its receive state being read.
int ReceivingOn(size_t radio)
{
    IVoiceManager* voice = sVoiceManager.get();
    if (!voice)
        return 0;
    if (sSimulatorData->m_radioActive.load() != radio + 1)
        return 0;
    const std::vector<bool> receiving = voice->isReceivingVoice();
    return (radio < receiving.size() && receiving[radio]) ? 1 : 0;
}

int GetCom1RxDataRefCB(void*) { return ReceivingOn(0); }

int GetCom2RxDataRefCB(void*) { return ReceivingOn(1); }

int GetCom1VolumeDataRefCB(void*) { return sSimulatorData->m_radioCom1Volume.load(); }

int GetCom2VolumeDataRefCB(void*) { return sSimulatorData->m_radioCom2Volume.load(); }

// Runs once per registration: the 0 it returns stops further flight loop calls until the next
// Initialize registers it again.
float RegCustomDataRefInDRE(float, float, int, void*)
{
    const XPLMPluginID dre = XPLMFindPluginBySignature("xplanesdk.examples.DataRefEditor");
    if (dre != XPLM_NO_PLUGIN_ID)
    {
        for (int i = 0; i < 5; ++i)
            XPLMSendMessageToPlugin(dre, 0x01000000, const_cast<char*>(kPublishedNames[i]));
    }
    return 0.0f;
}

// Answers the kit's preference queries: two keys have fixed values whatever the section, and other
// keys keep the kit's default. A null key is treated as empty, since building a std::string from
// null is undefined.
int CBIntPrefsFunc(const char* /*section*/, const char* key, int defaultValue)
{
    const std::string k = key ? key : "";
    if (k == "model_matching")
        return 1;
    if (k == "log_level")
        return 0;
    return defaultValue;
}

}  // namespace

XPlaneConnector::XPlaneConnector(IHubNetwork& network) : m_network(network) {}

XPlaneConnector* XPlaneConnector::GetInstance()
{
    if (!ms_instance)
        ms_instance = new XPlaneConnector(PluginCore::Get());
    return ms_instance;
}

// Does not call Shutdown. The published datarefs must be unregistered before this, because selcal
// and online callbacks go through GetInstance and a read afterwards would build a new connector.
void XPlaneConnector::Destroy()
{
    delete ms_instance;
    ms_instance = nullptr;
}

bool XPlaneConnector::Post(Task task)
{
    // After shutdown the channel is closed: the event is dropped, never thrown.
    return m_channel->TryWrite(std::move(task));
}

void XPlaneConnector::Initialize()
{
    if (m_initialized)
        return;
    // A connector that ran before (enable after disable) starts again with a fresh task channel
    // and timer list: nothing posts to it while the plugin is disabled. A task that slipped into
    // the old channel as it closed is dropped with it.
    if (m_channel->IsClosed())
    {
        m_channel = std::make_unique<Channel<Task>>();
        m_reactor = std::make_unique<Reactor>();
    }

    // From here on Shutdown undoes whatever part of the start-up has run.
    m_initialized = true;

    BindSimulator();
    if (m_xplaneVersion >= 10300)
        sSimulatorData->m_radio833 = true;

    RegisterPublishedDataRefs();
    XPLMRegisterFlightLoopCallback(RegCustomDataRefInDRE, 1.0f, nullptr);

    InitXPMP();
#if defined(VEMBREL_OLDER_SDK)
    XPLMInstanceInit();
#endif
    // The core's parts (traffic thread, hub, UI link, voice) once the kit can draw what they add.
    PluginCore::Get().Start();
    // The console exists before the text fan-out can reach it from the network thread.
    m_messageWindow = std::make_unique<MessageWindow>();
    sMultiPlayerManager->AddListener(kListenerName, this);
    sTextMessageManager->AddListener(kListenerName, this);
}

void XPlaneConnector::BindSimulator()
{
    // The version comes first: both the session's simulator type and the dataref table are chosen
    // by it.
    XPLMGetVersions(&m_xplaneVersion, nullptr, nullptr);
    if (auto session = m_network.Session())
        session->SetSimType(FsdSimTypeForXPlaneVersion(m_xplaneVersion));
    LookUpDataRefs();
}

void XPlaneConnector::LookUpDataRefs()
{
    m_refs = LookUpSimDataRefs(m_xplaneVersion, [](const char* name) { return XPLMFindDataRef(name); });
}

void XPlaneConnector::RegisterPublishedDataRefs()
{
    m_published[0] = XPLMRegisterDataAccessor(kPublishedNames[0], xplmType_Int, 1, GetSelcalDataRefCB,
                                              SetSelcalDataRefCB, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    XPLMGetDatai_f readers[6] = {GetOnlineDataRefCB, GetPttDataRefCB,        GetCom1RxDataRefCB,
                                 GetCom2RxDataRefCB, GetCom1VolumeDataRefCB, GetCom2VolumeDataRefCB};
    // Reader i belongs to name i + 1, because selcal holds slot 0: i = 2 registers
    // GetCom1RxDataRefCB under zarnpilot/audio/com1_rx.
    for (int i = 0; i < 6; ++i)
    {
        m_published[i + 1] = XPLMRegisterDataAccessor(kPublishedNames[i + 1], xplmType_Int, 0, readers[i], nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    m_publishedRegistered = true;

    m_selcalRef = XPLMFindDataRef(kPublishedNames[0]);
    m_onlineRef = XPLMFindDataRef(kPublishedNames[1]);
    m_pttRef = XPLMFindDataRef(kPublishedNames[2]);
    m_com1RxRef = XPLMFindDataRef(kPublishedNames[3]);
    m_com2RxRef = XPLMFindDataRef(kPublishedNames[4]);
    for (XPLMDataRef ref : {m_selcalRef, m_onlineRef, m_pttRef, m_com1RxRef, m_com2RxRef})
        XPLMSetDatai(ref, 0);
}

void XPlaneConnector::UnregisterPublishedDataRefs()
{
    if (!m_publishedRegistered)
        return;
    for (XPLMDataRef& ref : m_published)
    {
        if (ref)
            XPLMUnregisterDataAccessor(ref);
        ref = nullptr;
    }
    m_publishedRegistered = false;
}

void XPlaneConnector::InitXPMP()
{
    char systemPath[1024] = {};
    XPLMGetSystemPath(systemPath);
    const std::string sep = XPLMGetDirectorySeparator();
    // The system path is joined to Resources without a separator, so it has to end with one, as
    // XPLMGetSystemPath delivers it.
    const std::string folder = std::string(systemPath) + "Resources" + sep + "plugins" + sep + "ZARN_CSL" + sep;

    const char* result = XPMPMultiplayerInit("Tarvelin/lin", folder.c_str(), CBIntPrefsFunc, "A320", nullptr);
    // The kit reports failure by a non-empty text. It is only logged: start-up goes on, and
    // package loading is attempted even after a failed init.
    if (result && *result)
        LogMsg("XPMP2: Initialization of XPMP2 failed: %s", result);
    result = XPMPLoadCSLPackage(folder.c_str());
    if (result && *result)
        LogMsg("XPMP2: CSL loading failed: %s", result);
}

void XPlaneConnector::Update()
{
    if (m_channel->IsClosedAndEmpty())
        return;
    m_reactor->Update();
    UpdateSimulatorData();
    // The deadline is the present moment, so that the frame is not held up waiting for tasks still
    // to come.
    const auto deadline = std::chrono::steady_clock::now();
    while (auto task = m_channel->Read(deadline))
        (*task)();
}

void XPlaneConnector::UpdateSimulatorData()
{
    // Requests are written before the state is read, so that the values read back in the same
    // frame can already reflect them.
    ApplyRequests();
    ReadState();
    CheckReplay();

    const uint32_t word = sSimulatorData->m_planeParams.load();
    if (word != m_lastPlaneParams)
    {
        if (m_initialized)
            PluginCore::Get().TrafficEvents().SyncKivTestAircraftParam(word);
        m_lastPlaneParams = word;
    }
}

void XPlaneConnector::ApplyRequests()
{
    vembrel::SimulatorData& d = *sSimulatorData;
    // Before 10300 the COM datarefs hold a tenth of the core's number: a request for 121905 is
    // written as 12190, the last digit being dropped. From 10300 it is written as 121905.
    const bool old = m_xplaneVersion < 10300;
    if (auto code = d.TakeRequestXpdrCodeA())
        XPLMSetDatai(m_refs.squawk, *code);
    if (auto mode = d.TakeRequestXpdrMode())
        XPLMSetDatai(m_refs.transponderMode, *mode);
    if (auto freq = d.TakeRequestRadioCom1Freq())
        XPLMSetDatai(m_refs.com1Freq, static_cast<int>(old ? *freq / 10 : *freq));
    if (auto volume = d.TakeRequestRadioCom1Volume())
    {
        // The volume datarefs are not looked up below 10500, so their handles are null there.
        // Requests are in percent: 75 is written as 0.75.
        if (m_xplaneVersion >= 10500)
            XPLMSetDataf(m_refs.com1Volume, static_cast<float>(*volume) / 100.0f);
    }
    if (auto freq = d.TakeRequestRadioCom2Freq())
        XPLMSetDatai(m_refs.com2Freq, static_cast<int>(old ? *freq / 10 : *freq));
    if (auto volume = d.TakeRequestRadioCom2Volume())
    {
        if (m_xplaneVersion >= 10500)
            XPLMSetDataf(m_refs.com2Volume, static_cast<float>(*volume) / 100.0f);
    }
    if (auto active = d.TakeRequestRadioActive())
    {
        // 6 and 7 are the panel values ReadState maps back to radio 1 and 2. Another requested
        // number leaves the panel as it is.
        if (*active == 1)
            XPLMSetDatai(m_refs.audioPanelOut, 6);
        else if (*active == 2)
            XPLMSetDatai(m_refs.audioPanelOut, 7);
        if (d.m_radioDualReceive.load())
        {
            XPLMSetDatai(m_refs.com1Selected, 1);
            XPLMSetDatai(m_refs.com2Selected, 1);
        }
    }
    if (auto receive = d.TakeRequestRadioReceive())
    {
        if (*receive == 1)
        {
            XPLMSetDatai(m_refs.com1Selected, 1);
            XPLMSetDatai(m_refs.com2Selected, 1);
        }
        else if (*receive == 2)
        {
            // Ending dual receive deselects the radio that is not active: with radio 2 active,
            // COM1 is deselected. An active value other than 1 or 2 changes nothing.
            const uint8_t activeRadio = d.m_radioActive.load();
            if (activeRadio == 2)
                XPLMSetDatai(m_refs.com1Selected, 0);
            else if (activeRadio == 1)
                XPLMSetDatai(m_refs.com2Selected, 0);
        }
    }
    if (auto selcal = d.TakeRequestSelcalIndicator())
        m_selcalIndicator = *selcal;
}

void XPlaneConnector::ReadState()
{
    vembrel::SimulatorData& d = *sSimulatorData;
    const SimDataRefs& r = m_refs;

    const double latitude = XPLMGetDatad(r.latitude);
    const double longitude = XPLMGetDatad(r.longitude);
    d.SetLatLon(latitude, longitude);
    double altitude = XPLMGetDatad(r.elevation) * 3.2808399;
    d.m_onGround = XPLMGetDatai(r.onGround) == 1;
    if (m_xplaneVersion >= 12000)
    {
        d.m_pressureAltitude = XPLMGetDatad(r.pressureAltitude);
        // The sign is turned and the result subtracted, so the error is added to the altitude: an
        // error of 50 is stored as -50 and raises 10000 to 10050.
        const double correction = -static_cast<double>(XPLMGetDataf(r.altimeterTemperatureError));
        d.m_altimeterTemperatureCorrection = correction;
        altitude -= correction;
    }
    else
    {
        // Without the dataref, pressure altitude is derived from the indicated one at 1000 ft per
        // inch of mercury off the standard 29.92: 5000 ft at a setting of 30.12 gives 4800 ft.
        d.m_pressureAltitude = static_cast<double>(XPLMGetDataf(r.indicatedAltitude)) -
                               (static_cast<double>(XPLMGetDataf(r.barometer)) - 29.92) * 1000.0;
    }
    d.m_altitude = altitude;

    // Angles are rounded to two decimals by scaling with 100. Pitch and bank change sign against
    // the simulator, heading does not: a pitch of 12.346 becomes -12.35.
    d.m_pitch = -static_cast<double>(std::round(XPLMGetDataf(r.pitch) * 100.0f)) / 100.0;
    d.m_bank = -static_cast<double>(std::round(XPLMGetDataf(r.roll) * 100.0f)) / 100.0;
    d.m_heading = static_cast<double>(std::round(XPLMGetDataf(r.heading) * 100.0f)) / 100.0;
    d.m_groundSpeed = static_cast<double>(std::round(XPLMGetDataf(r.groundSpeed) * 100.0f)) / 100.0 * 1.94384449;

    // The inverse of the division in ApplyRequests: 12190 read on an older simulator becomes
    // 121900, so the core sees one unit on every version.
    const uint32_t scale = m_xplaneVersion < 10300 ? 10 : 1;
    d.m_radioCom1Freq = static_cast<uint32_t>(XPLMGetDatai(r.com1Freq)) * scale;
    d.m_radioCom1StandbyFreq = static_cast<uint32_t>(XPLMGetDatai(r.com1Standby)) * scale;
    d.m_radioCom2Freq = static_cast<uint32_t>(XPLMGetDatai(r.com2Freq)) * scale;
    d.m_radioCom2StandbyFreq = static_cast<uint32_t>(XPLMGetDatai(r.com2Standby)) * scale;
    if (m_xplaneVersion >= 10500)
    {
        // Rounding instead of a plain cast keeps a float just under a whole percent from losing
        // one: 28.999 gives 29, not 28.
        d.m_radioCom1Volume = static_cast<uint8_t>(std::lround(XPLMGetDataf(r.com1Volume) * 100.0f));
        d.m_radioCom2Volume = static_cast<uint8_t>(std::lround(XPLMGetDataf(r.com2Volume) * 100.0f));
    }
    d.m_autopilotOn = XPLMGetDatai(r.autopilot) == 2;

    const int panelOut = XPLMGetDatai(r.audioPanelOut);
    if (panelOut == 6)
        d.m_radioActive = 1;
    else if (panelOut == 7)
        d.m_radioActive = 2;
    // Dual receive needs both radios selected and powered; one without power ends it.
    d.m_radioDualReceive = XPLMGetDatai(r.com1Selected) == 1 && XPLMGetDatai(r.com2Selected) == 1 &&
                           XPLMGetDatai(r.com1Power) == 1 && XPLMGetDatai(r.com2Power) == 1;

    d.m_xpdrCodeA = static_cast<uint16_t>(XPLMGetDatai(r.squawk));
    d.m_xpdrMode = (XPLMGetDatai(r.transponderMode) & 0xFF) >= 2 ? 1 : 0;
    // The request is raised only while no ident is active; an ident flag that stays set over many
    // frames would otherwise raise it on each.
    if (XPLMGetDatai(r.transponderIdent) == 1 && !d.m_xpdrIdentActive.load())
        d.m_requestXpdrIdent = true;

    OwnAircraftSwitches s;
    s.gearHandle = XPLMGetDatai(r.gearHandle);
    s.beacon = XPLMGetDatai(r.beacon);
    s.landingLights = XPLMGetDatai(r.landingLights);
    s.navLights = XPLMGetDatai(r.navLights);
    s.strobes = XPLMGetDatai(r.strobes);
    s.taxiLight = XPLMGetDatai(r.taxiLight);
    XPLMGetDatavi(r.propMode, s.propMode, 0, 8);
    XPLMGetDatavf(r.throttles, s.throttles, 0, 8);
    XPLMGetDatavi(r.enginesRunning, s.running, 0, 8);
    s.engineCount = XPLMGetDatai(r.engineCount);
    s.flapRatio = XPLMGetDataf(r.flaps);
    s.speedBrake = XPLMGetDataf(r.speedBrake);
    d.m_planeParams = ApplyOwnPlaneParams(d.m_planeParams.load(), s);

    d.m_frameTime = static_cast<double>(XPLMGetDataf(r.frameTime));
}

void XPlaneConnector::CheckReplay()
{
    if (XPLMGetDatai(m_refs.replay) <= 0)
        return;
    auto session = m_network.Session();
    if (!session)
        return;
    auto client = session->GetClient();
    // A client that is already disconnected ends the check here, so the steps below, reached each
    // frame during replay, do not repeat the message once the link is down.
    if (!client || client->GetState() == TCPClient::Disconnected)
        return;
    client->Disconnect();
    sVoiceRequests->Disconnect();
    sLog->Info("Client disconnected because flight sim was switched to replay mode");
    PluginCore::Get().Ui().Broadcast_SV_ERROR_MESSAGE("You have been disconnected because you switched to replay mode.",
                                                      "#!");
}

void XPlaneConnector::Shutdown()
{
    // Closed first, so events that other threads post during the rest of the shutdown are dropped
    // instead of queued for aircraft and windows that are going away.
    m_channel->Close();
    if (!m_initialized)
    {
        UnregisterPublishedDataRefs();
        return;
    }

    // No more lines into the console from here on: it goes at the end of this shutdown.
    sTextMessageManager->DeleteListener(kListenerName);

    // The core's parts stop (session, hub, traffic) while the kit still draws; the simulator's
    // aircraft go below with the traffic picture, so that an enable after this shows everything anew.
    PluginCore::Get().Stop();

    // The kit's aircraft go before the kit itself is disabled and cleaned up.
    ReleaseAllAircraft();
#if defined(VEMBREL_OLDER_SDK)
    XPLMInstanceCleanup();
#endif
    XPMPMultiplayerDisable();
    XPMPMultiplayerCleanup();

    UnregisterPublishedDataRefs();
    XPLMUnregisterFlightLoopCallback(RegCustomDataRefInDRE, nullptr);

    m_messageWindow.reset();
    m_onlineIndicator = 0;
    m_initialized = false;
}

void XPlaneConnector::ReleaseAllAircraft()
{
    // The records are shared and may outlive this map, so their flag has to be cleared while the
    // map still leads to them.
    for (auto& entry : m_shown)
        entry.first->m_inSimulator = false;
    m_shown.clear();
    m_aircraft.clear();
}

void XPlaneConnector::DisplayErrorMessageToUI(const std::string& text)
{
    PluginCore::Get().Ui().Broadcast_SV_ERROR_MESSAGE(text, "#!");
}

bool XPlaneConnector::ConsoleVisible() const { return m_messageWindow && m_messageWindow->visible(); }

void XPlaneConnector::SetConsoleVisible(bool visible)
{
    // No console exists before Initialize has made it or after Shutdown; the request is then
    // dropped, not remembered.
    if (!m_messageWindow)
        return;
    if (visible)
        m_messageWindow->show();
    else
        m_messageWindow->hide();
}
