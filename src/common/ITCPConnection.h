#pragma once
// The connection object of one TCP connection: it owns the protocol and receives the events of
// the TCPClient that carries it. The client calls the On* callbacks; Send hands bytes to it.
//
// A connection object and its client hold shared pointers to each other. The owner of an
// outgoing pair keeps it for reuse across reconnections; an accepted pair is released by its
// client when the connection closes.

#include "common/ConnectionState.h"
#include "common/GuardedSharedPtr.h"
#include "common/QueuedAs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TCPClient;

class ITCPConnection
{
public:
    virtual ~ITCPConnection();

    // A new connection object of the same class, for a socket the TCP server accepted.
    virtual std::shared_ptr<ITCPConnection> Create() = 0;
    // The client's state changed.
    virtual void OnStateChanged(ConnectionState state) = 0;
    // The connection is established; reading starts right after.
    virtual void OnConnected() = 0;
    // The socket has just been shut down and closed.
    virtual void OnDisconnected() = 0;
    // "Failed to connect: ..." or "Connection failed: ..." with the system's text.
    virtual void OnError(const std::string& message) = 0;
    // `length` (1 to 9000) bytes arrived; `data` is valid only during the call.
    virtual void OnDataReceived(uint8_t* data, uint32_t length) = 0;

    // The peer reads too slowly: what waits to be sent to it (`queued` bytes, counted as for the
    // bound) would pass the bound (`limit`). Called once, on the I/O thread, with the queue already
    // released; the connection closes right after. Logs one line naming the peer ("address:port").
    virtual void OnSendQueueOverflow(const std::string& peer, size_t queued, size_t limit);

    // Called by the client on the I/O thread right before OnConnected of every new connection
    // (outgoing or accepted), before any byte of it is delivered. Objects that keep state of the
    // byte stream drop what a previous connection left.
    virtual void ResetStreamState() {}

    // Queues a copy of the bytes on the client (from any thread); dropped unless it is connected
    // or when no client is attached. How it waits: TCPClient::Send.
    void Send(const uint8_t* data, uint32_t length, QueuedAs how = {}) const;

    // Thread-safe access to m_client; use SetClient once other threads may be sending.
    std::shared_ptr<TCPClient> GetClient() const { return m_client.Load(); }
    void SetClient(std::shared_ptr<TCPClient> client) { m_client.Store(std::move(client)); }

private:
    // The client that carries this connection; empty until the owner sets it.
    GuardedSharedPtr<TCPClient> m_client;
};
