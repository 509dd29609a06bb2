#pragma once
// Base of the two voice transports: one UDP socket on voice's own I/O context, the connection
// state the hub reads, the lookup of the server's name off the voice lock, and delivery of the
// server's datagrams to the subclass under the voice lock.

#include "common/ConnectionState.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <asio.hpp>

#include "vembrel/audio/transport/VoiceResolver.h"

class AudioProtocolHost;

class AudioProtocol
{
public:
    static constexpr size_t kBufferSize = 2048;
    static constexpr size_t kFrameSamples = 160;  // 20 ms at 8000 Hz

    // Without a resolver the system's is used, on io.
    AudioProtocol(AudioProtocolHost* hub, asio::io_context& io, std::shared_ptr<VoiceResolver> resolver = nullptr);
    virtual ~AudioProtocol();

    AudioProtocol(const AudioProtocol&) = delete;
    AudioProtocol& operator=(const AudioProtocol&) = delete;

    // Starts one asynchronous receive; every completion starts the next.
    void listen();

    ConnectionState state() const { return m_state.load(); }

    // The local port the socket is bound to (tests and logs).
    uint16_t localPort() const;

    // Called by the hub under the voice write lock.
    virtual void tick() {}
    // One captured 20 ms frame (kFrameSamples samples); end marks the first frame after release.
    virtual void enqueueTXVoiceData(const int16_t* samples, bool end)
    {
        (void)samples;
        (void)end;
    }

protected:
    // One datagram of that length from the server is in m_recvBuffer (voice lock held).
    virtual void recv(size_t length) { (void)length; }

    // Sends the first length bytes of m_sendBuffer to the server without waiting; failures (and a
    // datagram the system has no room for) are swallowed.
    void send(size_t length);

    // Finds the server (voice lock held). An IPv4 address with a numeric port needs no lookup:
    // onServerResolved runs before this returns. A name goes to the resolver and onServerResolved
    // runs later under the voice lock, unless a newer lookup or cancelResolve came first; the same
    // lookup while it is pending is not started again. A failed lookup is logged as an error.
    void resolveServer(const std::string& host, const std::string& port);
    // Drops the answer of a pending lookup (the server changed or the connection was given up).
    void cancelResolve();
    bool lookupPending(const std::string& host, const std::string& port) const;
    // The server's endpoint is known (voice lock held): the subclass goes on connecting to it.
    virtual void onServerResolved(const asio::ip::udp::endpoint& server) { (void)server; }

    AudioProtocolHost* m_hub;
    std::atomic<ConnectionState> m_state{ConnectionState::Disconnected};
    asio::ip::udp::endpoint m_sender;
    asio::ip::udp::endpoint m_server{asio::ip::address_v4::any(), 0};
    asio::ip::udp::socket m_socket;
    std::array<uint8_t, kBufferSize> m_recvBuffer{};
    std::array<uint8_t, kBufferSize> m_sendBuffer{};

private:
    // Lets an answer that comes after this protocol is gone find nothing to call.
    struct ResolveGuard
    {
        std::mutex mutex;
        AudioProtocol* owner;
    };

    void onReceive(const std::error_code& error, size_t length);
    void applyResolved(uint64_t serial, const std::string& host, const std::string& port,
                       const std::optional<asio::ip::udp::endpoint>& answer);

    std::shared_ptr<VoiceResolver> m_resolver;
    std::shared_ptr<ResolveGuard> m_resolveGuard;
    // The lookup whose answer is wanted; every new lookup or cancel makes older answers stale.
    uint64_t m_resolveSerial = 0;
    bool m_resolving = false;
    std::string m_pendingHost;
    std::string m_pendingPort;
};
