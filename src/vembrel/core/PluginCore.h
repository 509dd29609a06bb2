#pragma once
// The one owner of the plugin core's parts: the aircraft record, the ATC list, the text fan-out,
// the voice requests, the hub, the traffic manager and its events, the UI link (server and
// broadcaster) and the network session. The parts are its members, made with it and freed with
// it; it hands each part what it works with, and starts and stops them in the one order written in
// Start and Stop. The simulator side creates the core when the plugin starts (Create), starts it
// when the plugin is enabled, stops it when the plugin is disabled and destroys it when the plugin
// stops (Destroy); a test does the same with a core of its own.

#include "vembrel/core/IHubNetwork.h"
#include "vembrel/core/ITrafficRequests.h"
#include "vembrel/network/SessionParts.h"

#include <atomic>
#include <memory>
#include <mutex>

class ATCList;
class IUIBroadcaster;
class MultiPlayerManager;
class NetworkManager;
class NetworkTrafficEvents;
class TextMessageManager;
class UILinkKnownAddresses;
class UILinkRegistry;
class Vembrel;
class VoiceRequests;
class ZARNConnection;
namespace vembrel
{
struct SimulatorData;
}
struct UILinkServices;

class PluginCore final : public IHubNetwork, public ITrafficRequests
{
public:
    // Makes the process's core (the plugin's start does, and a test); the one made before while
    // it still exists.
    static PluginCore& Create();
    // The process's core. Reaching for it before Create or after Destroy is a fault: it is logged
    // and the process ends, rather than a core being made behind the owner's back.
    static PluginCore& Get();
    // Stops and frees the core with every part; Get is a fault until the next Create.
    static void Destroy();

    // Several cores may live in one process (tests run two side by side): each has its own parts
    // and UI link; they share the process's I/O thread, which the last one to go releases.
    PluginCore();
    ~PluginCore() override;
    PluginCore(const PluginCore&) = delete;
    PluginCore& operator=(const PluginCore&) = delete;

    // Starts every part, in order, with the hub's options as set: the I/O thread, the traffic
    // thread, the settings, the UI link server, the session's login settings, voice and the UI data
    // thread. Again while started: nothing more. A part that fails to start leaves nothing of the
    // start running and the error goes on to the caller.
    void Start();
    // Stops every part, in the reverse order; the parts keep their records for a later Start, and
    // a fresh session waits for it: nothing of a login carries over. Again while stopped: nothing.
    void Stop();

    vembrel::SimulatorData& Simulator() { return *m_simulator; }
    ATCList& Atc() { return *m_atc; }
    TextMessageManager& Text() { return *m_text; }
    VoiceRequests& Voice() { return *m_voiceRequests; }
    MultiPlayerManager& Traffic() { return *m_traffic; }
    Vembrel& Hub() { return *m_hub; }
    IUIBroadcaster& Ui() { return *m_ui; }
    // What the session hears of other aircraft goes here (the traffic manager and the TCAS), and
    // the preview aircraft of the user interfaces.
    NetworkTrafficEvents& TrafficEvents() { return *m_trafficEvents; }
    std::shared_ptr<NetworkTrafficEvents> TrafficSink() { return m_trafficEvents; }
    // What a UI link connection works with (the hub's settings, the preview aircraft).
    UILinkServices UILinkParts();
    // What a network session reads and tells of the core.
    SessionParts SessionServices();
    // The UI link server; exists only while the core runs.
    NetworkManager* UILinkServer() const { return m_uiLinkServer.get(); }
    // The UI link's open connections, which the broadcasts reach.
    UILinkRegistry& UILinks() { return *m_uiLinks; }

    // The network session. The I/O, traffic and UI data threads read it while the simulator thread
    // may replace it, so it is read and replaced as one atomic step. A session set here tells its
    // news to this core's user interfaces.
    std::shared_ptr<ZARNConnection> Session() const override;
    void SetSession(std::shared_ptr<ZARNConnection> session);

    // ITrafficRequests: passed to the current session, dropped without one.
    void Send_PlaneInfoRequest(const std::string& callsign) override;
    void Send_PlaneParamsRequest(const std::string& callsign) override;
    void Send_TcasResolution(const std::string& callsign, const std::string& code) override;

private:
    // Replaces the session with a fresh one that reports its traffic to this core.
    void NewSession();
    // Lets go of the session: disconnected, its threads joined, and the pair of session and TCP
    // client broken so that both are freed.
    void ReleaseSession();
    // Disconnects the session, if connected.
    void DisconnectSession();
    // Disconnects the session and waits for its I/O handlers and threads.
    void EndSession();
    // Listens for user interfaces where the settings say; throws when it cannot bind.
    void StartUILink();
    // Closes the listener, then every open user interface (their key captures joined).
    void StopUILink();
    // What the settings say of logging in, on the current session.
    void ConfigureSession();

    std::unique_ptr<vembrel::SimulatorData> m_simulator;
    std::unique_ptr<ATCList> m_atc;
    std::unique_ptr<TextMessageManager> m_text;
    std::unique_ptr<VoiceRequests> m_voiceRequests;
    std::unique_ptr<UILinkRegistry> m_uiLinks;
    std::shared_ptr<IUIBroadcaster> m_ui;
    std::unique_ptr<MultiPlayerManager> m_traffic;
    std::unique_ptr<Vembrel> m_hub;
    std::shared_ptr<NetworkTrafficEvents> m_trafficEvents;
    std::unique_ptr<NetworkManager> m_uiLinkServer;
    // Where the key came from, kept across a stop and start of the UI link.
    std::shared_ptr<UILinkKnownAddresses> m_uiLinkKnownAddresses;
    std::shared_ptr<ZARNConnection> m_session;  // atomic access only
    bool m_started = false;
};
