/*
 * Gives the TCP tests a loopback peer and a way to wait for what happened on a connection. The
 * callbacks of a recording connection become text in an event log that several connections can
 * share; each new entry wakes the waiting test threads, which look at the whole history again. The
 * raw sockets and the listener bypass the TCP classes and own one descriptor each, with -1 for
 * none. Waits take a time-out and report its passing through the return value, so a test has to
 * check the result.
 */
#include "TcpTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tcptest
{
void EventLog::Add(const std::string& event)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(event);
    m_changed.notify_all();
}

std::vector<std::string> EventLog::Snapshot()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

// The predicate is tested before the first wait, so events recorded earlier count too. It runs
// with m_mutex held and must not call back into this log, as the mutex is not recursive.
bool EventLog::WaitUntil(const std::function<bool(const std::vector<std::string>&)>& predicate,
                         std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return predicate(m_events); });
}

bool EventLog::WaitFor(const std::string& event, size_t count, std::chrono::milliseconds timeout)
{
    // The whole history is counted at each wake-up: with count 2, one entry from before the call
    // and one after it satisfy the wait. Further repeats do no harm because the test is >=.
    return WaitUntil(
        [&](const std::vector<std::string>& events) {
            return static_cast<size_t>(std::count(events.begin(), events.end(), event)) >= count;
        },
        timeout);
}

size_t EventLog::Count(const std::string& event)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<size_t>(std::count(m_events.begin(), m_events.end(), event));
}

RecordingConnection::RecordingConnection(std::shared_ptr<EventLog> log, bool raw, std::string prefix)
    : m_log(std::move(log)), m_raw(raw), m_prefix(std::move(prefix))
{
}

// The number is the count of objects made so far, so the first gets "conn#0 " and the second
// "conn#1 ". Released objects leave expired entries in m_created, which keeps a number from being
// used again. Of the hooks only onFrame is passed on; onStateChanged and onDisconnected stay with
// this object.
std::shared_ptr<ITCPConnection> RecordingConnection::Create()
{
    std::lock_guard<std::mutex> lock(m_createdMutex);
    auto created =
        std::make_shared<RecordingConnection>(m_log, m_raw, "conn#" + std::to_string(m_created.size()) + " ");
    created->onFrame = onFrame;
    m_created.push_back(created);
    return created;
}

std::vector<std::weak_ptr<RecordingConnection>> RecordingConnection::Created()
{
    std::lock_guard<std::mutex> lock(m_createdMutex);
    return m_created;
}

void RecordingConnection::OnStateChanged(ConnectionState state)
{
    m_log->Add(m_prefix + "state:" + std::to_string(WireValue(state)));
    if (onStateChanged)
        onStateChanged(state);
}
void RecordingConnection::OnConnected() { m_log->Add(m_prefix + "connected"); }
void RecordingConnection::OnDisconnected()
{
    m_log->Add(m_prefix + "disconnected");
    if (onDisconnected)
        onDisconnected();
}
void RecordingConnection::OnError(const std::string& message) { m_log->Add(m_prefix + "error:" + message); }

void RecordingConnection::OnDataReceived(uint8_t* data, uint32_t length)
{
    // Raw mode skips the base class, so no frames are cut from the stream. An entry holds one
    // chunk as delivered, which need not match one send of the peer.
    if (m_raw)
        m_log->Add(m_prefix + "data:" + std::string(reinterpret_cast<char*>(data), length));
    else
        TCPBufferedConnection::OnDataReceived(data, length);
}

void RecordingConnection::OnBufferReceived(uint8_t* payload, uint32_t length)
{
    const std::string text(reinterpret_cast<char*>(payload), length);
    m_log->Add(m_prefix + "frame:" + text);
    if (onFrame)
        onFrame(*this, text);
}

std::string Frame(const std::string& payload)
{
    std::string frame(4, '\0');
    const auto n = static_cast<uint32_t>(payload.size());
    // Lowest byte first: a payload of 258 bytes (0x102) gets the header 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        frame[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return frame + payload;
}

RawSocket::~RawSocket() { Close(); }

RawSocket::RawSocket(RawSocket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

RawSocket& RawSocket::operator=(RawSocket&& other) noexcept
{
    if (this != &other)
    {
        Close();
        m_fd = other.m_fd;
        // The source gives up the descriptor, or its destructor would close the one now owned
        // here.
        other.m_fd = -1;
    }
    return *this;
}

void RawSocket::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void RawSocket::SendAll(const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; a SIGPIPE would by
        // default end the test process.
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("raw send failed");
        sent += static_cast<size_t>(n);
    }
}

std::string RawSocket::Receive(size_t n, std::chrono::milliseconds timeout)
{
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < n)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{m_fd, POLLIN, 0};
        // A time-out or an interrupted poll goes back to the top, where the deadline decides
        // whether to stop.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[65536];
        // Capped at what is still missing, so bytes past n stay in the socket for the next call.
        const ssize_t got = ::recv(m_fd, chunk, std::min(sizeof chunk, n - out.size()), 0);
        if (got <= 0)
            break;
        out.append(chunk, static_cast<size_t>(got));
    }
    return out;
}

bool RawSocket::WaitForClose(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[4096];
        const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            return true;
    }
}

RawSocket RawSocket::Connect(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(fd);
        return RawSocket();
    }
    return RawSocket(fd);
}

RawSocket RawSocket::ConnectNonBlocking(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The connect may still be in progress here, so Valid() tells only that a descriptor exists,
    // not that the peer answered.
    return RawSocket(fd);
}

RawListener::RawListener(int backlog)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free one; getsockname reads it back below for Port().
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_fd, backlog) != 0)
        throw std::runtime_error("raw listener failed");
    socklen_t length = sizeof address;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
}

RawListener::~RawListener() { Close(); }

void RawListener::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

RawSocket RawListener::Accept(std::chrono::milliseconds timeout)
{
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
        return RawSocket();
    return RawSocket(::accept(m_fd, nullptr, nullptr));
}

uint16_t ClosedPort()
{
    RawListener listener;
    return listener.Port();
}

LogCapture::LogCapture() : m_path(m_dir.Path() / "test.log") { sLog->SetLogPath(m_path); }

void LogCapture::Mark()
{
    // Opened at the end, so tellg gives the size; a log file that cannot be opened counts as 0.
    std::ifstream in(m_path, std::ios::binary | std::ios::ate);
    m_mark = in ? static_cast<size_t>(in.tellg()) : 0;
}

std::string LogCapture::Since()
{
    std::ifstream in(m_path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string all = content.str();
    // substr throws when the start lies past the end, so a file shorter than the mark gives an
    // empty string instead.
    return m_mark < all.size() ? all.substr(m_mark) : std::string();
}

bool LogCapture::WaitForLine(const std::string& text, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (Since().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(5ms);  // polling a file; the deadline bounds the wait
    }
    return false;
}

void BreakPair(const std::shared_ptr<TCPClient>& client, const std::shared_ptr<ITCPConnection>& connection)
{
    // Either argument may be null; the other side is then still cleared.
    if (client)
        client->SetConnectionObject(nullptr);
    if (connection)
        connection->SetClient(nullptr);
}
}  // namespace tcptest
