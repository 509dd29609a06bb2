#include "vembrel/network/NetworkManager.h"

#include "common/LogUtility.h"
#include "common/TCPServer.h"
#include "vembrel/core/IUILinkSettings.h"
#include "vembrel/network/UIClientConnection.h"

#include <algorithm>


NetworkManager::NetworkManager(std::string address, uint16_t port, UILinkLimits limits, UILinkServices services,
                               std::shared_ptr<UILinkKnownAddresses> known)
    : m_address(std::move(address)), m_port(port), m_limits(limits), m_services(services),
      m_knownAddresses(known ? std::move(known) : std::make_shared<UILinkKnownAddresses>())
{
}

NetworkManager::~NetworkManager() { Stop(); }

bool NetworkManager::KeyAllowsRemote() const
{
    const std::string key =
        m_services.settings ? m_services.settings->GetUILinkKey() : std::string(UILinkDefaults::AuthenticationKey);
    return key != UILinkDefaults::AuthenticationKey && key.size() >= UILinkDefaults::MinRemoteKeyLength;
}

void NetworkManager::Start()
{
    sLog->Info("Starting Network Manager ...");
    if (m_server)
        return;
    auto gate = std::make_shared<UILinkGate>(m_limits, m_knownAddresses);
    std::string address = m_address;
    if (!UILinkGate::IsLoopback(address) && !KeyAllowsRemote())
    {
        // The built-in key is public and a short one falls to guessing: either would let a stranger
        // on the network in.
        sLog->Error("UI link: not listening on %s: the setting UILinkKey (section Network) is the built-in key or "
                    "shorter than %zu characters; listening on 127.0.0.1 only",
                    address.c_str(), UILinkDefaults::MinRemoteKeyLength);
        address = "127.0.0.1";
        gate->SetLoopbackOnlyNotice(kLoopbackOnlyNotice);
    }
    auto relinkGrace = std::make_shared<UILinkRelinkGrace>(m_limits.relinkGrace);
    auto prototype = std::make_shared<UIClientConnection>(m_limits, m_services, gate, relinkGrace);
    auto server = std::make_unique<TCPServer>(address.c_str(), m_port);
    server->SetLogAccepts(false);  // the connections log what matters; strangers are counted
    // A user interface sends its key as soon as it is connected: accepted with its first bytes, it
    // is judged by them (UILinkGate::Admit), while a silent one comes only after the key grace.
    server->SetDeferAccept(static_cast<int>(std::max<int64_t>(1, (m_limits.keyGrace.count() + 999) / 1000)));
    m_connectionPrototype = prototype;
    server->SetConnectionPrototype(prototype);
    server->Start();
    gate->StartTimer();
    m_gate = std::move(gate);
    m_relinkGrace = std::move(relinkGrace);
    m_listeningAddress = std::move(address);
    m_server = std::move(server);
}

void NetworkManager::Stop()
{
    if (!m_server)
        return;
    m_server->Stop();
    m_server.reset();
    m_gate->Close();
    m_gate.reset();
    m_relinkGrace->Close();
    m_relinkGrace.reset();
}

uint16_t NetworkManager::GetLocalPort() const { return m_server ? m_server->GetLocalPort() : 0; }
