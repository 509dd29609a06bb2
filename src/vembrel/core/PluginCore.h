#pragma once
// The one owner of the plugin core's parts: the aircraft record, the ATC list, the text fan-out,
// the voice requests, the traffic manager, the hub and the network session. The parts are its
// members, made with it and freed with it; start-up and shut-down run in the one order written in
// Start and Stop. The simulator side creates the core when the plugin is enabled and destroys it
// when the plugin stops; a process without the simulator (a test) gets one on first use.

#include "vembrel/core/Vembrel.h"

#include <atomic>
#include <memory>
#include <mutex>

class ATCList;
class MultiPlayerManager;
class NetworkTrafficEvents;
class TextMessageManager;
class VoiceRequests;
class ZARNConnection;
struct SimulatorData;

class PluginCore
{
public:
    // The process's core, made on first use.
    static PluginCore& Get();
    // Stops and frees the core with every part; the next Get makes a fresh one.
    static void Destroy();

    PluginCore();
    ~PluginCore();
    PluginCore(const PluginCore&) = delete;
    PluginCore& operator=(const PluginCore&) = delete;

    // Readies the core for a start (the plugin is being enabled): the I/O thread and a fresh session.
    void Init();
    // Starts every part, in order, with the hub's options as set. Again while started: nothing more.
    void Start();
    // Stops every part, in the reverse order; the parts keep their records for a later Start.
    // Again while stopped: nothing more.
    void Stop();
    bool IsStarted() const { return m_started; }

    SimulatorData& Simulator() { return *m_simulator; }
    ATCList& Atc() { return *m_atc; }
    TextMessageManager& Text() { return *m_text; }
    VoiceRequests& Voice() { return *m_voiceRequests; }
    MultiPlayerManager& Traffic() { return *m_traffic; }
    Vembrel& Hub() { return *m_hub; }
    // What the session hears of other aircraft goes here (the traffic manager and the TCAS).
    std::shared_ptr<NetworkTrafficEvents> TrafficSink() { return m_trafficSink; }

    // The network session. The I/O, traffic and UI data threads read it while the simulator thread
    // may replace it, so it is read and replaced as one atomic step.
    std::shared_ptr<ZARNConnection> Session() const;
    void SetSession(std::shared_ptr<ZARNConnection> session);
    // Replaces the session with a fresh one that reports its traffic to this core.
    void NewSession();
    // Lets go of the session: disconnected, its threads joined, and the pair of session and TCP
    // client broken so that both are freed.
    void ReleaseSession();

private:
    std::unique_ptr<SimulatorData> m_simulator;
    std::unique_ptr<ATCList> m_atc;
    std::unique_ptr<TextMessageManager> m_text;
    std::unique_ptr<VoiceRequests> m_voiceRequests;
    std::unique_ptr<MultiPlayerManager> m_traffic;
    std::shared_ptr<NetworkTrafficEvents> m_trafficSink;
    std::unique_ptr<Vembrel> m_hub;
    std::shared_ptr<ZARNConnection> m_session;   // atomic access only
    bool m_started = false;
};
