#pragma once
// Listens on one IPv4 address and port on the shared I/O context and turns every accepted socket
// into a connected pair: an accepted TCPClient and a connection object cloned from a prototype
// (ITCPConnection::Create). It keeps no list of its clients: each pair lives on by itself and is
// released when its connection closes.
//
// Owner's calling order: construct, SetConnectionPrototype, Start; later Stop, then destroy.
// The server may be destroyed right after Stop: pending completions hold only shared state.

#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <memory>

class ITCPConnection;

class TCPServer
{
public:
    enum State : uint8_t
    {
        Stopped = 0,
        Running = 1,
        Stopping = 2,
    };

    // Delay before accepting again after a failed accept (for example when out of descriptors).
    static constexpr int kAcceptRetryMilliseconds = 100;

    // Opens, binds (SO_REUSEADDR) and listens (backlog 4096); throws asio::system_error on a
    // non-IPv4 address or a failed step. Port 0 takes an ephemeral port (see GetLocalPort).
    TCPServer(const char* address, uint16_t port);
    ~TCPServer();
    TCPServer(const TCPServer&) = delete;
    TCPServer& operator=(const TCPServer&) = delete;

    void SetConnectionPrototype(const std::shared_ptr<ITCPConnection>& prototype);
    // Whether every accepted client costs a debug line (on by default). A server that strangers
    // may reach turns it off and lets its connection objects decide what is worth a line.
    void SetLogAccepts(bool on);
    // Lets the system hand over a connection only once its first bytes have come, or once it has
    // been silent for about `seconds` (where the system can; elsewhere connections come at once).
    // For a protocol whose client speaks first: its first bytes are there when it is accepted.
    void SetDeferAccept(int seconds);
    void Start();
    void Stop();

    uint8_t GetState() const;
    uint16_t GetLocalPort() const;

private:
    struct Core;
    static void BeginAccept(const std::shared_ptr<Core>& core);
    static void OnAccepted(const std::shared_ptr<Core>& core, const std::error_code& error);

    std::shared_ptr<Core> m_core;
};
