/*
 * Puts load on a local TCP listener with many short-lived connections and measures whether a
 * proper client still gets its answer. Each thread of UILinkStrangers loops over connecting,
 * staying silent or sending single bytes, and reconnecting once closed, until m_stop is set.
 * PilotTry makes one full attempt: connect, send the frame from UILinkKeyFrame, read the start of
 * the reply. Both use the same non-blocking helpers, in which StartConnect begins a connection,
 * WaitFor waits for it and Connected tells whether it succeeded.
 */
#include "UILinkStrangers.h"

#include "common/Buffer.h"
#include "protocol/VembrelUIProtocol.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace
{
using Clock = std::chrono::steady_clock;

// A non-blocking socket from `from` connecting to 127.0.0.1:`port`; -1 when it could not start.
int StartConnect(const char* from, uint16_t port)
{
    // Non-blocking, so that a slow connect is waited for in WaitFor, where a stop request or a
    // deadline can end it.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local{}, remote{};
    local.sin_family = remote.sin_family = AF_INET;
    // Binding to a chosen loopback address makes connections from one machine appear to come from
    // different hosts. The local port stays 0, so the system picks a free one.
    inet_pton(AF_INET, from, &local.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    remote.sin_port = htons(port);
    // EINPROGRESS is the normal result of a non-blocking connect; the outcome shows later through
    // POLLOUT and Connected.
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        (connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 && errno != EINPROGRESS))
    {
        close(fd);
        return -1;
    }
    return fd;
}

// Waits for `events` in steps of at most 50 ms until `until` or `stop`; the events seen, 0 if none.
short WaitFor(int fd, short events, Clock::time_point until, const std::atomic<bool>* stop = nullptr)
{
    for (;;)
    {
        if (stop && *stop)
            return 0;
        // Rounded down to whole milliseconds, so less than one left counts as expired. With 120 ms
        // left the polls last 50, 50 and 20 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return 0;
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
        // poll may report POLLHUP or POLLERR without being asked, so callers must mask the result
        // for the events they mean.
        if (n > 0)
            return p.revents;
    }
}

bool Connected(int fd)
{
    // A failed connect makes the socket writable as well, so POLLOUT alone proves nothing.
    // SO_ERROR holds the actual result.
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// Whether the peer has closed: reads what is there; true on end of file or an error.
bool PeerClosed(int fd)
{
    uint8_t sink[256];
    const ssize_t n = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    // Zero bytes is an orderly close. EAGAIN only means that nothing has arrived, and received
    // data are thrown away with the connection counted as open.
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}
}  // namespace

std::vector<uint8_t> UILinkKeyFrame(const std::string& key)
{
    // Built separately because the frame begins with the payload's length, a 4-byte number that
    // does not include itself.
    Buffer payload;
    payload.WriteUInt16(VembrelUIProtocol::CL_AUTHENTICATION);
    payload.WriteString(key);
    Buffer frame;
    frame.WriteUInt32(payload.GetSize());
    frame.Append(payload.GetBuffer(), payload.GetSize());
    // Two pointers in the braces select the range constructor, which copies the bytes out before
    // the local buffer is destroyed.
    return {frame.GetBuffer(), frame.GetBuffer() + frame.GetSize()};
}

UILinkStrangers::UILinkStrangers(uint16_t port, const Crowd& crowd) : m_port(port)
{
    for (int a = 0; a < crowd.addresses; ++a)
        for (int c = 0; c < crowd.connectionsPerAddress; ++c)
            m_threads.emplace_back(&UILinkStrangers::Run, this, "127.0.0." + std::to_string(crowd.firstAddress + a),
                                   crowd.byteEvery);
}

UILinkStrangers::~UILinkStrangers() { Stop(); }

// Can be called again, as the destructor does after an explicit Stop: threads already joined are
// skipped.
void UILinkStrangers::Stop()
{
    m_stop = true;
    for (auto& t : m_threads)
        if (t.joinable())
            t.join();
}

bool UILinkStrangers::WaitForConnections(uint64_t count, Clock::time_point deadline) const
{
    while (m_connections < count && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Reads the counter once more, so a connection made just at the deadline still counts.
    return m_connections >= count;
}

void UILinkStrangers::Run(const std::string& from, std::chrono::milliseconds byteEvery)
{
    const uint8_t junk = 0xEE;  // no key frame is that long
    while (!m_stop)
    {
        const int fd = StartConnect(from.c_str(), m_port);
        if (fd < 0)
        {
            // Keeps the thread from spinning when no connection can be started.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // A connect under a flood may wait long for the listener: each wait in short steps.
        const auto far = Clock::now() + std::chrono::hours(1);
        if ((WaitFor(fd, POLLOUT, far, &m_stop) & POLLOUT) && Connected(fd))
        {
            ++m_connections;
            if (byteEvery.count() == 0)
                WaitFor(fd, POLLIN, far, &m_stop);  // until the plugin closes it
            else
                while (!m_stop && send(fd, &junk, 1, MSG_NOSIGNAL) == 1)
                {
                    // This wait is also the pause between bytes. Incoming data cut it short, and
                    // the next byte then goes out earlier.
                    const short seen = WaitFor(fd, POLLIN, Clock::now() + byteEvery, &m_stop);
                    if ((seen & (POLLIN | POLLHUP | POLLERR)) && PeerClosed(fd))
                        break;
                }
        }
        close(fd);
    }
}

PilotOutcome PilotTry(const char* from, uint16_t port, const std::string& key, std::chrono::milliseconds keyAfter,
                      std::chrono::milliseconds patience)
{
    // Fixed before connecting, so the connect, the delay before the key and the wait for the
    // answer all use up the same patience.
    const auto until = Clock::now() + patience;
    const int fd = StartConnect(from, port);
    if (fd < 0)
        return PilotOutcome::Out;
    PilotOutcome outcome = PilotOutcome::Out;
    if ((WaitFor(fd, POLLOUT, until) & POLLOUT) && Connected(fd))
    {
        // As a user interface does: the key as soon as the link is up.
        std::this_thread::sleep_for(keyAfter);
        const auto frame = UILinkKeyFrame(key);
        if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size()))
        {
            // The answer's length, message id and accepted flag.
            uint8_t head[7];
            size_t got = 0;
            // TCP may deliver the 7 bytes in pieces, so reading goes on until all are there, the
            // connection ends or the time is up.
            while (got < sizeof head && (WaitFor(fd, POLLIN, until) & (POLLIN | POLLHUP | POLLERR)))
            {
                const ssize_t n = recv(fd, head + got, sizeof head - got, MSG_DONTWAIT);
                if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
                    break;
                got += n > 0 ? static_cast<size_t>(n) : 0;
            }
            // The message id follows the 4-byte length, low byte first: the bytes 34 12 would be
            // 0x1234. Any other message leaves the outcome at Out.
            if (got == sizeof head && (head[4] | head[5] << 8) == VembrelUIProtocol::SV_AUTHENTICATION_RESPONSE)
                outcome = head[6] == 1 ? PilotOutcome::In : PilotOutcome::Refused;
        }
    }
    close(fd);
    return outcome;
}

// Each attempt finishes before the next begins. Refused and Out both add nothing, so In, Out, In
// gives 2.
int PilotTries(const char* from, uint16_t port, const std::string& key, int tries, std::chrono::milliseconds keyAfter)
{
    int in = 0;
    for (int i = 0; i < tries; ++i)
        in += PilotTry(from, port, key, keyAfter) == PilotOutcome::In ? 1 : 0;
    return in;
}
