#include "vembrel/core/Vembrel.h"

#include "common/LogUtility.h"
#include "common/MathUtility.h"
#include "common/ProcessUtility.h"
#include "common/StringUtility.h"
#include "common/SystemUtility.h"
#include "vembrel/core/ATCList.h"
#include "vembrel/core/MultiPlayerManager.h"
#include "vembrel/core/RecordingVoiceManager.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/VoiceRequests.h"
#include "vembrel/network/NetworkManager.h"
#include "vembrel/network/UIClientConnection.h"
#include "vembrel/network/ZARNConnection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace
{
int ClampVolume(int volume) { return std::clamp(volume, 0, 100); }

const char* kServerSender = "ZARN_SERVER";
}

Vembrel::Vembrel() = default;

Vembrel::~Vembrel() { StopUIDataThread(); }

void Vembrel::SetOptions(VembrelOptions options) { m_options = std::move(options); }

std::filesystem::path Vembrel::GetConfigPath() const
{
    const std::filesystem::path dir = m_options.settingsDirectory.empty()
                                          ? ProcessUtility::GetCurrentExecutableDirectory()
                                          : m_options.settingsDirectory;
    return dir / CONFIG_FILE_NAME;
}

void Vembrel::Initialize()
{
    if (m_initialized)
        return;
    sLog->Info("Initializing Vembrel ...");
    SystemUtility::InitTimer();
    try
    {
        // The settings come first: the UI link's limits hold from its first connection on.
        InitializeConfigFile();
        // Where the link listens: the settings may name one interface (all of them by default, so
        // that a user interface on another machine can connect).
        const std::string address = m_config.GetString(kUILinkKeySection, kUILinkAddressKey, m_options.uiLinkAddress);
        m_uiLinkServer = std::make_unique<NetworkManager>(address, m_options.uiLinkPort, UILinkLimits::FromConfig(m_config));
        m_uiLinkServer->Start();
        if (auto session = CurrentZarnConnection())
        {
            session->SetAuthSettings(GetAuthSettings());
            session->SetLoginTimeout(GetLoginTimeout());
        }

        m_voice = m_options.voiceFactory ? m_options.voiceFactory() : std::make_unique<RecordingVoiceManager>();
        const std::string input = m_config.GetString("Audio", "Input", "");
        const std::string output = m_config.GetString("Audio", "Output", "");
        const std::string ptt = m_config.GetString("Audio", "PTT", "");
        const bool effects = m_config.GetBool("Audio", "Effects", false);
        const int volume1 = ClampVolume(m_config.GetInt("Audio", "VolumeCOM1", 50));
        const int volume2 = ClampVolume(m_config.GetInt("Audio", "VolumeCOM2", 50));
        m_voice->initialize(input, output, ptt, effects, volume1, volume2);
        SendRadioState(*m_voice);
        sVoiceRequests->Publish(m_voice.get());
        sSimulatorData->m_requestRadioCom1Volume = static_cast<int8_t>(volume1);
        sSimulatorData->m_requestRadioCom2Volume = static_cast<int8_t>(volume2);
        StartUIDataThread();
    }
    catch (...)
    {
        // Undo what started, so that the port is free and a later Initialize starts clean.
        UIClientConnection::CloseAllAndJoin();
        if (m_uiLinkServer)
        {
            m_uiLinkServer->Stop();
            m_uiLinkServer.reset();
        }
        sVoiceRequests->Withdraw();
        m_voice.reset();
        throw;
    }
    m_initialized = true;
}

void Vembrel::InitializeConfigFile()
{
    const std::filesystem::path path = GetConfigPath();
    sLog->Debug("Loading config file %s", path.string().c_str());
    {
        std::ifstream probe(path);
        if (!probe)
            std::ofstream create(path);
    }
    m_config.SetPath(path.string(), true);
    m_config.WriteBoolIfNotExist("General", "AircraftLabel", false);
    m_config.WriteBoolIfNotExist("General", "DisplaySimMessage", true);
    m_config.WriteIntIfNotExist("General", "KivVisibilityRange", 50);
    m_config.WriteBoolIfNotExist("Audio", "Effects", true);
    sSimulatorData->m_aircraftLabel = m_config.GetBool("General", "AircraftLabel", false);
    sMultiPlayerManager->SetKivVisibilityRange(m_config.GetInt("General", "KivVisibilityRange", 50));
}

std::string Vembrel::GetUILinkKey()
{
    return m_config.GetString(kUILinkKeySection, kUILinkKeyKey, std::string(UILinkDefaults::AuthenticationKey));
}

std::chrono::milliseconds Vembrel::GetLoginTimeout()
{
    const int defaultMs = static_cast<int>(SessionTiming{}.loginTimeout.count());
    const int ms = m_config.GetInt(FsdAuthSettings::kSection, ZARNConnection::kLoginTimeoutKey, defaultMs);
    if (ms > 0)
        return std::chrono::milliseconds(ms);
    sLog->Warn("Setting %s must be a positive number; the built-in value %d is used", ZARNConnection::kLoginTimeoutKey,
               defaultMs);
    return std::chrono::milliseconds(defaultMs);
}

FsdAuthSettings Vembrel::GetAuthSettings()
{
    FsdAuthSettings auth;
    const std::string constant = m_config.GetString(FsdAuthSettings::kSection, FsdAuthSettings::kConstantKey, "");
    if (!constant.empty() && !auth.SetConstant(constant))
        sLog->Warn("Setting %s is not 20 characters long; the built-in value is used", FsdAuthSettings::kConstantKey);
    const std::string moduli = m_config.GetString(FsdAuthSettings::kSection, FsdAuthSettings::kModuliKey, "");
    if (!moduli.empty() && !auth.ParseModuli(moduli))
        sLog->Warn("Setting %s needs eight numbers from 1 to 32; the built-in values are used",
                   FsdAuthSettings::kModuliKey);
    const std::string modulus = m_config.GetString(FsdAuthSettings::kSection, FsdAuthSettings::kRandomModulusKey, "");
    if (!modulus.empty() && !auth.SetRandomModulus(modulus))
        sLog->Warn("Setting %s needs a seven-digit number; the built-in value is used",
                   FsdAuthSettings::kRandomModulusKey);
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
    if (m_uiLinkServer)
    {
        m_uiLinkServer->Stop();
        m_uiLinkServer.reset();
    }
    // Open user interfaces and their key captures end before voice goes.
    UIClientConnection::CloseAllAndJoin();
    // The session's report and SELCAL threads read voice and the aircraft record: they end here.
    if (auto session = CurrentZarnConnection())
        session->JoinThreads();
    if (m_voice)
    {
        m_voice->shutdown();
        sVoiceRequests->Withdraw();
        m_voice.reset();
    }
    // The network session ended above: what was asked of voice for it is over too.
    sVoiceRequests->Clear();
    m_initialized = false;
}

void Vembrel::RefreshRadioCallsign(uint16_t radio, uint32_t kHz)
{
    const auto station = sSimulatorData->m_radio833 ? sATCList->getAtcStationByExactFrequency(kHz)
                                                    : sATCList->getAtcStationByFrequency(kHz);
    UIClientConnection::Broadcast_DATUM_RADIO_DATA(static_cast<uint8_t>(radio), kHz,
                                                   station ? station->callsign : std::string());
    RefreshTeamSpeak();
}

// A new voice manager knows nothing of the radios: the data thread tells voice only what changes,
// so what did not change since the last manager would never reach this one.
void Vembrel::SendRadioState(IVoiceManager& voice)
{
    const SimulatorData& sim = *sSimulatorData;
    const auto [latitude, longitude] = sim.GetLatLon();
    voice.setPosition(latitude, longitude, sim.m_altitude);
    voice.setFrequency(0, sim.m_radioCom1Freq);
    voice.setFrequency(1, sim.m_radioCom2Freq);
    const uint8_t active = sim.m_radioActive;
    if (active == 1 || active == 2)
    {
        voice.setTXRadio(static_cast<uint16_t>(active - 1));
        voice.setRXRadio(static_cast<uint16_t>(active - 1), true);
        voice.setRXRadio(static_cast<uint16_t>(active & 1), sim.m_radioDualReceive);
    }
    TuneTeamSpeak(voice);
}

void Vembrel::RefreshTeamSpeak()
{
    if (IVoiceManager* voice = sVoiceManager)
        TuneTeamSpeak(*voice);
}

void Vembrel::TuneTeamSpeak(IVoiceManager& voice)
{
    const uint8_t active = sSimulatorData->m_radioActive;
    const uint32_t kHz = active == 1 ? sSimulatorData->m_radioCom1Freq.load() : sSimulatorData->m_radioCom2Freq.load();
    const auto station = sSimulatorData->m_radio833 ? sATCList->getAtcStationByExactFrequency(kHz)
                                                    : sATCList->getAtcStationByFrequency(kHz);
    if (station && !station->voiceServer.empty() && !station->voiceChannel.empty())
    {
        sLog->Info("Tuning to %s frequency on TS: %s channel %s", station->callsign.c_str(),
                   station->voiceServer.c_str(), station->voiceChannel.c_str());
        voice.setTS2(static_cast<uint16_t>(active - 1), station->voiceServer, station->voiceChannel);
    }
    else
        voice.setTS2(0, "", "");
}

void Vembrel::RequestStateResend()
{
    m_resendState = true;
}

// A value that changed and changed back between two ticks is never sent as a change, so a user
// interface whose snapshot caught the passing value would keep it: after a snapshot the next tick
// sends the state it compares against once more. Nothing but the user interfaces is told.
void Vembrel::BroadcastLastSent()
{
    const LastSent& s = m_lastSent;
    UIClientConnection::Broadcast_DATUM_POSITION_ATTITUDE(s.latitude, s.longitude, s.altitude, s.pitch, s.bank,
                                                          s.heading, s.onGround,
                                                          MathUtility::RoundDoubleDecimals(sSimulatorData->m_pressureAltitude, 4));
    UIClientConnection::Broadcast_DATUM_XPDR_CODE_A(s.squawk);
    UIClientConnection::Broadcast_DATUM_XPDR_MODE(s.xpdrMode);
    for (const auto& [radio, kHz] : {std::pair<uint8_t, uint32_t>{1, s.com1}, {2, s.com2}})
    {
        const auto station = sSimulatorData->m_radio833 ? sATCList->getAtcStationByExactFrequency(kHz)
                                                        : sATCList->getAtcStationByFrequency(kHz);
        UIClientConnection::Broadcast_DATUM_RADIO_DATA(radio, kHz, station ? station->callsign : std::string());
    }
    UIClientConnection::Broadcast_DATUM_RADIO_VOLUME(1, s.volume1);
    UIClientConnection::Broadcast_DATUM_RADIO_VOLUME(2, s.volume2);
    UIClientConnection::Broadcast_DATUM_RADIO_ACTIVEINDEX(s.radioActive);
    UIClientConnection::Broadcast_DATUM_RADIO_DUAL_RECEIVE(s.dualReceive);
    UIClientConnection::Broadcast_DATUM_AC_LABEL(s.aircraftLabel);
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
    SimulatorData& sim = *sSimulatorData;
    IVoiceManager* voice = sVoiceManager;
    ++m_tickCounter;
    const auto round4 = [](double x) { return MathUtility::RoundDoubleDecimals(x, 4); };
    const auto [rawLat, rawLon] = sim.GetLatLon();
    const double rawAlt = sim.m_altitude;
    const double latitude = round4(rawLat), longitude = round4(rawLon), altitude = round4(rawAlt);
    const double pressureAltitude = round4(sim.m_pressureAltitude);
    const double pitch = round4(sim.m_pitch), bank = round4(sim.m_bank), heading = round4(sim.m_heading);
    const bool onGround = sim.m_onGround;

    // 3: position; the pressure altitude is compared with a kept value that stays 0.
    if (latitude != m_lastSent.latitude || longitude != m_lastSent.longitude || altitude != m_lastSent.altitude ||
        pitch != m_lastSent.pitch || bank != m_lastSent.bank || heading != m_lastSent.heading ||
        onGround != m_lastSent.onGround || pressureAltitude != 0.0)
    {
        UIClientConnection::Broadcast_DATUM_POSITION_ATTITUDE(latitude, longitude, altitude, pitch, bank, heading,
                                                              onGround, pressureAltitude);
        const auto session = CurrentZarnConnection();
        const std::string callsign = session ? session->GetCallsign() : std::string();
        m_tcas.update_position(callsign, rawLat, rawLon, static_cast<int>(sim.m_pressureAltitude.load()));
    }
    const uint16_t squawk = sim.m_xpdrCodeA;
    if (squawk != m_lastSent.squawk)
        UIClientConnection::Broadcast_DATUM_XPDR_CODE_A(squawk);
    const uint8_t xpdrMode = sim.m_xpdrMode;
    if (xpdrMode != m_lastSent.xpdrMode)
        UIClientConnection::Broadcast_DATUM_XPDR_MODE(xpdrMode);
    if (sim.TakeRequestXpdrIdent())
    {
        sim.m_xpdrIdentActive = true;
        UIClientConnection::Broadcast_DATUM_XPDR_IDENT();
        // The ident lasts its duration after the latest request.
        m_identEnd.Schedule(m_options.identDuration, [] { sSimulatorData->m_xpdrIdentActive = false; });
    }
    if (m_tickCounter % 100 == 0)
    {
        RefreshTeamSpeak();
        if (sATCList->atcListChanged())
            UIClientConnection::Broadcast_SV_ATC_LIST(sATCList->atcList(true));
        if (voice)
            voice->setPosition(rawLat, rawLon, rawAlt);
    }
    const uint32_t com1 = sim.m_radioCom1Freq, com2 = sim.m_radioCom2Freq;
    if (com1 != m_lastSent.com1)
    {
        RefreshRadioCallsign(1, com1);
        if (voice)
            voice->setFrequency(0, com1);
    }
    if (com2 != m_lastSent.com2)
    {
        RefreshRadioCallsign(2, com2);
        if (voice)
            voice->setFrequency(1, com2);
    }
    const uint8_t radioActive = sim.m_radioActive;
    const uint8_t volume1 = sim.m_radioCom1Volume, volume2 = sim.m_radioCom2Volume;
    if (volume1 != m_lastSent.volume1)
    {
        if (radioActive == 1)
        {
            if (voice)
                voice->setVolume(0, volume1);
            m_config.WriteInt("Audio", "VolumeCOM1", ClampVolume(volume1));
            m_config.Flush();
        }
        UIClientConnection::Broadcast_DATUM_RADIO_VOLUME(1, volume1);
    }
    if (volume2 != m_lastSent.volume2)
    {
        if (radioActive == 2)
        {
            if (voice)
                voice->setVolume(1, volume2);
            m_config.WriteInt("Audio", "VolumeCOM2", ClampVolume(volume2));
            m_config.Flush();
        }
        UIClientConnection::Broadcast_DATUM_RADIO_VOLUME(2, volume2);
    }
    const bool dualReceive = sim.m_radioDualReceive;
    const uint16_t otherRadio = static_cast<uint16_t>(radioActive & 1);
    if (radioActive != m_lastSent.radioActive)
    {
        UIClientConnection::Broadcast_DATUM_RADIO_ACTIVEINDEX(radioActive);
        if (voice)
        {
            voice->setTXRadio(static_cast<uint16_t>(radioActive - 1));
            voice->setRXRadio(static_cast<uint16_t>(radioActive - 1), true);
            voice->setRXRadio(otherRadio, dualReceive);
        }
        RefreshTeamSpeak();
    }
    if (dualReceive != m_lastSent.dualReceive)
    {
        UIClientConnection::Broadcast_DATUM_RADIO_DUAL_RECEIVE(dualReceive);
        if (voice)
            voice->setRXRadio(otherRadio, dualReceive);
    }
    const bool label = sim.m_aircraftLabel;
    if (label != m_lastSent.aircraftLabel)
        UIClientConnection::Broadcast_DATUM_AC_LABEL(label);

    m_lastSent.latitude = latitude;
    m_lastSent.longitude = longitude;
    m_lastSent.altitude = altitude;
    m_lastSent.pitch = pitch;
    m_lastSent.bank = bank;
    m_lastSent.heading = heading;
    m_lastSent.onGround = onGround;
    m_lastSent.squawk = squawk;
    m_lastSent.xpdrMode = xpdrMode;
    m_lastSent.com1 = com1;
    m_lastSent.com1Standby = sim.m_radioCom1StandbyFreq;
    m_lastSent.com2 = com2;
    m_lastSent.com2Standby = sim.m_radioCom2StandbyFreq;
    m_lastSent.volume1 = volume1;
    m_lastSent.volume2 = volume2;
    m_lastSent.radioActive = radioActive;
    m_lastSent.dualReceive = dualReceive;
    m_lastSent.aircraftLabel = label;
    if (m_resendState.exchange(false))
        BroadcastLastSent();

    if (voice)
    {
        VoiceStatus status{voice->isConnected(), voice->isTransmittingVoice(), voice->isReceivingVoice()};
        if (status.connected != m_lastVoiceStatus.connected || status.transmitting != m_lastVoiceStatus.transmitting ||
            status.receiving != m_lastVoiceStatus.receiving)
        {
            UIClientConnection::Broadcast_DATUM_RADIO_VOICE_STATUS(status.connected, status.transmitting,
                                                                   status.receiving);
            m_voiceCounter = 0;
        }
        m_lastVoiceStatus = status;
        if (m_tickCounter % 5 == 0)
            for (const auto& [radio, callsigns] : voice->emittingStations())
                UIClientConnection::Broadcast_DATUM_AUDIO_EMITTING_STATIONS(radio, callsigns);
        if (status.transmitting)
        {
            ++m_voiceCounter;
            if (m_voiceCounter > 300 && m_voiceCounter % 10 == 1)
                UIClientConnection::Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE(
                    "Warning: you have been transmitting over voice for more than 30 seconds - Please release your "
                    "PTT button",
                    kServerSender);
        }
        if (m_tickCounter % 500 == 1)
        {
            UIClientConnection::Broadcast_SV_AUDIO_DEVICES(voice->listDevices());
            UIClientConnection::Broadcast_SV_AUDIO_LOCAL_TEST(voice->audioLocalTest());
        }
    }
    if (m_tickCounter % 10 == 0)
        CheckFrameTime();
}

void Vembrel::CheckFrameTime()
{
    SimulatorData& sim = *sSimulatorData;
    auto session = CurrentZarnConnection();
    if (!session || session->GetState() != 2)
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
        UIClientConnection::Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE(std::string("Warning: your frame time is above 0.05 (") +
                                                                      value +
                                                                      ") - Please make sure your framerate is above 20FPS",
                                                                  kServerSender);
        sim.m_lastFrameTimeWarning = now;
        sim.m_slowFrameCount = 0;
    }
}
