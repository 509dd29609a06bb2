/*
 * Runs a self-renewing accept loop: Start launches BeginAccept, whose completion, OnAccepted,
 * builds a client and connection pair and then calls BeginAccept again, or after a failure arms a
 * timer that does so. The handlers are static and hold the shared Core rather than the server, so
 * they can finish after it is gone. The state is the switch that ends the loop, since BeginAccept
 * does nothing unless it reads Running under the mutex. That mutex is not recursive, so
 * BeginAccept must be called without holding it.
 */
#include "common/TCPServer.h"

#include "common/ASIOCore.h"
#include "common/ITCPConnection.h"
#include "common/LogUtility.h"
#include "common/TCPClient.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cstdlib>
#include <ctime>
#include <atomic>
#include <mutex>

// Everything a pending completion touches; shared with it, so it outlives the server if needed.
struct TCPServer::Core
{
    Core() : acceptor(ASIOCore_IOContext()), peer(ASIOCore_IOContext()), retryTimer(ASIOCore_IOContext()) {}

    std::atomic<uint8_t> state{Stopped};
    std::mutex mutex;  // guards acceptor, peer, retryTimer and prototype
    asio::ip::tcp::acceptor acceptor;
    asio::ip::tcp::socket peer;
    asio::steady_timer retryTimer;
    std::shared_ptr<ITCPConnection> prototype;
    std::atomic<bool> logAccepts{true};
    uint16_t localPort = 0;
};

TCPServer::TCPServer(const char* address, uint16_t port) : m_core(std::make_shared<Core>())
{
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4(address), port);
    asio::ip::tcp::acceptor& acceptor = m_core->acceptor;
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(4096);
    m_core->localPort = acceptor.local_endpoint().port();
    std::srand(static_cast<unsigned>(std::time(nullptr)));  // client ids come from rand()
}

TCPServer::~TCPServer()
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    m_core->state.store(Stopped);
    // A pending handler can keep Core alive for a while, so the prototype reference is dropped
    // here instead of waiting for it.
    m_core->prototype.reset();
    std::error_code ignored;
    m_core->retryTimer.cancel();
    m_core->peer.close(ignored);
    m_core->acceptor.close(ignored);
}

void TCPServer::SetLogAccepts(bool on) { m_core->logAccepts = on; }

void TCPServer::SetDeferAccept(int seconds)
{
#ifdef TCP_DEFER_ACCEPT
    std::lock_guard<std::mutex> lock(m_core->mutex);
    asio::detail::socket_option::integer<IPPROTO_TCP, TCP_DEFER_ACCEPT> option(seconds);
    // With an error code a refusal by the system is only logged; the throwing overload would pass
    // it to the caller as an exception.
    std::error_code error;
    m_core->acceptor.set_option(option, error);
    if (error)
        sLog->Warn("TCPServer: connections are accepted before their first bytes: %s", error.message().c_str());
#else
    (void)seconds;
#endif
}

void TCPServer::SetConnectionPrototype(const std::shared_ptr<ITCPConnection>& prototype)
{
    std::lock_guard<std::mutex> lock(m_core->mutex);
    m_core->prototype = prototype;
}

void TCPServer::Start()
{
    if (m_core->state.load() != Stopped)
        return;
    {
        std::lock_guard<std::mutex> lock(m_core->mutex);
        if (!m_core->prototype)
        {
            sLog->Error("Failed to start TCP Server: no connection prototype specified");
            return;
        }
    }
    m_core->state.store(Running);
    BeginAccept(m_core);
}

void TCPServer::Stop()
{
    if (m_core->state.load() != Running)
        return;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    // Leaving Running before the close matters: the aborted accept's handler reads the state
    // without the lock and would otherwise arm the retry timer.
    m_core->state.store(Stopping);
    std::error_code ignored;
    m_core->retryTimer.cancel();
    m_core->acceptor.close(ignored);
    m_core->state.store(Stopped);
}

uint8_t TCPServer::GetState() const { return m_core->state.load(); }

uint16_t TCPServer::GetLocalPort() const { return m_core->localPort; }

void TCPServer::BeginAccept(const std::shared_ptr<Core>& core)
{
    std::lock_guard<std::mutex> lock(core->mutex);
    if (core->state.load() != Running)
        return;
    core->acceptor.async_accept(core->peer, [core](const std::error_code& error) { OnAccepted(core, error); });
}

void TCPServer::OnAccepted(const std::shared_ptr<Core>& core, const std::error_code& error)
{
    if (!error)
    {
        // An exception during setup costs this one client; left uncaught it would skip the
        // BeginAccept below and end accepting.
        try
        {
            std::shared_ptr<TCPClient> client;
            std::shared_ptr<ITCPConnection> prototype;
            {
                std::lock_guard<std::mutex> lock(core->mutex);
                client = std::make_shared<TCPClient>(std::move(core->peer));
                // The next async_accept needs a peer that is not open, so each round gets a fresh
                // socket.
                core->peer = asio::ip::tcp::socket(ASIOCore_IOContext());
                prototype = core->prototype;
            }
            const auto id = static_cast<uint32_t>(std::rand());
            client->SetClientId(id);
            if (!prototype)
                throw std::runtime_error("no connection prototype");
            std::shared_ptr<ITCPConnection> connection = prototype->Create();
            if (!connection)
                throw std::runtime_error("the prototype made no connection object");
            // The two halves are linked first so that OnConnected and BeginRead run on a complete
            // pair, and reading starts last so that no input comes ahead of OnConnected.
            connection->SetClient(client);
            client->SetConnectionObject(connection);
            if (core->logAccepts)
                sLog->Debug("TCPServer: Accepted client, ID %d.", static_cast<int>(id));
            connection->ResetStreamState();
            connection->OnConnected();
            client->BeginRead();
        }
        catch (const std::exception& e)
        {
            sLog->Error("TCPServer: failed to set up an accepted client: %s", e.what());
        }
        BeginAccept(core);
        return;
    }

    if (core->state.load() != Running)
        return;  // Stop closed the acceptor
    // Accepting again at once could spin on a lasting error: wait a little first.
    std::lock_guard<std::mutex> lock(core->mutex);
    // Stop may slip in after the state check above; the timer then still fires after 100 ms, but
    // BeginAccept sees Stopped and the loop ends.
    core->retryTimer.expires_after(std::chrono::milliseconds(kAcceptRetryMilliseconds));
    core->retryTimer.async_wait([core](const std::error_code& timerError) {
        // Stop and the destructor cancel the wait, which arrives here as an error and ends the
        // loop.
        if (!timerError)
            BeginAccept(core);
    });
}
