#pragma once
// The hub of the plugin's core: owns the settings file and the TCAS unit, starts and stops voice
// and the UI data thread, and names the station each radio is tuned to (tuning the TeamSpeak 2
// channel to it). It works only with the parts its owner hands it; what the user interfaces are
// told goes through the broadcaster it is given.

#include "protocol/UILinkDefaults.h"
#include "vembrel/core/ConfigFile.h"
#include "vembrel/core/IUILinkSettings.h"
#include "vembrel/core/IVoiceManager.h"
#include "vembrel/core/PilotSettings.h"
#include "vembrel/core/SettingsTable.h"
#include "vembrel/core/TCASUnit.h"
#include "common/DelayedTask.h"
#include "vembrel/network/FsdAuthSettings.h"
#include "vembrel/network/UILinkLimits.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Where the core listens and keeps its settings, and the periods it waits; tests change them.
struct VembrelOptions
{
    std::string uiLinkAddress = Settings::kUILinkAddress.defaultValue;  // unless the settings name one
    uint16_t uiLinkPort = UILinkDefaults::Port;
    std::filesystem::path settingsDirectory;  // empty: the running executable's directory
    std::chrono::milliseconds tick{100};
    std::chrono::milliseconds identDuration{5000};
    // How long the session waits for a user interface to link again after the plugin closed the
    // last one for reading too slowly.
    std::chrono::milliseconds uiLinkRelinkGrace = UILinkLimits{}.relinkGrace;
    uint32_t frameTimeWarningInterval = 30000;  // ms of the process clock
    // Makes the voice manager; empty: the stand-in that does no audio.
    std::function<std::unique_ptr<IVoiceManager>()> voiceFactory;
};

class ATCList;
class IHubNetwork;
class IUIBroadcaster;
class MultiPlayerManager;
class VoiceRequests;
namespace vembrel
{
struct SimulatorData;
}

// What the hub works with, handed in by its owner.
struct VembrelParts
{
    vembrel::SimulatorData& simulator;  // the own aircraft, read every tick
    ATCList& atc;                       // the stations the radios are tuned to
    VoiceRequests& voice;               // the voice in use, published and withdrawn here
    MultiPlayerManager& traffic;        // told the traffic range of the settings
    IUIBroadcaster& ui;                 // what every user interface is told
    IHubNetwork& network;               // the network session
};

class Vembrel : public IUILinkSettings
{
public:
    explicit Vembrel(const VembrelParts& parts);
    ~Vembrel() override;

    void SetOptions(VembrelOptions options);  // before InitializeConfigFile
    // Loads the settings file (made with its defaults when missing). The owner calls it before it
    // starts the UI link, whose limits it holds.
    void InitializeConfigFile();
    // Voice with the stored audio settings, then the UI data thread. Once the UI link listens.
    void Initialize();
    void StartUIDataThread();
    void StopUIDataThread();
    // The UI data thread, then voice; the settings are saved on their own thread (the caller does not
    // wait for the disk). Once the UI link is closed and the session's threads have ended: both use
    // voice.
    void Shutdown();
    bool IsInitialized() const { return m_initialized.load(); }

    TCAS2::tcas_unit& GetTCAS() { return m_tcas; }
    ConfigFile& GetConfig() { return m_config; }
    PilotSettings& Pilot() override { return m_pilot; }
    std::filesystem::path GetConfigPath() const;

    // Read-only settings with built-in defaults; never written to the file by the core.
    std::string GetUILinkAddress();
    uint16_t GetUILinkPort() const { return m_options.uiLinkPort; }
    std::chrono::milliseconds GetUILinkRelinkGrace() const { return m_options.uiLinkRelinkGrace; }
    std::string GetUILinkKey() override;
    FsdAuthSettings GetAuthSettings();
    // A read-only time-out of the session's settings, or its built-in value.
    std::chrono::milliseconds GetSessionTimeout(const Settings::Int& setting);

    void RefreshTeamSpeak();
    // Tunes voice's TeamSpeak 2 channel to the station on the active radio's frequency.
    void TuneTeamSpeak(IVoiceManager& voice);
    void RefreshRadioCallsign(uint16_t radio, uint32_t kHz);

    void UIDataThreadRoutine();
    // One tick of the UI data thread (the thread runs these; tests may too while it is stopped).
    void RunUIDataTick();
    // Ticks finished since the hub was made; any thread (a test waits for the data thread's first).
    uint64_t TicksDone() const { return m_ticksDone.load(std::memory_order_acquire); }
    // Called after a user interface got its snapshot: the next tick sends the compared state again.
    void RequestStateResend() override;

private:
    // What the user interfaces were last told of the aircraft.
    struct LastSent
    {
        double latitude = 0, longitude = 0, altitude = 0, pitch = 0, bank = 0, heading = 0;
        double pressureAltitude = 0;
        bool onGround = true;
        uint16_t squawk = 1200;
        uint8_t xpdrMode = 0;
        uint32_t com1 = 0, com1Standby = 0, com2 = 0, com2Standby = 0;
        uint8_t volume1 = 50, volume2 = 50;
        uint8_t radioActive = 1;
        bool dualReceive = false;
        bool aircraftLabel = false;
    };
    struct VoiceStatus
    {
        bool connected = false;
        bool transmitting = false;
        std::vector<bool> receiving{false, false};
    };

    // The aircraft as one tick reads it, once: what it compares and then remembers as sent, and
    // the unrounded position the TCAS and voice get.
    struct Reading
    {
        LastSent state;
        double rawLatitude = 0, rawLongitude = 0, rawAltitude = 0;
    };

    // The parts of one UI data tick, in the order the tick runs them.
    static Reading Read(const vembrel::SimulatorData& sim);
    void SendPositionChange(const vembrel::SimulatorData& sim, const Reading& now);
    void SendTransponderChange(const LastSent& now);
    void RunIdentRequest(vembrel::SimulatorData& sim);
    void RefreshSlowly(const Reading& now, IVoiceManager* voice);
    // Tells the user interfaces the stations and the one each radio is tuned to.
    void RefreshStations(const Reading& now);
    void SendFrequencyChanges(const LastSent& now, IVoiceManager* voice);
    void SendVolumeChanges(const LastSent& now);
    void SendRadioSelectionChanges(const LastSent& now, IVoiceManager* voice);
    void SendVoiceStatus(IVoiceManager& voice, bool resend);
    void CheckFrameTime();
    void SendRadioState(IVoiceManager& voice);
    void BroadcastLastSent();

    std::atomic<bool> m_initialized{false};
    std::unique_ptr<std::thread> m_uiDataThread;
    std::atomic<bool> m_uiDataThreadRunning{false};
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepWake;
    LastSent m_lastSent;
    std::atomic<bool> m_resendState{false};
    VoiceStatus m_lastVoiceStatus;
    std::map<uint8_t, std::vector<std::string>> m_lastEmitting;  // the stations last sent, by radio
    TCAS2::tcas_unit m_tcas;
    ConfigFile m_config;
    VembrelOptions m_options;
    std::unique_ptr<IVoiceManager> m_voice;
    vembrel::SimulatorData& m_sim;
    ATCList& m_atc;
    VoiceRequests& m_voiceRequests;
    MultiPlayerManager& m_traffic;
    IUIBroadcaster& m_ui;
    IHubNetwork& m_network;
    PilotSettings m_pilot;  // the pilot's choices, applied and stored
    DelayedTask m_identEnd;
    uint64_t m_tickCounter = 0;  // ticks since the hub was made
    std::atomic<uint64_t> m_ticksDone{0};
    uint64_t m_voiceCounter = 0;  // ticks transmitting since the voice status last changed
};
