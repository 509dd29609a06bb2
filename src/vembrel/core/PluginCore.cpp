#include "vembrel/core/PluginCore.h"

#include "common/ASIOCore.h"
#include "common/TCPClient.h"
#include "vembrel/core/ATCList.h"
#include "vembrel/core/MultiPlayerManager.h"
#include "vembrel/core/NetworkTrafficEvents.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/TextMessageManager.h"
#include "vembrel/core/VoiceRequests.h"
#include "vembrel/network/NetworkManager.h"
#include "vembrel/network/ZARNConnection.h"

namespace
{
std::mutex gCoreMutex;
std::atomic<PluginCore*> gCore{nullptr};
}

PluginCore& PluginCore::Get()
{
    if (PluginCore* core = gCore.load(std::memory_order_acquire))
        return *core;
    std::lock_guard<std::mutex> lock(gCoreMutex);
    if (!gCore.load())
        gCore.store(new PluginCore(), std::memory_order_release);
    return *gCore.load();
}

void PluginCore::Destroy()
{
    std::lock_guard<std::mutex> lock(gCoreMutex);
    // Stopped while still reachable: the parts' threads may look the core up until they are joined.
    if (PluginCore* core = gCore.load())
        core->Stop();
    // The core stays reachable while its parts are freed: a part's last words must not make a new one.
    delete gCore.load();
    gCore.store(nullptr);
}

// The parts are made in the order they depend on each other: the records first, then what works
// on them. No constructor here starts a thread or reaches another part.
PluginCore::PluginCore()
    : m_simulator(std::make_unique<SimulatorData>()),
      m_atc(std::make_unique<ATCList>()),
      m_text(std::make_unique<TextMessageManager>()),
      m_voiceRequests(std::make_unique<VoiceRequests>()),
      m_traffic(std::make_unique<MultiPlayerManager>()),
      m_trafficSink(std::make_shared<NetworkTrafficEvents>(m_traffic.get())),
      m_hub(std::make_unique<Vembrel>())
{
}

// The members go in the reverse order of their making: the hub before the traffic manager it
// feeds, the records last.
PluginCore::~PluginCore()
{
    Stop();
    ReleaseSession();
    // The session's and the UI link's sockets and timers are gone: the I/O thread ends and its
    // context is freed with the core.
    ASIOCore_Release();
}

void PluginCore::Init()
{
    // The I/O thread first: the session and the UI link server run their sockets on it.
    ASIOCore_Initialize();
    // A fresh session at every enable: nothing of an earlier login (its flight plan, its stations)
    // carries over. Its traffic reports go to this core's traffic manager and TCAS.
    NewSession();
}

void PluginCore::Start()
{
    if (m_started)
        return;
    // The traffic thread before the hub: from the UI link's first message on, a user interface
    // may add preview aircraft.
    m_traffic->Start();
    // The hub last: settings, then the UI link server, voice and the UI data thread, which reach
    // every other part.
    m_hub->Initialize();
    m_started = true;
}

void PluginCore::Stop()
{
    // The session's report and SELCAL threads read voice and the aircraft record, and its I/O
    // handlers write the ATC list: it is disconnected and its threads end before the hub stops.
    if (auto session = Session())
    {
        auto client = session->GetClient();
        if (client && client->GetState() != TCPClient::Disconnected)
            client->Disconnect();
        session->JoinThreads();
    }
    // The hub: the UI data thread, the UI link and its users, then voice.
    m_hub->Shutdown();
    // The traffic picture goes (preview aircraft too), so that a later start shows everything
    // anew; then the traffic thread ends after the tasks posted before.
    if (m_started)
    {
        m_traffic->OnNetworkDisconnected();
        m_traffic->Shutdown();
    }
    m_started = false;
}

std::shared_ptr<ZARNConnection> PluginCore::Session() const { return std::atomic_load(&m_session); }

void PluginCore::SetSession(std::shared_ptr<ZARNConnection> session) { std::atomic_store(&m_session, std::move(session)); }

void PluginCore::NewSession()
{
    ReleaseSession();
    auto session = ZARNConnection::CreateWithClient();
    session->SetTrafficSink(m_trafficSink);
    SetSession(std::move(session));
}

void PluginCore::ReleaseSession()
{
    std::shared_ptr<ZARNConnection> old = std::atomic_exchange(&m_session, std::shared_ptr<ZARNConnection>());
    if (!old)
        return;
    if (auto client = old->GetClient())
    {
        if (client->GetState() != TCPClient::Disconnected)
            client->Disconnect();
    }
    old->JoinThreads();
    old->SetClient(nullptr);
}

// The names of the parts (`sSimulatorData`, ...) reach them here.
SimulatorData* CoreSimulatorData() { return &PluginCore::Get().Simulator(); }
ATCList* CoreATCList() { return &PluginCore::Get().Atc(); }
TextMessageManager* CoreTextMessageManager() { return &PluginCore::Get().Text(); }
VoiceRequests* CoreVoiceRequests() { return &PluginCore::Get().Voice(); }
MultiPlayerManager* CoreMultiPlayerManager() { return &PluginCore::Get().Traffic(); }
Vembrel* CoreVembrel() { return &PluginCore::Get().Hub(); }
IVoiceManager* CoreVoiceManager() { return PluginCore::Get().Voice().Current(); }
NetworkManager* CoreNetworkManager() { return PluginCore::Get().Hub().UILinkServer(); }
std::shared_ptr<ZARNConnection> CurrentZarnConnection() { return PluginCore::Get().Session(); }
void SetZarnConnection(std::shared_ptr<ZARNConnection> session) { PluginCore::Get().SetSession(std::move(session)); }
