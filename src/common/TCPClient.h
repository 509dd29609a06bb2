#pragma once
// One IPv4 TCP connection on the shared I/O context: either connects out (ConnectTo) or wraps a
// socket the TCPServer accepted. It reads continuously, writes queued buffers one at a time in
// order, and reports every event to its ITCPConnection. It knows nothing of the protocol.
//
// Always created with std::make_shared: every pending operation holds a shared pointer to it.
// ConnectTo, Disconnect, Send and GetState may be called from any thread. Read and write
// completions and the writes of one client run on its strand on the I/O thread; a send queues at once.
//
// A buffer sent with a latest-value key replaces the one still waiting with the same key, unless a
// keyless buffer that may depend on the older value was queued since: the older is dropped and the
// newer takes its own place at the end, so the peer reads a stream from which only superseded
// values are missing and no value arrives before anything that was sent before it. A keyless
// buffer that may depend on the values before it (a command after the credentials it uses) keeps
// them; one that depends on none (an answer to a ping, a text) lets them be replaced across it. A
// buffer being written is never dropped. The replacing is done as the buffer is sent, so the queue
// always holds just what will be written.
//
// What waits to be written is bounded: a send that takes the queue past its bound (counted in
// bytes, with a fixed share for each buffer's bookkeeping, after the values it replaced have gone)
// while the queue holds more than that buffer ends the connection instead: the queue is released,
// the connection object hears OnSendQueueOverflow (which logs it) and the connection closes as at
// Disconnect.

#include "common/Buffer.h"
#include "common/ConnectionState.h"
#include "common/GuardedSharedPtr.h"
#include "common/QueuedAs.h"

#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

class ITCPConnection;

class TCPClient : public std::enable_shared_from_this<TCPClient>
{
public:
    // The client's states are the shared connection states; TCPClient::Connected and the others
    // name them here.
    using State = ConnectionState;
    static constexpr State Disconnected = ConnectionState::Disconnected;
    static constexpr State Connecting = ConnectionState::Connecting;
    static constexpr State Connected = ConnectionState::Connected;

    enum Mode : uint8_t
    {
        Outgoing = 1,
        Accepted = 2,
    };

    static constexpr uint32_t kReadBufferSize = 9000;
    // The bound of the outgoing queue unless the owner sets another (SetMaxQueuedBytes).
    static constexpr size_t kDefaultMaxQueuedBytes = 8u * 1024u * 1024u;
    // What each queued buffer costs besides its bytes (its allocation, its place in the queue).
    static constexpr size_t kQueuedBufferOverhead = 192;

    // An outgoing client bound to `connection`; opens its socket at once.
    explicit TCPClient(std::shared_ptr<ITCPConnection> connection);
    // An accepted client taking over a connected socket; Connected at once, no connection object
    // until SetConnectionObject.
    explicit TCPClient(asio::basic_stream_socket<asio::ip::tcp, asio::any_io_executor> socket);
    ~TCPClient();
    TCPClient(const TCPClient&) = delete;
    TCPClient& operator=(const TCPClient&) = delete;

    // Only while Disconnected: Connecting, then Connected or a reported failure. `address` must be
    // an IPv4 literal; anything else throws asio::system_error and leaves the client Disconnected.
    void ConnectTo(const std::string& address, uint16_t port);
    // Closes the connection; the callbacks run on the calling thread.
    void Disconnect();
    // Queues a copy of the bytes; dropped silently when length is 0 or the client is not Connected.
    // `how` says what may replace it, or what it keeps from being replaced, while it waits (see
    // above). A send past the bound of the queue ends the connection.
    void Send(const uint8_t* data, uint32_t length, QueuedAs how = {});
    // Starts reading the connection just made (the server calls it for an accepted socket).
    void BeginRead();

    State GetState() const { return m_state.load(); }
    // The bound of the outgoing queue, in bytes as counted above; from any thread.
    void SetMaxQueuedBytes(size_t bytes) { m_maxQueuedBytes.store(bytes); }
    size_t GetMaxQueuedBytes() const { return m_maxQueuedBytes.load(); }
    // What the outgoing queue holds now, counted as for its bound (sent, not replaced, not yet written).
    size_t GetQueuedBytes() const { return m_queuedBytes.load(); }
    // The peer's IPv4 address as text; empty when the socket is not connected.
    std::string GetRemoteAddress();
    // Copies up to `max` bytes the peer has sent that no read has taken yet, leaving them to the
    // next read; how many (0 once closed). Never waits.
    size_t PeekUnread(uint8_t* into, size_t max);
    uint8_t GetMode() const { return m_mode; }
    uint32_t GetClientId() const { return m_clientId.load(); }
    void SetClientId(uint32_t id) { m_clientId.store(id); }
    std::shared_ptr<ITCPConnection> GetConnectionObject() const { return m_connection.Load(); }
    void SetConnectionObject(std::shared_ptr<ITCPConnection> connection) { m_connection.Store(std::move(connection)); }

private:
    void OnConnectCompleted(const std::error_code& error, uint32_t serial, const std::string& address, uint16_t port);
    void OnReadCompleted(const std::error_code& error, std::size_t received, uint32_t serial);
    // Reads and writes carry the serial of the connection they were started for and start only
    // while that connection lasts: never on a closed socket or on the socket of the next one.
    void Read(uint32_t serial);
    bool IsCurrentConnection(uint32_t serial) const;  // caller holds m_socketMutex
    // Caller holds m_queueMutex: appends the buffer, drops the value it replaces; the queue's cost
    // after it.
    size_t EnqueueLocked(std::shared_ptr<Buffer> buffer, const QueuedAs& how);
    void Write(uint32_t serial);
    void OnWriteCompleted(const std::error_code& error, std::size_t written, uint32_t serial,
                          const std::shared_ptr<Buffer>& buffer);
    // Caller holds m_queueMutex: drops the front buffer, or every buffer and the queue's storage.
    void PopFrontLocked();
    void ReleaseQueueLocked();
    // Releases the queue if it still holds buffers of the connection `serial`.
    void ReleaseQueueOf(uint32_t serial);
    // Strand only: the connection `serial` fell past the bound of its queue; ends it.
    void OnQueueOverflow(uint32_t serial, size_t queued);
    void FailConnection(const char* operation, const std::error_code& error);
    // Runs the disconnect sequence once per connection; `releasePair` breaks an accepted pair.
    void RunDisconnectSequence(bool releasePair);
    void OpenSocket();

    GuardedSharedPtr<ITCPConnection> m_connection;

    const uint8_t m_mode;
    asio::ip::tcp::socket m_socket;
    std::mutex m_socketMutex;  // every call on m_socket, from any thread
    asio::io_context::strand m_strand;
    std::atomic<State> m_state{Disconnected};
    std::atomic<uint32_t> m_clientId{0};
    // Counts connection attempts: completions of an earlier connection are recognised and ignored.
    std::atomic<uint32_t> m_serial{0};
    // A connect attempt's serial and its state changes move together: an earlier attempt's late
    // completion cannot match the serial of one just started, nor end it.
    std::mutex m_attemptMutex;
    // Non-zero while a disconnect sequence runs its callbacks (possibly on another thread).
    std::atomic<int> m_disconnecting{0};
    Buffer m_readBuffer;
    struct QueuedBuffer
    {
        std::shared_ptr<Buffer> buffer;
        std::string key;       // latest-value key, or empty
        uint64_t stretch = 0;  // how many keyless buffers that may depend on values were queued before it
    };
    // Everything below up to m_queuedBytes is guarded by m_queueMutex: senders on any thread queue
    // and replace, the strand writes the front. Nothing under it calls out or takes another lock.
    std::mutex m_queueMutex;
    std::list<QueuedBuffer> m_writeQueue;
    // The queued buffer of each latest-value key (the newest when one is in flight).
    std::unordered_map<std::string, std::list<QueuedBuffer>::iterator> m_latest;
    uint32_t m_queueSerial = 0;      // the connection the queued buffers belong to
    size_t m_queueCost = 0;          // the cost of what m_writeQueue holds
    uint64_t m_dependingQueued = 0;  // keyless buffers that may depend on values, queued so far
    bool m_writing = false;          // a write is in flight or posted
    size_t m_writeOffset = 0;        // bytes of the front buffer written
    // m_queueCost, readable from any thread.
    std::atomic<size_t> m_queuedBytes{0};
    std::atomic<size_t> m_maxQueuedBytes{kDefaultMaxQueuedBytes};
    // The serial of a connection whose queue fell past its bound: nothing more is queued for it.
    std::atomic<uint32_t> m_overflowSerial{0};
};
