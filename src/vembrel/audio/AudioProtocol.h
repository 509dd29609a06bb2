#pragma once
// Base of the two voice transports: one UDP socket on voice's own I/O context, the connection
// state the hub reads, and delivery of the server's datagrams to the subclass under the voice lock.

#include "common/ConnectionState.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include <asio.hpp>

class AudioProtocolHost;

class AudioProtocol
{
public:
    static constexpr size_t kBufferSize = 2048;
    static constexpr size_t kFrameSamples = 160;   // 20 ms at 8000 Hz

    AudioProtocol(AudioProtocolHost* hub, asio::io_context& io);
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
    virtual void enqueueTXVoiceData(const int16_t* samples, bool end) { (void)samples; (void)end; }

protected:
    // One datagram of that length from the server is in m_recvBuffer (voice lock held).
    virtual void recv(size_t length) { (void)length; }

    // Sends the first length bytes of m_sendBuffer to the server; failures are swallowed.
    void send(size_t length);

    AudioProtocolHost* m_hub;
    std::atomic<ConnectionState> m_state{ConnectionState::Disconnected};
    asio::ip::udp::endpoint m_sender;
    asio::ip::udp::endpoint m_server{asio::ip::address_v4::any(), 0};
    asio::ip::udp::socket m_socket;
    asio::ip::udp::resolver m_resolver;
    std::array<uint8_t, kBufferSize> m_recvBuffer{};
    std::array<uint8_t, kBufferSize> m_sendBuffer{};

private:
    void onReceive(const std::error_code& error, size_t length);
};
