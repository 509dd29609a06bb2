#include "vembrel/core/Vembrel.h"

#include "common/LogUtility.h"
#include "common/MathUtility.h"
#include "common/ProcessUtility.h"
#include "common/StringUtility.h"
#include "common/SystemUtility.h"
#include "vembrel/core/ATCList.h"
#include "vembrel/core/IHubNetwork.h"
#include "vembrel/core/IUIBroadcaster.h"
#include "vembrel/core/MultiPlayerManager.h"
#include "vembrel/core/RadioSelection.h"
#include "vembrel/core/RecordingVoiceManager.h"
#include "vembrel/core/SettingsTable.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/VoiceRequests.h"
#include "vembrel/network/ZARNConnection.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

Vembrel::Vembrel(const VembrelParts& parts)
    : m_sim(parts.simulator), m_atc(parts.atc), m_voiceRequests(parts.voice), m_traffic(parts.traffic), m_ui(parts.ui),
      m_network(parts.network), m_pilot(m_config, parts.simulator, parts.voice, parts.ui)
{
}

Vembrel::~Vembrel() { StopUIDataThread(); }

void Vembrel::SetOptions(VembrelOptions options) { m_options = std::move(options); }

std::filesystem::path Vembrel::GetConfigPath() const
{
    const std::filesystem::path dir = m_options.settingsDirectory.empty()
                                          ? ProcessUtility::GetCurrentExecutableDirectory()
                                          : m_options.settingsDirectory;
    return ConfigFile::PathIn(dir);
}

void Vembrel::Initialize()
{
    if (m_initialized)
        return;
    sLog->Info("Initializing Vembrel ...");
    try
    {
        m_voice = m_options.voiceFactory ? m_options.voiceFactory() : std::make_unique<RecordingVoiceManager>();
        const PilotSettings::Audio audio = m_pilot.StoredAudio();
        m_voice->initialize(audio.input, audio.output, audio.pttKey, audio.effects, audio.volume1, audio.volume2);
        SendRadioState(*m_voice);
        m_voiceRequests.Publish(m_voice.get());
        m_pilot.ApplyStored();
        StartUIDataThread();
    }
    catch (...)
    {
        // Undo what started, so that a later Initialize starts clean.
        m_voiceRequests.Withdraw();
        m_voice.reset();
        throw;
    }
    m_initialized = true;
}

void Vembrel::InitializeConfigFile()
{
    Settings::Open(m_config, GetConfigPath());
    m_traffic.SetKivVisibilityRange(Settings::kKivVisibilityRange.Read(m_config));
}

// Where the link listens: the settings may name one interface.
std::string Vembrel::GetUILinkAddress() { return Settings::kUILinkAddress.ReadOr(m_config, m_options.uiLinkAddress); }

std::string Vembrel::GetUILinkKey() { return Settings::kUILinkKey.Read(m_config); }

std::chrono::milliseconds Vembrel::GetSessionTimeout(const Settings::Int& setting)
{
    return std::chrono::milliseconds(setting.Read(m_config));
}

FsdAuthSettings Vembrel::GetAuthSettings()
{
    FsdAuthSettings auth;
    const std::string constant = Settings::kServerAuthConstant.Read(m_config);
    if (!constant.empty() && !auth.SetConstant(constant))
        sLog->Warn("Setting %s is not 20 characters long; the built-in value is used",
                   Settings::kServerAuthConstant.key);
    const std::string moduli = Settings::kServerAuthModuli.Read(m_config);
    if (!moduli.empty() && !auth.ParseModuli(moduli))
        sLog->Warn("Setting %s needs eight numbers from 1 to 32; the built-in values are used",
                   Settings::kServerAuthModuli.key);
    const std::string modulus = Settings::kClientRandomModulus.Read(m_config);
    if (!modulus.empty() && !auth.SetRandomModulus(modulus))
        sLog->Warn("Setting %s needs a seven-digit number; the built-in value is used",
                   Settings::kClientRandomModulus.key);
    return auth;
}

void Vembrel::StartUIDataThread()
{
    if (m_uiDataThread)
        return;
    m_uiDataThreadRunning = true;
    m_uiDataThread = std::make_unique<std::thread>([this] { UIDataThreadRoutine(); });
}

void Vembrel::StopUIDataThread()
{
    if (!m_uiDataThread)
        return;
    {
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        m_uiDataThreadRunning = false;
    }
    m_sleepWake.notify_all();
    m_uiDataThread->join();
    m_uiDataThread.reset();
}

void Vembrel::Shutdown()
{
    if (!m_initialized)
        return;
    StopUIDataThread();
    m_identEnd.Cancel();
    if (m_voice)
    {
        m_voice->shutdown();
        m_voiceRequests.Withdraw();
        m_voice.reset();
    }
    // The network session ended above: what was asked of voice for it is over too.
    m_voiceRequests.Clear();
    // Changes the user interfaces made within the last second are still waiting to be saved; a slow
    // disk does not hold up the simulator (the settings' destructor waits for that save).
    m_config.SaveInBackground();
    m_initialized = false;
}

void Vembrel::RefreshRadioCallsign(uint16_t radio, uint32_t kHz)
{
    const auto station = m_atc.getAtcStationTunedTo(kHz, m_sim.m_radio833);
    m_ui.Broadcast_DATUM_RADIO_DATA(static_cast<uint8_t>(radio), kHz, station ? station->callsign : std::string());
    RefreshTeamSpeak();
}

// A new voice manager knows nothing of the radios: the data thread tells voice only what changes,
// so what did not change since the last manager would never reach this one.
void Vembrel::SendRadioState(IVoiceManager& voice)
{
    const vembrel::SimulatorData& sim = m_sim;
    const auto [latitude, longitude] = sim.GetLatLon();
    voice.setPosition(latitude, longitude, sim.m_altitude);
    voice.setFrequency(0, sim.m_radioCom1Freq);
    voice.setFrequency(1, sim.m_radioCom2Freq);
    RadioSelection::Select(voice, sim.m_radioActive, sim.m_radioDualReceive);
    TuneTeamSpeak(voice);
}

void Vembrel::RefreshTeamSpeak()
{
    if (IVoiceManager* voice = m_voiceRequests.Current())
        TuneTeamSpeak(*voice);
}

void Vembrel::TuneTeamSpeak(IVoiceManager& voice)
{
    const uint8_t active = m_sim.m_radioActive;
    const uint32_t kHz = active == 1 ? m_sim.m_radioCom1Freq.load() : m_sim.m_radioCom2Freq.load();
    const auto station = m_atc.getAtcStationTunedTo(kHz, m_sim.m_radio833);
    if (station && !station->voiceServer.empty() && !station->voiceChannel.empty())
    {
        sLog->Info("Tuning to %s frequency on TS: %s channel %s", station->callsign.c_str(),
                   station->voiceServer.c_str(), station->voiceChannel.c_str());
        voice.setTS2(static_cast<uint16_t>(active - 1), station->voiceServer, station->voiceChannel);
    }
    else
        voice.setTS2(0, "", "");
}

void Vembrel::RequestStateResend() { m_resendState = true; }

// A value that changed and changed back between two ticks is never sent as a change, so a user
// interface whose snapshot caught the passing value would keep it: after a snapshot the next tick
// sends the state it compares against once more. Nothing but the user interfaces is told.
void Vembrel::BroadcastLastSent()
{
    const LastSent& s = m_lastSent;
    m_ui.Broadcast_DATUM_POSITION_ATTITUDE(s.latitude, s.longitude, s.altitude, s.pitch, s.bank, s.heading, s.onGround,
                                           s.pressureAltitude);
    m_ui.Broadcast_DATUM_XPDR_CODE_A(s.squawk);
    m_ui.Broadcast_DATUM_XPDR_MODE(s.xpdrMode);
    for (const auto& [radio, kHz] : {std::pair<uint8_t, uint32_t>{1, s.com1}, {2, s.com2}})
    {
        const auto station = m_atc.getAtcStationTunedTo(kHz, m_sim.m_radio833);
        m_ui.Broadcast_DATUM_RADIO_DATA(radio, kHz, station ? station->callsign : std::string());
    }
    m_ui.Broadcast_DATUM_RADIO_VOLUME(1, s.volume1);
    m_ui.Broadcast_DATUM_RADIO_VOLUME(2, s.volume2);
    m_ui.Broadcast_DATUM_RADIO_ACTIVEINDEX(s.radioActive);
    m_ui.Broadcast_DATUM_RADIO_DUAL_RECEIVE(s.dualReceive);
    m_ui.Broadcast_DATUM_AC_LABEL(s.aircraftLabel);
}

void Vembrel::UIDataThreadRoutine()
{
    while (m_uiDataThreadRunning)
    {
        RunUIDataTick();
        std::unique_lock<std::mutex> lock(m_sleepMutex);
        m_sleepWake.wait_for(lock, m_options.tick, [this] { return !m_uiDataThreadRunning; });
    }
}

void Vembrel::RunUIDataTick()
{
    vembrel::SimulatorData& sim = m_sim;
    IVoiceManager* voice = m_voiceRequests.Current();
    ++m_tickCounter;
    // One read of every compared value: a value is told and remembered as the same reading.
    const Reading now = Read(sim);
    SendPositionChange(sim, now);
    SendTransponderChange(now.state);
    RunIdentRequest(sim);
    if (m_tickCounter % 100 == 0)
        RefreshSlowly(now, voice);
    else if (m_atc.takeCleared())
        RefreshStations(now);  // the session ended: no radio names a station of it any more
    SendFrequencyChanges(now.state, voice);
    SendVolumeChanges(now.state);
    SendRadioSelectionChanges(now.state, voice);
    if (now.state.aircraftLabel != m_lastSent.aircraftLabel)
        m_ui.Broadcast_DATUM_AC_LABEL(now.state.aircraftLabel);
    m_lastSent = now.state;
    const bool resend = m_resendState.exchange(false);
    if (resend)
        BroadcastLastSent();
    if (voice)
        SendVoiceStatus(*voice, resend);
    if (m_tickCounter % 10 == 0)
        CheckFrameTime();
    m_ticksDone.fetch_add(1, std::memory_order_release);
}

Vembrel::Reading Vembrel::Read(const vembrel::SimulatorData& sim)
{
    const auto round4 = [](double x) { return MathUtility::RoundDoubleDecimals(x, 4); };
    Reading r;
    const auto [rawLat, rawLon] = sim.GetLatLon();
    r.rawLatitude = rawLat;
    r.rawLongitude = rawLon;
    r.rawAltitude = sim.m_altitude;
    LastSent& s = r.state;
    s.latitude = round4(rawLat);
    s.longitude = round4(rawLon);
    s.altitude = round4(r.rawAltitude);
    s.pressureAltitude = round4(sim.m_pressureAltitude);
    s.pitch = round4(sim.m_pitch);
    s.bank = round4(sim.m_bank);
    s.heading = round4(sim.m_heading);
    s.onGround = sim.m_onGround;
    s.squawk = sim.m_xpdrCodeA;
    s.xpdrMode = sim.m_xpdrMode;
    s.com1 = sim.m_radioCom1Freq;
    s.com1Standby = sim.m_radioCom1StandbyFreq;
    s.com2 = sim.m_radioCom2Freq;
    s.com2Standby = sim.m_radioCom2StandbyFreq;
    s.volume1 = sim.m_radioCom1Volume;
    s.volume2 = sim.m_radioCom2Volume;
    s.radioActive = sim.m_radioActive;
    s.dualReceive = sim.m_radioDualReceive;
    s.aircraftLabel = sim.m_aircraftLabel;
    return r;
}

// The user interfaces hear of the position when a value they are sent changed: an aircraft at rest
// costs them nothing. The TCAS unit is fed on every tick while the pressure altitude is known (its
// speeds and its clean-up run on its own clock), otherwise on a change.
void Vembrel::SendPositionChange(const vembrel::SimulatorData& sim, const Reading& now)
{
    const LastSent& s = now.state;
    const LastSent& last = m_lastSent;
    const bool changed = s.latitude != last.latitude || s.longitude != last.longitude || s.altitude != last.altitude ||
                         s.pitch != last.pitch || s.bank != last.bank || s.heading != last.heading ||
                         s.onGround != last.onGround || s.pressureAltitude != last.pressureAltitude;
    if (changed)
        m_ui.Broadcast_DATUM_POSITION_ATTITUDE(s.latitude, s.longitude, s.altitude, s.pitch, s.bank, s.heading,
                                               s.onGround, s.pressureAltitude);
    if (!changed && s.pressureAltitude == 0.0)
        return;
    const auto session = m_network.Session();
    const std::string callsign = session ? session->GetCallsign() : std::string();
    m_tcas.update_position(callsign, now.rawLatitude, now.rawLongitude,
                           static_cast<int>(sim.m_pressureAltitude.load()));
}

void Vembrel::SendTransponderChange(const LastSent& now)
{
    if (now.squawk != m_lastSent.squawk)
        m_ui.Broadcast_DATUM_XPDR_CODE_A(now.squawk);
    if (now.xpdrMode != m_lastSent.xpdrMode)
        m_ui.Broadcast_DATUM_XPDR_MODE(now.xpdrMode);
}

void Vembrel::RunIdentRequest(vembrel::SimulatorData& sim)
{
    if (!sim.TakeRequestXpdrIdent())
        return;
    sim.m_xpdrIdentActive = true;
    m_ui.Broadcast_DATUM_XPDR_IDENT();
    // The ident lasts its duration after the latest request.
    m_identEnd.Schedule(m_options.identDuration, [this] { m_sim.m_xpdrIdentActive = false; });
}

// Every 100 ticks: the TeamSpeak 2 channel, the ATC list when it changed, voice's position.
void Vembrel::RefreshSlowly(const Reading& now, IVoiceManager* voice)
{
    RefreshTeamSpeak();
    if (m_atc.atcListChanged())
        RefreshStations(now);
    if (voice)
        voice->setPosition(now.rawLatitude, now.rawLongitude, now.rawAltitude);
}

void Vembrel::RefreshStations(const Reading& now)
{
    m_atc.takeCleared();
    m_ui.Broadcast_SV_ATC_LIST(m_atc.atcList(true));
    // A station that logs on to a frequency already tuned is named now, not at the next tuning;
    // one that left is forgotten.
    RefreshRadioCallsign(1, now.state.com1);
    RefreshRadioCallsign(2, now.state.com2);
}

void Vembrel::SendFrequencyChanges(const LastSent& now, IVoiceManager* voice)
{
    if (now.com1 != m_lastSent.com1)
    {
        RefreshRadioCallsign(1, now.com1);
        if (voice)
            voice->setFrequency(0, now.com1);
    }
    if (now.com2 != m_lastSent.com2)
    {
        RefreshRadioCallsign(2, now.com2);
        if (voice)
            voice->setFrequency(1, now.com2);
    }
}

// A volume is voice's and the settings' only while its radio is the active one; the user
// interfaces hear of both.
void Vembrel::SendVolumeChanges(const LastSent& now)
{
    const struct
    {
        uint8_t radio, volume, last;
    } volumes[] = {{1, now.volume1, m_lastSent.volume1}, {2, now.volume2, m_lastSent.volume2}};
    for (const auto& v : volumes)
    {
        if (v.volume == v.last)
            continue;
        if (now.radioActive == v.radio)
            m_pilot.KeepRadioVolume(v.radio, v.volume);
        m_ui.Broadcast_DATUM_RADIO_VOLUME(v.radio, v.volume);
    }
}

void Vembrel::SendRadioSelectionChanges(const LastSent& now, IVoiceManager* voice)
{
    if (now.radioActive != m_lastSent.radioActive)
    {
        m_ui.Broadcast_DATUM_RADIO_ACTIVEINDEX(now.radioActive);
        if (voice)
            RadioSelection::Select(*voice, now.radioActive, now.dualReceive);
        RefreshTeamSpeak();
    }
    if (now.dualReceive != m_lastSent.dualReceive)
    {
        m_ui.Broadcast_DATUM_RADIO_DUAL_RECEIVE(now.dualReceive);
        if (voice)
            RadioSelection::SetDualReceive(*voice, now.radioActive, now.dualReceive);
    }
}

// Voice's connection and activity when they change, the emitting stations looked at every 5 ticks
// and sent when a radio's list changed (and again with a resent state), a warning while the pilot
// transmits for more than 30 seconds, the devices every 500 ticks.
void Vembrel::SendVoiceStatus(IVoiceManager& voice, bool resend)
{
    VoiceStatus status{voice.isConnected(), voice.isTransmittingVoice(), voice.isReceivingVoice()};
    if (status.connected != m_lastVoiceStatus.connected || status.transmitting != m_lastVoiceStatus.transmitting ||
        status.receiving != m_lastVoiceStatus.receiving)
    {
        m_ui.Broadcast_DATUM_RADIO_VOICE_STATUS(status.connected, status.transmitting, status.receiving);
        m_voiceCounter = 0;
    }
    m_lastVoiceStatus = status;
    if (resend)
        for (const auto& [radio, callsigns] : m_lastEmitting)
            m_ui.Broadcast_DATUM_AUDIO_EMITTING_STATIONS(radio, callsigns);
    if (m_tickCounter % 5 == 0)
    {
        auto stations = voice.emittingStations();
        for (const auto& [radio, callsigns] : stations)
        {
            const auto last = m_lastEmitting.find(radio);
            if (last == m_lastEmitting.end() || last->second != callsigns)
                m_ui.Broadcast_DATUM_AUDIO_EMITTING_STATIONS(radio, callsigns);
        }
        m_lastEmitting = std::move(stations);
    }
    if (status.transmitting)
    {
        ++m_voiceCounter;
        if (m_voiceCounter > 300 && m_voiceCounter % 10 == 1)
            m_ui.Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE(
                "Warning: you have been transmitting over voice for more than 30 seconds - Please release your "
                "PTT button",
                IUIBroadcaster::kServerSender);
    }
    if (m_tickCounter % 500 == 1)
    {
        m_ui.Broadcast_SV_AUDIO_DEVICES(voice.listDevices());
        m_ui.Broadcast_SV_AUDIO_LOCAL_TEST(voice.audioLocalTest());
    }
}

void Vembrel::CheckFrameTime()
{
    vembrel::SimulatorData& sim = m_sim;
    auto session = m_network.Session();
    if (!session || session->GetState() != ConnectionState::Connected)
    {
        sim.m_slowFrameCount = 0;
        return;
    }
    const double frameTime = sim.m_frameTime;
    if (!(frameTime > 0.055))
    {
        sim.m_slowFrameCount = 0;
        return;
    }
    const int32_t before = sim.m_slowFrameCount.fetch_add(1);
    const uint32_t now = static_cast<uint32_t>(SystemUtility::GetTimerMilliseconds());
    if (before >= 2 && now - sim.m_lastFrameTimeWarning.load() >= m_options.frameTimeWarningInterval)
    {
        char value[32];
        const std::string formatted = StringUtility::Format("%.2f", frameTime);
        std::snprintf(value, sizeof(value), "%s", formatted.c_str());
        m_ui.Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE(std::string("Warning: your frame time is above 0.05 (") + value +
                                                       ") - Please make sure your framerate is above 20FPS",
                                                   IUIBroadcaster::kServerSender);
        sim.m_lastFrameTimeWarning = now;
        sim.m_slowFrameCount = 0;
    }
}
