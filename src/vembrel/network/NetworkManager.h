#pragma once
// The plugin's UI link listener: accepts user interfaces, each served by its own
// UIClientConnection, within the limits for connections that have not yet authenticated.

#include "vembrel/core/CorePart.h"
#include "protocol/UILinkDefaults.h"
#include "vembrel/network/UILinkLimits.h"
#include "vembrel/network/UILinkServices.h"

#include <cstdint>
#include <memory>
#include <string>

class TCPServer;
class UIClientConnection;

class NetworkManager
{
public:
    explicit NetworkManager(std::string address = "0.0.0.0", uint16_t port = UILinkDefaults::Port,
                            UILinkLimits limits = {}, UILinkServices services = {});
    ~NetworkManager();

    // Listens from now on; throws when the address or port cannot be bound. Again while
    // listening: nothing more.
    void Start();
    // Closes the listener; open connections stay.
    void Stop();
    bool IsListening() const { return m_server != nullptr; }
    // The port actually bound (useful with port 0).
    uint16_t GetLocalPort() const;

private:
    std::string m_address;
    uint16_t m_port;
    UILinkLimits m_limits;
    UILinkServices m_services;
    std::unique_ptr<TCPServer> m_server;
    std::shared_ptr<UIClientConnection> m_connectionPrototype;
};

// The PluginCore's UI link server; null outside Vembrel::Initialize and Vembrel::Shutdown.
NetworkManager* CoreNetworkManager();
inline constexpr CorePart<NetworkManager> sNetworkManager{&CoreNetworkManager};
