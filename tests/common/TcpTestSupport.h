#pragma once
// Helpers for the TCP tests: a recording connection object, a raw loopback peer made of plain
// POSIX sockets, and a log capture that reads the lines the process logger writes.

#include "common/LogUtility.h"
#include "common/TCPBufferedConnection.h"
#include "common/TCPClient.h"

#include "TempDir.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tcptest
{
using namespace std::chrono_literals;
constexpr auto kWait = 10s;  // deadline of every wait; never reached when things work

// Events of one or more connection objects, in the order the callbacks ran.
class EventLog
{
public:
    void Add(const std::string& event);
    std::vector<std::string> Snapshot();
    // Waits until `event` has been recorded `count` times in all.
    bool WaitFor(const std::string& event, size_t count = 1, std::chrono::milliseconds timeout = kWait);
    bool WaitUntil(const std::function<bool(const std::vector<std::string>&)>& predicate,
                   std::chrono::milliseconds timeout = kWait);
    size_t Count(const std::string& event);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

// Records every callback as text: "state:N", "connected", "disconnected", "error:<message>",
// "frame:<payload>" (framed mode) or "data:<bytes>" (raw mode). Objects made by Create share the
// log and prefix their events with "<name>#<n> ".
class RecordingConnection : public TCPBufferedConnection
{
public:
    RecordingConnection(std::shared_ptr<EventLog> log, bool raw = false, std::string prefix = "");

    std::shared_ptr<ITCPConnection> Create() override;
    void OnStateChanged(ConnectionState state) override;
    void OnConnected() override;
    void OnDisconnected() override;
    void OnError(const std::string& message) override;
    void OnDataReceived(uint8_t* data, uint32_t length) override;
    void OnBufferReceived(uint8_t* payload, uint32_t length) override;

    // Optional reaction to a frame (runs on the I/O thread after it is recorded).
    std::function<void(RecordingConnection&, const std::string&)> onFrame;
    // Optional reaction to a state report (runs after "state:N" is recorded).
    std::function<void(ConnectionState)> onStateChanged;
    // Optional reaction to the end of a connection (runs after "disconnected" is recorded).
    std::function<void()> onDisconnected;
    // Connection objects made by Create, kept weakly to see when a pair is released.
    std::vector<std::weak_ptr<RecordingConnection>> Created();

private:
    std::shared_ptr<EventLog> m_log;
    bool m_raw;
    std::string m_prefix;
    std::mutex m_createdMutex;
    std::vector<std::weak_ptr<RecordingConnection>> m_created;
};

// Builds one frame: 32-bit little-endian length, then the payload.
std::string Frame(const std::string& payload);

// A connected POSIX socket on loopback, blocking with receive time-outs.
class RawSocket
{
public:
    explicit RawSocket(int fd = -1) : m_fd(fd) {}
    ~RawSocket();
    RawSocket(RawSocket&& other) noexcept;
    RawSocket& operator=(RawSocket&& other) noexcept;

    bool Valid() const { return m_fd >= 0; }
    void SendAll(const std::string& bytes);
    // Exactly n bytes, or fewer when the deadline passes or the peer closes.
    std::string Receive(size_t n, std::chrono::milliseconds timeout = kWait);
    // True when the peer closed (end of file or reset) before the deadline; data is discarded.
    bool WaitForClose(std::chrono::milliseconds timeout = kWait);
    void Close();

    static RawSocket Connect(uint16_t port);
    // Starts a connect without waiting for it (fills a listener's accept queue).
    static RawSocket ConnectNonBlocking(uint16_t port);

private:
    int m_fd;
};

class RawListener
{
public:
    explicit RawListener(int backlog = 16);
    ~RawListener();
    uint16_t Port() const { return m_port; }
    RawSocket Accept(std::chrono::milliseconds timeout = kWait);
    void Close();

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
uint16_t ClosedPort();

// Sends the process logger to a file of its own and finds lines written after a mark.
class LogCapture
{
public:
    LogCapture();
    void Mark();
    std::string Since();
    bool WaitForLine(const std::string& text, std::chrono::milliseconds timeout = kWait);

private:
    TempDir m_dir;
    std::filesystem::path m_path;
    size_t m_mark = 0;
};

// Breaks the shared-pointer pair of an outgoing client and its connection object.
void BreakPair(const std::shared_ptr<TCPClient>& client, const std::shared_ptr<ITCPConnection>& connection);
}  // namespace tcptest
