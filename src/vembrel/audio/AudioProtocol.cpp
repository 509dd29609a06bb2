/*
 * Carries a voice protocol's datagrams over one UDP socket. The first listen() starts a chain in
 * which each completed receive is handled and then arms the next, so a single receive at a time
 * uses the shared buffer and sender. recv() runs under the hub's exclusive voice lock.
 */
#include "vembrel/audio/AudioProtocol.h"

#include <mutex>
#include <shared_mutex>

#include "vembrel/audio/AudioProtocolHost.h"

AudioProtocol::AudioProtocol(AudioProtocolHost* hub, asio::io_context& io)
    : m_hub(hub), m_socket(io), m_resolver(io)
{
    m_socket.open(asio::ip::udp::v4());
    // Port 0 lets the system pick a free port, which localPort() reports.
    m_socket.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0));
}

AudioProtocol::~AudioProtocol()
{
    std::error_code ignored;
    m_socket.close(ignored);
}

uint16_t AudioProtocol::localPort() const
{
    std::error_code ec;
    auto endpoint = m_socket.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

void AudioProtocol::listen()
{
    m_socket.async_receive_from(asio::buffer(m_recvBuffer), m_sender,
                                [this](const std::error_code& error, size_t length) { onReceive(error, length); });
}

void AudioProtocol::onReceive(const std::error_code& error, size_t length)
{
    // Returning without listen() ends the chain.
    if (error == asio::error::operation_aborted)
        return;   // the socket is closing
    // Other errors, other senders and datagrams under 2 bytes are skipped, but listening goes on.
    if (!error && m_sender == m_server && length >= 2)
    {
        std::unique_lock lock(m_hub->voiceLock());
        recv(length);
    }
    listen();
}

void AudioProtocol::send(size_t length)
{
    if (length > kBufferSize)
        return;
    // A failed send just loses that datagram; the caller isn't told.
    std::error_code ignored;
    m_socket.send_to(asio::buffer(m_sendBuffer.data(), length), m_server, 0, ignored);
}
