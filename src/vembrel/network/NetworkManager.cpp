#include "vembrel/network/NetworkManager.h"

#include "common/LogUtility.h"
#include "common/TCPServer.h"
#include "vembrel/network/UIClientConnection.h"


NetworkManager::NetworkManager(std::string address, uint16_t port, UILinkLimits limits, UILinkServices services)
    : m_address(std::move(address)), m_port(port), m_limits(limits), m_services(services)
{
}

NetworkManager::~NetworkManager() { Stop(); }

void NetworkManager::Start()
{
    sLog->Info("Starting Network Manager ...");
    if (m_server)
        return;
    auto prototype = std::make_shared<UIClientConnection>(m_limits, m_services);
    auto server = std::make_unique<TCPServer>(m_address.c_str(), m_port);
    m_connectionPrototype = prototype;
    server->SetConnectionPrototype(prototype);
    server->Start();
    m_server = std::move(server);
}

void NetworkManager::Stop()
{
    if (!m_server)
        return;
    m_server->Stop();
    m_server.reset();
}

uint16_t NetworkManager::GetLocalPort() const { return m_server ? m_server->GetLocalPort() : 0; }
