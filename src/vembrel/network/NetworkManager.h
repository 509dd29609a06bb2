#pragma once
// The plugin's UI link listener: accepts user interfaces, each served by its own
// UIClientConnection, within the limits for connections that have not yet authenticated. It
// listens beyond this machine's loopback only when the link's key is one of the user's own and long
// enough; otherwise it says why in the log and listens on 127.0.0.1.

#include "protocol/UILinkDefaults.h"
#include "vembrel/network/UILinkGate.h"
#include "vembrel/network/UILinkKnownAddresses.h"
#include "vembrel/network/UILinkLimits.h"
#include "vembrel/network/UILinkRelinkGrace.h"
#include "vembrel/network/UILinkServices.h"

#include <cstdint>
#include <memory>
#include <string>

class TCPServer;
class UIClientConnection;

class NetworkManager
{
public:
    // `known`: the addresses that gave the key, kept by the owner beyond this server's life (a set
    // of this server's own when null).
    explicit NetworkManager(std::string address = "0.0.0.0", uint16_t port = UILinkDefaults::Port,
                            UILinkLimits limits = {}, UILinkServices services = {},
                            std::shared_ptr<UILinkKnownAddresses> known = nullptr);
    ~NetworkManager();

    // Listens from now on; throws when the address or port cannot be bound. Again while
    // listening: nothing more. See ListeningAddress for where.
    void Start();
    // Closes the listener; open connections stay.
    void Stop();
    // The port actually bound (useful with port 0).
    uint16_t GetLocalPort() const;
    // The address listened on: the one asked for, or 127.0.0.1 when the key does not allow more.
    const std::string& ListeningAddress() const { return m_listeningAddress; }

    // The notice a user interface gets when the link stays on loopback against the settings.
    static constexpr const char* kLoopbackOnlyNotice =
        "Vembrel listens for this computer only: to reach it from another one, set UILinkKey in the "
        "[Network] section of its settings to a key of 16 characters or more and enter the same key here.";

private:
    // Whether the key may guard a link that other machines can reach.
    bool KeyAllowsRemote() const;

    std::string m_address;
    std::string m_listeningAddress;
    uint16_t m_port;
    UILinkLimits m_limits;
    UILinkServices m_services;
    std::shared_ptr<UILinkKnownAddresses> m_knownAddresses;
    std::shared_ptr<UILinkGate> m_gate;
    std::shared_ptr<UILinkRelinkGrace> m_relinkGrace;
    std::unique_ptr<TCPServer> m_server;
    std::shared_ptr<UIClientConnection> m_connectionPrototype;
};
