/*
 * Runs the UDP socket shared by the voice transports and finds the server's address for them.
 * listen starts a loop in which onReceive hands datagrams from the server to the subclass under
 * the hub's voice lock, then receives again. resolveServer answers at once for a numeric address,
 * or later through applyResolved, where a serial number sorts out stale answers. This class does
 * not set m_server itself: that falls to the subclass's onServerResolved.
 */
#include "vembrel/audio/transport/AudioProtocol.h"

#include <charconv>
#include <shared_mutex>

#include "common/LogUtility.h"
#include "common/ResolverException.h"
#include "vembrel/audio/transport/AudioProtocolHost.h"

namespace
{
// An IPv4 address and a numeric port: nothing to look up.
std::optional<asio::ip::udp::endpoint> LiteralEndpoint(const std::string& host, const std::string& port)
{
    std::error_code error;
    const auto address = asio::ip::make_address_v4(host, error);
    if (error)
        return std::nullopt;
    uint16_t number = 0;
    auto [end, parsed] = std::from_chars(port.data(), port.data() + port.size(), number);
    // The whole text has to be a number that fits 16 bits: "4000x" and "70000" both go to the
    // resolver instead.
    if (parsed != std::errc() || end != port.data() + port.size() || port.empty())
        return std::nullopt;
    return asio::ip::udp::endpoint(address, number);
}
}  // namespace

AudioProtocol::AudioProtocol(AudioProtocolHost* hub, asio::io_context& io, std::shared_ptr<VoiceResolver> resolver)
    : m_hub(hub), m_socket(io), m_resolver(resolver ? std::move(resolver) : MakeSystemVoiceResolver(io)),
      m_resolveGuard(std::make_shared<ResolveGuard>())
{
    m_resolveGuard->owner = this;
    m_socket.open(asio::ip::udp::v4());
    // Port 0 lets the system choose a free port, which localPort reports.
    m_socket.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0));
    // Nothing queues here: each datagram goes from the one send buffer to the system at once, and
    // one the system cannot take at once is dropped rather than waited for.
    m_socket.non_blocking(true);
}

AudioProtocol::~AudioProtocol()
{
    {
        // Waits for an answer being delivered right now; later ones find no owner and do nothing.
        std::lock_guard lock(m_resolveGuard->mutex);
        m_resolveGuard->owner = nullptr;
    }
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
    // Returning before listen ends the loop, and without touching a member, since the object may
    // already be gone.
    if (error == asio::error::operation_aborted)
        return;  // the socket is closing
    if (!error && length >= 2)
    {
        // The server is compared under the lock: a lookup's answer may set it from another thread.
        std::unique_lock lock(m_hub->voiceLock());
        if (m_sender == m_server)
        {
            recv(length);
            m_hub->afterReceive();
        }
    }
    // Received again only now, because the next datagram overwrites m_recvBuffer and m_sender.
    // Errors and datagrams from other senders come here too, so they do not stop the loop.
    listen();
}

void AudioProtocol::send(size_t length)
{
    // A longer length would read past the end of the send buffer.
    if (length > kBufferSize)
        return;
    std::error_code ignored;
    m_socket.send_to(asio::buffer(m_sendBuffer.data(), length), m_server, 0, ignored);
}

void AudioProtocol::resolveServer(const std::string& host, const std::string& port)
{
    if (auto literal = LiteralEndpoint(host, port))
    {
        // Otherwise the late answer of an earlier name lookup would replace this address.
        cancelResolve();
        onServerResolved(*literal);
        return;
    }
    if (lookupPending(host, port))
        return;
    const uint64_t serial = ++m_resolveSerial;
    m_resolving = true;
    m_pendingHost = host;
    m_pendingPort = port;
    // The resolver must not answer from within this call: the caller holds the voice lock, which
    // applyResolved takes itself.
    m_resolver->resolve(host, port,
                        [guard = m_resolveGuard, serial, host, port](std::optional<asio::ip::udp::endpoint> answer) {
                            // Held throughout the delivery, so the owner cannot be destroyed
                            // halfway. The order is this mutex first, then the voice lock.
                            std::lock_guard lock(guard->mutex);
                            if (guard->owner)
                                guard->owner->applyResolved(serial, host, port, answer);
                        });
}

void AudioProtocol::cancelResolve()
{
    if (!m_resolving)
        return;
    // The resolver's work goes on, but its answer carries the old number: after a cancel moves 1
    // to 2, answer 1 is dropped.
    ++m_resolveSerial;
    m_resolving = false;
}

bool AudioProtocol::lookupPending(const std::string& host, const std::string& port) const
{
    // The host and port stay stored after a lookup ends, so they count only while m_resolving is
    // set.
    return m_resolving && host == m_pendingHost && port == m_pendingPort;
}

void AudioProtocol::applyResolved(uint64_t serial, const std::string& host, const std::string& port,
                                  const std::optional<asio::ip::udp::endpoint>& answer)
{
    std::unique_lock lock(m_hub->voiceLock());
    if (!m_resolving || serial != m_resolveSerial)
        return;  // a newer lookup or a cancel came since: this answer is stale
    // Cleared before either outcome, so a failed name can be looked up again and onServerResolved
    // may start a new lookup.
    m_resolving = false;
    if (!answer)
    {
        sLog->Error("%s", ResolverException(host, port).what());
        return;
    }
    onServerResolved(*answer);
}
