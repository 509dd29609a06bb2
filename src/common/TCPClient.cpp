#include "common/TCPClient.h"

#include "common/ASIOCore.h"
#include "common/ITCPConnection.h"
#include "common/LogUtility.h"

#include <sys/socket.h>

#include <chrono>

TCPClient::TCPClient(std::shared_ptr<ITCPConnection> connection)
    : m_connection(std::move(connection)), m_mode(Outgoing), m_socket(ASIOCore_IOContext()),
      m_strand(ASIOCore_IOContext())
{
    OpenSocket();
    m_readBuffer.Resize(kReadBufferSize);
}

TCPClient::TCPClient(asio::basic_stream_socket<asio::ip::tcp, asio::any_io_executor> socket)
    : m_mode(Accepted), m_socket(std::move(socket)), m_strand(ASIOCore_IOContext())
{
    m_state.store(Connected);
    m_serial.store(1);
    m_socket.set_option(asio::ip::tcp::no_delay(true));
    m_readBuffer.Resize(kReadBufferSize);
}

TCPClient::~TCPClient() { RunDisconnectSequence(false); }

void TCPClient::OpenSocket()
{
    m_socket.open(asio::ip::tcp::v4());
    m_socket.set_option(asio::ip::tcp::no_delay(true));
}

void TCPClient::ConnectTo(const std::string& address, uint16_t port)
{
    if (m_state.load() != Disconnected)
        return;
    const asio::ip::address_v4 ip = asio::ip::make_address_v4(address);  // throws on a non-literal

    uint32_t serial = 0;
    {
        std::lock_guard<std::mutex> attempt(m_attemptMutex);
        State expected = Disconnected;
        if (!m_state.compare_exchange_strong(expected, Connecting))
            return;  // another thread started a connection meanwhile
        serial = m_serial.fetch_add(1) + 1;
    }

    auto self = shared_from_this();
    // Buffers left from an earlier connection are discarded; none of this one is queued yet.
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        ReleaseQueueLocked();
    }

    if (auto connection = GetConnectionObject())
        connection->OnStateChanged(Connecting);

    std::lock_guard<std::mutex> lock(m_socketMutex);
    std::error_code openError;
    if (!m_socket.is_open())
    {
        m_socket.open(asio::ip::tcp::v4(), openError);
        if (!openError)
            m_socket.set_option(asio::ip::tcp::no_delay(true), openError);
    }
    auto onConnect = [self, serial, address, port](const std::error_code& error) {
        self->OnConnectCompleted(error, serial, address, port);
    };
    if (openError)
    {
        asio::post(ASIOCore_IOContext(), [onConnect, openError] { onConnect(openError); });
        return;
    }
    m_socket.async_connect(asio::ip::tcp::endpoint(ip, port), std::move(onConnect));
}

void TCPClient::OnConnectCompleted(const std::error_code& error, uint32_t serial, const std::string& address,
                                   uint16_t port)
{
    try
    {
        if (serial == m_serial.load() && m_disconnecting.load() > 0)
        {
            // A Disconnect on another thread is between its callbacks (of this attempt, or of the
            // connection before it, which a reconnect can overtake): report this outcome after its
            // OnDisconnected, without blocking this thread. An earlier connection's end must not
            // reach the next one (its login watch, its report threads).
            auto self = shared_from_this();
            auto timer = std::make_shared<asio::steady_timer>(ASIOCore_IOContext(), std::chrono::milliseconds(1));
            timer->async_wait([self, timer, error, serial, address, port](const std::error_code&) {
                self->OnConnectCompleted(error, serial, address, port);
            });
            return;
        }
        if (error)
        {
            sLog->Error("TCPClient: failed to connect to %s:%d: %s", address.c_str(), port, error.message().c_str());
            bool ended = false;
            {
                std::lock_guard<std::mutex> attempt(m_attemptMutex);
                if (serial != m_serial.load())
                    return;  // a newer attempt is under way: this old one must not disturb it
                {
                    // A socket whose connect failed cannot connect again (Linux answers
                    // ECONNABORTED): close it so the next ConnectTo opens a fresh one.
                    std::lock_guard<std::mutex> lock(m_socketMutex);
                    std::error_code ignored;
                    m_socket.close(ignored);
                }
                State expected = Connecting;
                ended = m_state.compare_exchange_strong(expected, Disconnected);
            }
            if (ended)
            {
                if (auto connection = GetConnectionObject())
                    connection->OnStateChanged(Disconnected);
            }
            if (auto connection = GetConnectionObject())
                connection->OnError("Failed to connect: " + error.message());
            return;
        }

        {
            std::lock_guard<std::mutex> attempt(m_attemptMutex);
            if (serial != m_serial.load())
                return;  // belongs to an earlier attempt
            State expected = Connecting;
            if (!m_state.compare_exchange_strong(expected, Connected))
            {
                // A Disconnect overtook the completion: drop the fresh connection.
                std::lock_guard<std::mutex> lock(m_socketMutex);
                std::error_code ignored;
                m_socket.close(ignored);
                return;
            }
        }
        sLog->Debug("TCPClient: connected to %s:%d", address.c_str(), port);
        auto connection = GetConnectionObject();
        if (connection)
        {
            connection->OnStateChanged(Connected);
            connection->ResetStreamState();
            connection->OnConnected();
        }
        Read(serial);
    }
    catch (const std::exception& e)
    {
        sLog->Error("TCPClient: exception in the connect handler: %s", e.what());
    }
}

void TCPClient::BeginRead() { Read(m_serial.load()); }

void TCPClient::Read(uint32_t serial)
{
    auto self = shared_from_this();
    std::lock_guard<std::mutex> lock(m_socketMutex);
    if (!IsCurrentConnection(serial))
        return;
    m_socket.async_read_some(
        asio::buffer(m_readBuffer.GetBuffer(), kReadBufferSize),
        asio::bind_executor(m_strand, [self, serial](const std::error_code& error, std::size_t received) {
            self->OnReadCompleted(error, received, serial);
        }));
}

void TCPClient::OnReadCompleted(const std::error_code& error, std::size_t received, uint32_t serial)
{
    try
    {
        if (serial != m_serial.load())
            return;  // belongs to an earlier connection
        if (m_state.load() != Connected)
            return;  // a Disconnect closed the socket under the pending read: its bytes are dropped too
        if (error)
        {
            FailConnection("receive", error);
            return;
        }
        if (auto connection = GetConnectionObject())
            connection->OnDataReceived(m_readBuffer.GetBuffer(), static_cast<uint32_t>(received));
        Read(serial);  // not if the handler ended this connection
    }
    catch (const std::exception& e)
    {
        sLog->Error("TCPClient: exception in the receive handler: %s", e.what());
    }
}

void TCPClient::Send(const uint8_t* data, uint32_t length, QueuedAs how)
{
    // The serial is read first: a connection that replaces this one meanwhile has a newer serial.
    const uint32_t serial = m_serial.load();
    if (length == 0 || data == nullptr || m_state.load() != Connected)
        return;
    if (m_overflowSerial.load() == serial)
        return;  // this connection is being closed for its queue
    auto buffer = std::make_shared<Buffer>();
    buffer->Append(data, length);
    bool overflow = false;
    bool startWrite = false;
    size_t queued = 0;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // A disconnect releases the queue after it left Connected: a send that comes later is
        // never queued, one that came earlier is released with the rest.
        if (serial != m_serial.load() || m_state.load() != Connected)
            return;
        if (m_queueSerial != serial)
        {
            ReleaseQueueLocked();  // an earlier connection's, never for this peer
            m_queueSerial = serial;
        }
        queued = EnqueueLocked(std::move(buffer), how);
        // Whatever the bound, one buffer may always wait alone. Past it, nothing waits any more
        // and nothing more is queued for this connection, which the strand closes.
        if (queued > m_maxQueuedBytes.load() && m_writeQueue.size() > 1)
        {
            ReleaseQueueLocked();
            overflow = m_overflowSerial.exchange(serial) != serial;
            if (!overflow)
                return;
        }
        else if (!m_writing)
        {
            m_writing = true;
            m_writeOffset = 0;
            startWrite = true;
        }
    }
    auto self = shared_from_this();
    if (overflow)
    {
        asio::post(m_strand, [self, serial, queued] { self->OnQueueOverflow(serial, queued); });
        return;
    }
    if (startWrite)
        asio::post(m_strand, [self, serial] { self->Write(serial); });
}

size_t TCPClient::EnqueueLocked(std::shared_ptr<Buffer> buffer, const QueuedAs& how)
{
    m_queueCost += buffer->GetSize() + kQueuedBufferOverhead;
    m_writeQueue.push_back(QueuedBuffer{std::move(buffer), std::string(how.latestValueKey), m_dependingQueued});
    if (how.latestValueKey.empty())
    {
        if (how.dependsOnEarlierValues)
            ++m_dependingQueued;
    }
    else
    {
        const auto newest = std::prev(m_writeQueue.end());
        const auto [found, added] = m_latest.try_emplace(newest->key, newest);
        if (!added)
        {
            const auto older = found->second;
            found->second = newest;
            const bool inFlight = m_writing && older == m_writeQueue.begin();
            // A buffer queued after the older value may depend on it: the older stays.
            const bool dependedOn = older->stretch != newest->stretch;
            if (!inFlight && !dependedOn)
            {
                m_queueCost -= older->buffer->GetSize() + kQueuedBufferOverhead;
                m_writeQueue.erase(older);
            }
        }
    }
    m_queuedBytes.store(m_queueCost);
    return m_queueCost;
}

void TCPClient::PopFrontLocked()
{
    const QueuedBuffer& front = m_writeQueue.front();
    if (!front.key.empty())
    {
        const auto found = m_latest.find(front.key);
        if (found != m_latest.end() && found->second == m_writeQueue.begin())
            m_latest.erase(found);
    }
    m_queueCost -= front.buffer->GetSize() + kQueuedBufferOverhead;
    m_queuedBytes.store(m_queueCost);
    m_writeQueue.pop_front();
    // The key index of many peers' traffic keeps its buckets once drained: handed back too.
    if (m_writeQueue.empty() && m_latest.bucket_count() > 1024)
        std::unordered_map<std::string, std::list<QueuedBuffer>::iterator>().swap(m_latest);
}

void TCPClient::ReleaseQueueLocked()
{
    m_queueCost = 0;
    m_queuedBytes.store(0);
    std::list<QueuedBuffer>().swap(m_writeQueue);
    std::unordered_map<std::string, std::list<QueuedBuffer>::iterator>().swap(m_latest);
    m_writing = false;
    m_writeOffset = 0;
}

void TCPClient::ReleaseQueueOf(uint32_t serial)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_queueSerial == serial)
        ReleaseQueueLocked();
}

void TCPClient::OnQueueOverflow(uint32_t serial, size_t queued)
{
    try
    {
        if (serial != m_serial.load() || m_state.load() != Connected)
            return;  // that connection has ended already
        std::string peer = "a peer";
        {
            std::lock_guard<std::mutex> lock(m_socketMutex);
            std::error_code error;
            const auto endpoint = m_socket.remote_endpoint(error);
            if (!error)
                peer = endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
        }
        ReleaseQueueOf(serial);
        if (auto connection = GetConnectionObject())
            connection->OnSendQueueOverflow(peer, queued, m_maxQueuedBytes.load());
        RunDisconnectSequence(true);
    }
    catch (const std::exception& e)
    {
        sLog->Error("TCPClient: exception in the queue overflow handler: %s", e.what());
    }
}

void TCPClient::Write(uint32_t serial)
{
    std::shared_ptr<Buffer> front;
    size_t offset = 0;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Released (the connection ended), or another connection's queue now: its own write runs.
        if (m_queueSerial != serial || m_writeQueue.empty())
            return;
        front = m_writeQueue.front().buffer;
        offset = m_writeOffset;
    }
    auto self = shared_from_this();
    // One write_some at a time (not a composed write), so every socket call happens under the
    // socket mutex and a Disconnect from another thread never races with it.
    std::lock_guard<std::mutex> lock(m_socketMutex);
    if (!IsCurrentConnection(serial))
        return;  // the end of the connection releases the queue
    m_socket.async_write_some(
        asio::buffer(front->GetBuffer() + offset, front->GetSize() - offset),
        asio::bind_executor(m_strand, [self, serial, front](const std::error_code& error, std::size_t written) {
            self->OnWriteCompleted(error, written, serial, front);
        }));
}

void TCPClient::OnWriteCompleted(const std::error_code& error, std::size_t written, uint32_t serial,
                                 const std::shared_ptr<Buffer>& buffer)
{
    try
    {
        bool more = false;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            if (serial != m_serial.load() || serial != m_queueSerial || m_writeQueue.empty() ||
                m_writeQueue.front().buffer != buffer)
                return;  // the queue was emptied for a newer connection, or released
            if (error)
            {
                PopFrontLocked();
                m_writing = false;
                m_writeOffset = 0;
            }
            else
            {
                m_writeOffset += written;
                if (m_writeOffset < buffer->GetSize())
                    more = true;  // the rest of the same buffer goes before anything else
                else
                {
                    PopFrontLocked();
                    m_writeOffset = 0;
                    more = !m_writeQueue.empty();
                    m_writing = more;
                }
            }
        }
        if (error)
        {
            if (m_state.load() != Connected)
                return;
            FailConnection("send", error);
            return;
        }
        if (more)
            Write(serial);
    }
    catch (const std::exception& e)
    {
        sLog->Error("TCPClient: exception in the send handler: %s", e.what());
    }
}

void TCPClient::FailConnection(const char* operation, const std::error_code& error)
{
    const std::string message = error.message();
    // An accepted connection's object reports it (OnError): a server may be reached by strangers
    // whose every broken connection must not cost a log line.
    if (m_mode != Accepted)
        sLog->Error("TCPClient: failed to %s data, error was: %s", operation, message.c_str());
    if (auto connection = GetConnectionObject())
        connection->OnError("Connection failed: " + message);
    RunDisconnectSequence(true);
}

bool TCPClient::IsCurrentConnection(uint32_t serial) const
{
    // ConnectTo counts the serial up before it opens the next socket, and a Disconnect leaves the
    // Connected state before it closes the socket; both open and close under the socket mutex.
    return serial == m_serial.load() && m_state.load() == Connected && m_socket.is_open();
}

void TCPClient::Disconnect() { RunDisconnectSequence(true); }

std::string TCPClient::GetRemoteAddress()
{
    std::lock_guard<std::mutex> lock(m_socketMutex);
    std::error_code error;
    const auto endpoint = m_socket.remote_endpoint(error);
    return error ? std::string() : endpoint.address().to_string();
}

size_t TCPClient::PeekUnread(uint8_t* into, size_t max)
{
    std::lock_guard<std::mutex> lock(m_socketMutex);
    if (max == 0 || !m_socket.is_open())
        return 0;
    const ssize_t n = ::recv(m_socket.native_handle(), into, max, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void TCPClient::RunDisconnectSequence(bool releasePair)
{
    {
        // The state leaves Connected and the socket closes together: a ConnectTo, possible as soon
        // as the state is Disconnected, opens its socket under the same mutex and so never starts
        // its connect on this connection's socket, which is closed before anyone hears of the end.
        std::lock_guard<std::mutex> lock(m_socketMutex);
        if (m_state.exchange(Disconnected) == Disconnected)
            return;  // only the caller that made the change runs the sequence
        m_disconnecting.fetch_add(1);
        if (m_socket.is_open())
        {
            std::error_code ignored;
            m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
            m_socket.close(ignored);
        }
    }
    struct Done
    {
        std::atomic<int>& counter;
        ~Done() { counter.fetch_sub(1); }
    } done{m_disconnecting};
    // Keeps this client alive while the pair is broken below (not available in the destructor).
    std::shared_ptr<TCPClient> keepAlive = releasePair ? weak_from_this().lock() : nullptr;
    // What still waits to be written goes now, not at the next connection.
    ReleaseQueueOf(m_serial.load());
    std::shared_ptr<ITCPConnection> connection = GetConnectionObject();
    if (connection)
        connection->OnStateChanged(Disconnected);
    if (connection)
        connection->OnDisconnected();

    // An accepted pair has no other owner: break it so both objects are freed once the pending
    // operations (which hold their own references) have completed.
    if (releasePair && keepAlive && m_mode == Accepted)
    {
        SetConnectionObject(nullptr);
        if (connection && connection->GetClient().get() == this)
            connection->SetClient(nullptr);
    }
}
