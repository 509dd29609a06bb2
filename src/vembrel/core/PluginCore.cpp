#include "vembrel/core/PluginCore.h"

#include "common/ASIOCore.h"
#include "common/LogUtility.h"
#include "common/SystemUtility.h"
#include "common/TCPClient.h"
#include "vembrel/core/ATCList.h"
#include "vembrel/core/MultiPlayerManager.h"
#include "vembrel/core/NetworkTrafficEvents.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/TextMessageManager.h"
#include "vembrel/core/Vembrel.h"
#include "vembrel/core/VoiceRequests.h"
#include "vembrel/network/NetworkManager.h"
#include "vembrel/network/UIClientConnection.h"
#include "vembrel/network/UILinkBroadcaster.h"
#include "vembrel/network/UILinkKnownAddresses.h"
#include "vembrel/network/UILinkRegistry.h"
#include "vembrel/network/ZARNConnection.h"

#include <cstdlib>

namespace
{
std::mutex gCoreMutex;
std::atomic<PluginCore*> gCore{nullptr};
// Cores alive in the process: the I/O thread they share goes with the last.
std::atomic<int> gCoresAlive{0};
}

PluginCore& PluginCore::Create()
{
    std::lock_guard<std::mutex> lock(gCoreMutex);
    if (!gCore.load())
        gCore.store(new PluginCore(), std::memory_order_release);
    return *gCore.load();
}

PluginCore& PluginCore::Get()
{
    if (PluginCore* core = gCore.load(std::memory_order_acquire))
        return *core;
    sLog->Error("The plugin core was reached before it was created or after it was destroyed");
    std::abort();
}

void PluginCore::Destroy()
{
    std::lock_guard<std::mutex> lock(gCoreMutex);
    // Stopped while still reachable: the parts' threads may look the core up until they are joined.
    if (PluginCore* core = gCore.load())
        core->Stop();
    // The core stays reachable while its parts are freed: a part's last words still find it.
    delete gCore.load();
    gCore.store(nullptr);
}

// The parts are made in the order they depend on each other: the records first, then the UI
// link's broadcaster, the traffic manager, the hub (which holds the TCAS unit) and the events that
// feed both. No constructor here starts a thread.
PluginCore::PluginCore()
    : m_simulator(std::make_unique<vembrel::SimulatorData>()), m_atc(std::make_unique<ATCList>(*m_simulator)),
      m_text(std::make_unique<TextMessageManager>()), m_voiceRequests(std::make_unique<VoiceRequests>()),
      m_uiLinks(std::make_unique<UILinkRegistry>()), m_ui(std::make_shared<UILinkBroadcaster>(*m_uiLinks)),
      m_traffic(std::make_unique<MultiPlayerManager>(*m_simulator)),
      m_hub(std::make_unique<Vembrel>(VembrelParts{*m_simulator, *m_atc, *m_voiceRequests, *m_traffic, *m_ui, *this})),
      m_trafficEvents(
          std::make_shared<NetworkTrafficEvents>(*m_traffic, *m_simulator, &m_hub->GetTCAS(), m_ui.get(), this)),
      m_uiLinkKnownAddresses(std::make_shared<UILinkKnownAddresses>())
{
    ++gCoresAlive;
    // A station that reported its position is asked for its voice address through the session.
    m_atc->SetVoiceAddressRequester([this](const std::string& callsign) {
        if (auto session = Session())
            session->Send_RequestVoiceAddress(callsign);
    });
    // The session the first start uses: the simulator side tells it its type before the start.
    NewSession();
}

// The members go in the reverse order of their making once everything has stopped.
PluginCore::~PluginCore()
{
    Stop();
    ReleaseSession();
    // The session's and the UI link's sockets and timers are gone: the I/O thread ends and its
    // context is freed with the last core.
    if (--gCoresAlive == 0)
        ASIOCore_Release();
}

void PluginCore::Start()
{
    if (m_started)
        return;
    // The millisecond clock of the core starts at 0 here.
    SystemUtility::InitTimer();
    // The I/O thread first: the session and the UI link server run their sockets on it.
    ASIOCore_Initialize();
    try
    {
        // The traffic thread before the UI link: from the link's first message on, a user
        // interface may add preview aircraft.
        m_traffic->Start();
        // The settings before the UI link: its limits hold from its first connection on.
        m_hub->InitializeConfigFile();
        StartUILink();
        ConfigureSession();
        // Voice and the UI data thread last: they reach every other part.
        m_hub->Initialize();
    }
    catch (...)
    {
        // Undo what started, so that the port is free and a later Start starts clean.
        StopUILink();
        m_traffic->Shutdown();
        throw;
    }
    m_started = true;
}

void PluginCore::Stop()
{
    if (!m_started)
        return;
    // The session is disconnected first: no network news reaches the parts as they stop.
    DisconnectSession();
    // The UI data thread uses voice and the UI link: it ends before either goes.
    m_hub->StopUIDataThread();
    // The listener, then open user interfaces and their key captures end before voice goes. A
    // user interface that floods the link keeps the I/O thread busy until its link is closed.
    StopUILink();
    // The session's report and SELCAL threads read voice and the aircraft record, and its I/O
    // handlers write the ATC list: they end before voice goes (and a user interface may have
    // connected the session again before its link closed).
    EndSession();
    // Voice, then the settings are saved.
    m_hub->Shutdown();
    // The traffic picture goes (preview aircraft too), so that a later start shows everything
    // anew; then the traffic thread ends after the tasks posted before.
    m_traffic->OnNetworkDisconnected();
    m_traffic->Shutdown();
    // A fresh session for the next start: nothing of this login (its flight plan, its state)
    // carries over.
    NewSession();
    m_started = false;
}

UILinkServices PluginCore::UILinkParts()
{
    UILinkServices services;
    services.settings = m_hub.get();
    services.preview = m_trafficEvents.get();
    services.simulator = m_simulator.get();
    services.atc = m_atc.get();
    services.voice = m_voiceRequests.get();
    services.text = m_text.get();
    services.network = this;
    services.ui = m_ui.get();
    services.registry = m_uiLinks.get();
    return services;
}

SessionParts PluginCore::SessionServices()
{
    return SessionParts{m_simulator.get(), m_atc.get(), m_text.get(), m_voiceRequests.get()};
}

void PluginCore::StartUILink()
{
    if (m_uiLinkServer)
        return;
    UILinkLimits limits = UILinkLimits::FromConfig(m_hub->GetConfig());
    limits.relinkGrace = m_hub->GetUILinkRelinkGrace();
    auto server = std::make_unique<NetworkManager>(m_hub->GetUILinkAddress(), m_hub->GetUILinkPort(), limits,
                                                   UILinkParts(), m_uiLinkKnownAddresses);
    server->Start();
    m_uiLinkServer = std::move(server);
}

void PluginCore::StopUILink()
{
    if (m_uiLinkServer)
    {
        m_uiLinkServer->Stop();
        m_uiLinkServer.reset();
    }
    UIClientConnection::CloseAllAndJoin(*m_uiLinks);
}

void PluginCore::ConfigureSession()
{
    auto session = Session();
    if (!session)
        return;
    session->SetAuthSettings(m_hub->GetAuthSettings());
    session->SetLoginTimeout(m_hub->GetSessionTimeout(Settings::kLoginTimeoutMs));
    session->SetServerSilenceTimeout(m_hub->GetSessionTimeout(Settings::kServerSilenceTimeoutMs));
}

void PluginCore::DisconnectSession()
{
    auto session = Session();
    if (!session)
        return;
    auto client = session->GetClient();
    if (client && client->GetState() != TCPClient::Disconnected)
        client->Disconnect();
}

void PluginCore::EndSession()
{
    auto session = Session();
    if (!session)
        return;
    DisconnectSession();
    // A packet being handled as the connection closed may still start the session's threads.
    ASIOCore_WaitForRunningHandlers();
    session->JoinThreads();
}

std::shared_ptr<ZARNConnection> PluginCore::Session() const { return std::atomic_load(&m_session); }

void PluginCore::SetSession(std::shared_ptr<ZARNConnection> session)
{
    if (session)
        session->SetUIBroadcaster(m_ui);
    std::atomic_store(&m_session, std::move(session));
}

void PluginCore::NewSession()
{
    ReleaseSession();
    auto session = ZARNConnection::CreateWithClient(SessionServices());
    session->SetTrafficSink(m_trafficEvents);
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

void PluginCore::Send_PlaneInfoRequest(const std::string& callsign)
{
    if (auto session = Session())
        session->Send_PlaneInfoRequest(callsign);
}

void PluginCore::Send_PlaneParamsRequest(const std::string& callsign)
{
    if (auto session = Session())
        session->Send_PlaneParamsRequest(callsign);
}

void PluginCore::Send_TcasResolution(const std::string& callsign, const std::string& code)
{
    if (auto session = Session())
        session->Send_TcasResolution(callsign, code);
}
