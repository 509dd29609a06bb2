/*
 * Moves frames between a test and one connected client over a loopback socket. The constructor has
 * the port ready before it starts the thread; Run then polls either the listening socket or the
 * client, and cuts the received bytes into whole frames. A test waits for the client, takes frames
 * with NextFrame or NextMessage, and answers with Payload objects through Send or SendAll. One
 * mutex guards the client's descriptor and both buffers, and m_changed wakes a waiting test. On
 * destruction the thread ends before the sockets are closed.
 */
#pragma once
// The plugin's end of the UI link for tests: listens on 127.0.0.1 on an ephemeral port, accepts one
// user interface at a time, collects the frames it sends and sends frames built by the test. Plain
// POSIX sockets on its own thread, independent of the runtime under test.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A frame payload written field by field, little-endian, as the UI link lays it out.
class Payload
{
public:
    // The message number always leads the payload: Payload(0x2000) begins with the bytes 00 20.
    explicit Payload(uint16_t message) { u16(message); }
    Payload& u8(uint8_t v) { return raw(&v, 1); }
    Payload& u16(uint16_t v) { return le(v, 2); }
    Payload& u32(uint32_t v) { return le(v, 4); }
    Payload& u64(uint64_t v) { return le(v, 8); }
    // The length counts bytes, not letters, and no closing zero is written: "abcd" becomes 04 00
    // 00 00 and the four letters.
    Payload& str(const std::string& s)
    {
        u32(static_cast<uint32_t>(s.size()));
        return raw(s.data(), s.size());
    }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    // Shifting puts the low byte first whatever the byte order of the machine: 0x3000 in two bytes
    // is 00 30.
    Payload& le(uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Payload& raw(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        m_bytes.insert(m_bytes.end(), b, b + n);
        return *this;
    }
    std::vector<uint8_t> m_bytes;
};

// A datum is message 0x3000 with its number and its value as text, also when the value is a
// number.
inline Payload datum(uint16_t number, const std::string& value) { return Payload(0x3000).u16(number).str(value); }

class FakePlugin
{
public:
    FakePlugin()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free one; getsockname below reads back which.
        address.sin_port = 0;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, because Run uses m_listen at once.
        m_thread = std::thread([this] { Run(); });
    }

    ~FakePlugin()
    {
        // Run sees the flag after at most one 20 ms poll. The sockets are closed after the join,
        // when Run can no longer be using them.
        m_stop = true;
        m_thread.join();
        CloseClient();
        ::close(m_listen);
    }

    uint16_t Port() const { return m_port; }

    bool WaitForClient(int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate is checked before waiting, so a client that is already there is reported
        // at once.
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_client >= 0; });
    }

    // The next complete frame the user interface sent, as raw bytes with the length prefix.
    bool NextFrame(std::vector<uint8_t>& frame, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_frames.empty(); }))
            return false;
        frame = std::move(m_frames.front());
        m_frames.pop_front();
        return true;
    }

    // The next frame whose message number is `message`, skipping others; the payload only.
    bool NextMessage(uint16_t message, std::vector<uint8_t>& payload, int timeoutMs = 5000)
    {
        // One deadline for the whole search. Frames skipped on the way leave the queue, so a later
        // call cannot find them.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::vector<uint8_t> frame;
        while (std::chrono::steady_clock::now() < deadline)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // The cast cuts off parts of a millisecond; adding 1 keeps a rest of 0.4 ms from
            // becoming a wait of zero.
            if (!NextFrame(frame, int(left.count()) + 1))
                return false;
            // Four bytes of length and two of message number are the least a frame needs here.
            if (frame.size() >= 6 && uint16_t(frame[4] | (frame[5] << 8)) == message)
            {
                // The length prefix is dropped, so the message number is at index 0 and the first
                // field at index 2.
                payload.assign(frame.begin() + 4, frame.end());
                return true;
            }
        }
        return false;
    }

    void Send(const Payload& payload) { SendAll({payload}); }

    // Several frames in one write, so they arrive together.
    void SendAll(const std::vector<Payload>& payloads)
    {
        std::vector<uint8_t> bytes;
        for (const Payload& p : payloads)
        {
            // The prefix counts the payload only, not its own four bytes.
            const auto n = static_cast<uint32_t>(p.bytes().size());
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<uint8_t>(n >> (8 * i)));
            bytes.insert(bytes.end(), p.bytes().begin(), p.bytes().end());
        }
        // Held during the whole write, so neither CloseClient nor Run can close the descriptor in
        // between.
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t sent = 0;
        // send may take only a part, so the loop goes on from there. Without a client nothing is
        // sent and no error is reported.
        while (m_client >= 0 && sent < bytes.size())
        {
            // With MSG_NOSIGNAL a closed peer gives an error result instead of a signal that would
            // end the test process.
            const ssize_t n = ::send(m_client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += size_t(n);
        }
    }

    // Drops a partly received frame, so that it cannot run into the next client's bytes. Complete
    // frames stay in the queue, and PeerClosed does not change.
    void CloseClient()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_client >= 0)
            ::close(m_client);
        m_client = -1;
        m_received.clear();
    }

    bool PeerClosed() const { return m_peerClosed.load(); }

private:
    void Run()
    {
        while (!m_stop)
        {
            // Copied under the lock, so that the lock is not held while poll waits.
            int client;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                client = m_client;
            }
            // While a client is linked the listening socket is not polled, so a further client
            // waits in the listen queue.
            pollfd fd{client >= 0 ? client : m_listen, POLLIN, 0};
            // The short limit lets the loop notice m_stop and a client closed by the test.
            if (::poll(&fd, 1, 20) <= 0)
                continue;
            if (client < 0)
            {
                const int accepted = ::accept(m_listen, nullptr, nullptr);
                std::lock_guard<std::mutex> lock(m_mutex);
                m_client = accepted;
                m_peerClosed = false;
                m_changed.notify_all();
                continue;
            }
            uint8_t chunk[4096];
            const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
            std::lock_guard<std::mutex> lock(m_mutex);
            // The test may have closed the client since the poll; bytes read from that link are
            // then thrown away.
            if (client != m_client)
                continue;
            if (n <= 0)
            {
                m_peerClosed = true;
                ::close(m_client);
                m_client = -1;
                m_changed.notify_all();
                continue;
            }
            m_received.insert(m_received.end(), chunk, chunk + n);
            // One read may bring several frames or only part of one. Whole ones are moved out and
            // the rest waits: a length of 10 needs 14 bytes here.
            while (m_received.size() >= 4)
            {
                // The top byte is widened first, because shifting it by 24 as an int could reach
                // the sign bit.
                const uint32_t length =
                    m_received[0] | (m_received[1] << 8) | (m_received[2] << 16) | (uint32_t(m_received[3]) << 24);
                if (m_received.size() < 4 + size_t(length))
                    break;
                m_frames.emplace_back(m_received.begin(), m_received.begin() + 4 + length);
                m_received.erase(m_received.begin(), m_received.begin() + 4 + length);
            }
            m_changed.notify_all();
        }
    }

    int m_listen = -1;
    int m_client = -1;
    uint16_t m_port = 0;
    // Atomic because Run reads it without taking the mutex.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_peerClosed{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<uint8_t> m_received;
    std::deque<std::vector<uint8_t>> m_frames;
    std::thread m_thread;
};
