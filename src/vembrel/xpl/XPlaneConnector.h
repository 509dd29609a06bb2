#pragma once
// The one object that binds the simulator to the plugin core: it exchanges the own aircraft's
// values with SimulatorData every frame, publishes the plugin's datarefs, starts the multiplayer
// kit, and turns traffic and text events of other threads into work on the simulator thread.

#include "vembrel/xpl/KivLivery.h"
#include "vembrel/xpl/SimDataRefs.h"

#include "common/Channel.h"
#include "common/Reactor.h"
#include "vembrel/core/IMultiPlayerListener.h"
#include "vembrel/core/ITextMessageListener.h"

#include <XPLMDataAccess.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

class IHubNetwork;
class MessageWindow;
class MultiPlayerAircraft;
class XPlaneMultiplayerAircraft;

class XPlaneConnector final : public IMultiPlayerListener, public ITextMessageListener
{
public:
    using Task = std::function<void()>;

    // The instance, made on first use with the process's core: it lives no longer than that core.
    static XPlaneConnector* GetInstance();
    // Frees the instance (the plugin stops, with its core); the next GetInstance makes a fresh one.
    static void Destroy();

    void Initialize();
    // Reads the simulator's version and looks up its datarefs (the first steps of Initialize).
    void BindSimulator();
    void Update();
    void UpdateSimulatorData();
    void InitXPMP();
    void Shutdown();

    // IMultiPlayerListener: called on the traffic thread, each posts a task at most.
    void OnCreateAircraft(std::shared_ptr<MultiPlayerAircraft> aircraft) override;
    void OnDeleteAircraft(std::shared_ptr<MultiPlayerAircraft> aircraft) override;
    void OnUpdateAircraft(std::shared_ptr<MultiPlayerAircraft> aircraft) override;
    void OnChangeAircraftModel(std::shared_ptr<MultiPlayerAircraft> aircraft) override;
    void OnNetworkConnected() override;
    void OnNetworkDisconnected() override;

    // ITextMessageListener: console line at once, alert-window task when wanted.
    void DisplaySimMessage(const std::string& text, const std::string& colour) override;

    void DisplayErrorMessageToUI(const std::string& text);
    bool ConsoleVisible() const;
    void SetConsoleVisible(bool visible);

    int32_t GetSelcalIndicator() const { return m_selcalIndicator; }
    void SetSelcalIndicator(int32_t value) { m_selcalIndicator = value; }
    uint8_t GetOnlineIndicator() const { return m_onlineIndicator; }

    // Airline = first 3 characters, livery = the rest; a text under 4 characters is all airline.
    static void SplitKivLivery(const std::string& text, std::string& airline, std::string& livery)
    {
        ::SplitKivLivery(text, airline, livery);
    }

    size_t ShownCount() const { return m_shown.size(); }
    // The network aircraft the simulator aircraft of a callsign draws, or null (tests).
    std::shared_ptr<MultiPlayerAircraft> DrawnRecord(const std::string& callsign) const;

    // How long a disconnect waits before the AI aircraft are handed back (tests shorten it).
    void SetReleaseDelayMs(int64_t ms) { m_releaseDelayMs = ms; }

private:
    // `network` holds the session: the connector tells it the simulator's type and ends it in replay.
    explicit XPlaneConnector(IHubNetwork& network);

    bool Post(Task task);
    void LookUpDataRefs();
    void RegisterPublishedDataRefs();
    void UnregisterPublishedDataRefs();
    void ApplyRequests();
    void ReadState();
    void CheckReplay();

    void OnCreateAircraftReactor(const std::shared_ptr<MultiPlayerAircraft>& aircraft);
    void OnDeleteAircraftReactor(const std::shared_ptr<MultiPlayerAircraft>& aircraft);
    void OnChangeAircraftModelReactor(const std::shared_ptr<MultiPlayerAircraft>& aircraft);
    // The callsign a record is shown under, or null when it is not shown (a removed record is
    // taken out of the simulator first).
    const std::string* ShownCallsign(const std::shared_ptr<MultiPlayerAircraft>& aircraft);
    // The simulator aircraft under `callsign` when it still draws this record (a later spawn under
    // the same callsign may have replaced it), or null.
    XPlaneMultiplayerAircraft* PlaneDrawing(const std::shared_ptr<MultiPlayerAircraft>& aircraft,
                                            const std::string& callsign);
    void OnNetworkConnectedReactor();
    void OnNetworkDisconnectedReactor(uint64_t connectsAtDisconnect);
    void DisplaySimMessageReactor(const std::string& text, float* colour);
    void ReleaseAllAircraft();

    IHubNetwork& m_network;
    std::unique_ptr<Channel<Task>> m_channel = std::make_unique<Channel<Task>>();
    std::unique_ptr<Reactor> m_reactor = std::make_unique<Reactor>();
    SimDataRefs m_refs;
    XPLMDataRef m_published[7] = {};
    XPLMDataRef m_selcalRef = nullptr;
    XPLMDataRef m_onlineRef = nullptr;
    XPLMDataRef m_pttRef = nullptr;
    XPLMDataRef m_com1RxRef = nullptr;
    XPLMDataRef m_com2RxRef = nullptr;
    int32_t m_selcalIndicator = 0;
    uint8_t m_onlineIndicator = 0;
    int m_xplaneVersion = 0;
    std::unique_ptr<MessageWindow> m_messageWindow;
    std::unordered_map<std::string, std::shared_ptr<XPlaneMultiplayerAircraft>> m_aircraft;
    std::unordered_map<std::shared_ptr<MultiPlayerAircraft>, std::string> m_shown;
    uint32_t m_lastPlaneParams = 0;
    uint64_t m_connectCount = 0;  // connect tasks run; a delayed release checks none came after it
    int64_t m_releaseDelayMs = 1000;
    bool m_initialized = false;
    bool m_publishedRegistered = false;

    static XPlaneConnector* ms_instance;
};
