// What a user interface that reads slowly, or not at all, costs the plugin while the network floods
// it: the process's memory, the other interface's pings and the simulator's frames.
//
//   bench_xpl_slow_reader [--seconds N] [--slow-reads B] [--only atis|positions] [--runs R] [PLUGIN.so ...]
//
// Each plugin given (this build's by default) runs in a process of its own, in the stand-in host on
// the real clock at 60 frames a second, logged in to the test network server. Two interfaces are
// on the UI link: one reads everything and pings every 100 ms; the other is slow. The drills:
//   atis       the slow one gives its key and never reads; the network sends 10 rounds of 10,000
//              ATIS lines of 300 characters, a round a second.
//   positions  the slow one reads B bytes a second (default 1,000,000); the network sends 100,000
//              position lines a second of 1,000 aircraft for N seconds (default 30).
// The network's lines go in batches of 1,000, each followed by a ping whose answer says the plugin
// has read it. Reported: the process's resident memory before the flood, at its most and 3 s after
// (the bench's peers share the process and hold little), whether the slow link was closed and the
// line the plugin logged, the reading interface's longest ping (and whether its link was closed,
// which must never happen) and the longest frame. --runs repeats each drill, each run in a process
// of its own, and counts the runs whose reading interface was closed.

#include "EachPluginApart.h"
#include "PluginHost.h"
#include "UILinkFrames.h"

#include "TestNetworkServer.h"
#include "common/ASIOCore.h"

#include <asio.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double ResidentMB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The interface that reads everything: pings every 100 ms and times the answers.
class ReadingInterface
{
public:
    explicit ReadingInterface(xpltest::PluginHost& host) : m_socket(m_io)
    {
        ok = benchlink::ConnectWithKey(m_socket, host.uiPort, [&] { host.Frame(); });
    }
    ~ReadingInterface() { Stop(); }

    void LogIn(uint16_t serverPort)
    {
        benchlink::FrameRecorder r;
        r.Send_DATUM_ZARN_CREDENTIALS("OWN1", "1000001", "secret", "Test Pilot", "B738", false, false, false,
                                      "127.0.0.1", serverPort);
        r.Send_CL_NETWORK_CONTROL(true);
        std::error_code error;
        asio::write(m_socket, asio::buffer(r.bytes), error);
    }
    void Start()
    {
        m_reader = std::thread([this] { Read(); });
        m_pinger = std::thread([this] {
            const auto ping = benchlink::PingFrame();
            while (!m_stop)
            {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_sent.push_back(Clock::now());
                }
                std::error_code error;
                asio::write(m_socket, asio::buffer(ping), error);
                std::this_thread::sleep_for(100ms);
            }
        });
    }
    void Stop()
    {
        m_stop = true;
        if (m_pinger.joinable())
            m_pinger.join();
        std::error_code error;
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, error);
        if (m_reader.joinable())
            m_reader.join();
        m_socket.close(error);
    }
    // The longest ping so far, counting one still unanswered as long as it has waited.
    double LongestPing()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent.empty() ? m_longest : std::max(m_longest, Milliseconds(Clock::now() - m_sent.front()));
    }
    uint64_t Answered() const { return m_answered.load(); }
    bool Closed() const { return m_closed.load(); }

    bool ok = false;

private:
    // Reads as fast as the link carries, in large chunks, and times the pongs among the frames.
    void Read()
    {
        std::vector<uint8_t> buffer(1024 * 1024);
        size_t held = 0;
        for (;;)
        {
            if (held == buffer.size())
                buffer.resize(buffer.size() * 2);
            std::error_code error;
            held += m_socket.read_some(asio::buffer(buffer.data() + held, buffer.size() - held), error);
            if (error)
                break;
            size_t at = 0;
            while (held - at >= 6)
            {
                const uint8_t* f = buffer.data() + at;
                const size_t length = f[0] | f[1] << 8 | f[2] << 16 | static_cast<size_t>(f[3]) << 24;
                if (held - at < 4 + length)
                    break;
                if ((f[4] | f[5] << 8) == VembrelUIProtocol::CL_PONG)
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    if (!m_sent.empty())
                    {
                        m_longest = std::max(m_longest, Milliseconds(Clock::now() - m_sent.front()));
                        m_sent.pop_front();
                        ++m_answered;
                    }
                }
                at += 4 + length;
            }
            std::memmove(buffer.data(), buffer.data() + at, held - at);
            held -= at;
        }
        m_closed = true;
    }

    asio::io_context m_io;
    asio::ip::tcp::socket m_socket;
    std::thread m_reader, m_pinger;
    std::atomic<bool> m_stop{false}, m_closed{false};
    std::mutex m_mutex;
    std::deque<Clock::time_point> m_sent;
    double m_longest = 0;
    std::atomic<uint64_t> m_answered{0};
};

// The slow interface: gives its key, then reads `bytesPerSecond` (0: nothing) until the link ends.
class SlowInterface
{
public:
    SlowInterface(xpltest::PluginHost& host, size_t bytesPerSecond) : m_socket(m_io), m_rate(bytesPerSecond)
    {
        const int small = 4096;  // the system's buffers take little of what piles up
        setsockopt(m_socket.native_handle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ok = benchlink::ConnectWithKey(m_socket, host.uiPort, [&] { host.Frame(); });
        m_reader = std::thread([this] { Read(); });
    }
    ~SlowInterface()
    {
        m_stop = true;
        std::error_code error;
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, error);
        m_reader.join();
        m_socket.close(error);
    }
    uint64_t BytesRead() const { return m_read.load(); }

    bool ok = false;

private:
    void Read()
    {
        const auto start = Clock::now();
        std::vector<uint8_t> chunk(16 * 1024);
        while (!m_stop)
        {
            if (m_rate == 0)
            {
                std::this_thread::sleep_for(20ms);
                continue;
            }
            const double allowed = std::chrono::duration<double>(Clock::now() - start).count() * m_rate;
            if (m_read.load() >= allowed)
            {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            std::error_code error;
            const size_t n = m_socket.read_some(asio::buffer(chunk), error);
            if (error)
                break;
            m_read += n;
        }
    }

    asio::io_context m_io;
    asio::ip::tcp::socket m_socket;
    const size_t m_rate;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_read{0};
};

// The plugin's first log line holding `part`; the plugin names its log file in the simulator's log.
std::string PluginLogLine(const std::string& part)
{
    const std::string log = standin::DebugLogText();
    const std::string marker = "Vembrel log file created in ";
    const size_t at = log.rfind(marker);
    if (at == std::string::npos)
        return "(no log file)";
    const size_t start = at + marker.size();
    std::ifstream in(log.substr(start, log.find('\n', start) - start));
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos)
            return line;
    return "none";
}

struct Flood
{
    const char* name;
    // Sends the drill's lines through `server`, batch by batch; false when the plugin stopped reading.
    std::function<bool(TestNetworkServer& server, const std::function<bool()>& readBatch)> run;
    size_t slowReadsPerSecond;
};

// A drill's exit status when the plugin closed the interface that reads everything.
constexpr int kReaderClosed = 3;

int Drill(const std::string& plugin, const Flood& flood)
{
    ASIOCore_Initialize();
    TestNetworkServer server;
    server.Start();
    xpltest::PluginHost host(plugin);
    if (host.id < 0 || !host.Enable())
    {
        std::fprintf(stderr, "cannot load the plugin: %s\n", host.loadError.c_str());
        return 1;
    }
    ReadingInterface reading(host);
    if (!reading.ok)
        return 1;
    host.RunFor(300ms);
    reading.LogIn(server.Port());
    if (!host.RunUntil([&] { return server.Login(1).proofSent; }, 10s))
    {
        std::fprintf(stderr, "the plugin did not log in\n");
        return 1;
    }
    reading.Start();
    SlowInterface slow(host, flood.slowReadsPerSecond);
    if (!slow.ok)
        return 1;
    host.RunFor(1s);

    const double startMB = ResidentMB();
    double mostMB = startMB;
    std::vector<double> frames;
    std::atomic<bool> done{false};
    std::atomic<bool> kept{true};
    int token = 0;
    const auto readBatch = [&] {
        const std::string t = std::to_string(++token);
        server.Send("$PISERVER:OWN1:" + t, 1);
        return server.WaitForPrefix("$POOWN1:SERVER:" + t, 60s);
    };
    const auto floodStart = Clock::now();
    std::thread sender([&] {
        kept = flood.run(server, readBatch);
        done = true;
    });
    // 60 frames a second, each timed, until the flood is over and 3 s after.
    Clock::time_point doneAt{};
    double floodSeconds = 0;
    for (auto next = Clock::now();; next += std::chrono::microseconds(16667))
    {
        const auto before = Clock::now();
        host.Frame();
        frames.push_back(Milliseconds(Clock::now() - before));
        mostMB = std::max(mostMB, ResidentMB());
        if (done && doneAt == Clock::time_point{})
        {
            doneAt = Clock::now();
            floodSeconds = std::chrono::duration<double>(doneAt - floodStart).count();
        }
        if (doneAt != Clock::time_point{} && Clock::now() - doneAt > 3s)
            break;
        std::this_thread::sleep_until(next);
    }
    sender.join();
    const double afterMB = ResidentMB();
    std::sort(frames.begin(), frames.end());
    const double longestFrame = frames.back();
    const double frame99 = frames[frames.size() * 99 / 100];
    const size_t over = static_cast<size_t>(frames.end() - std::upper_bound(frames.begin(), frames.end(), 16.7));
    const double longestPing = reading.LongestPing();
    std::printf("  %s: RSS %.1f MB before, %.1f MB at most (+%.1f), %.1f MB 3 s after; flood %.1f s%s\n", flood.name,
                startMB, mostMB, mostMB - startMB, afterMB, floodSeconds, kept ? "" : " (the plugin stopped reading)");
    // A link closed on a reader that reads nothing cannot tell it: its end waits behind the bytes
    // it never read. The plugin's log says it.
    std::printf("    slow link: %.1f MB read; plugin's line: %s\n", slow.BytesRead() / 1e6,
                PluginLogLine("reads too slowly").c_str());
    std::printf("    reading interface: longest ping %.0f ms (%llu answered)%s\n", longestPing,
                static_cast<unsigned long long>(reading.Answered()), reading.Closed() ? ", its link CLOSED" : "");
    std::printf("    frames: %zu, longest %.1f ms, 99th percentile %.1f ms, %zu over 16.7 ms\n", frames.size(),
                longestFrame, frame99, over);
    std::fflush(stdout);
    const bool readerClosed = reading.Closed();
    reading.Stop();
    host.Disable();
    ASIOCore_Shutdown();
    return readerClosed ? kReaderClosed : 0;
}

bool AtisRounds(TestNetworkServer& server, const std::function<bool()>& readBatch)
{
    const std::string text(300, 'w');
    const auto start = Clock::now();
    for (int round = 0; round < 10; ++round)
    {
        std::this_thread::sleep_until(start + std::chrono::seconds(round));  // a round a second
        for (int batch = 0; batch < 10; ++batch)
        {
            std::string lines;
            for (int i = 0; i < 1000; ++i)
                lines +=
                    "#ATEDDF_ATIS:OWN1:" + std::to_string(round) + "/" + std::to_string(batch * 1000 + i) + text + "\n";
            server.SendRaw(lines, 1);
            if (!readBatch())
                return false;
        }
    }
    return true;
}

bool Positions(TestNetworkServer& server, const std::function<bool()>& readBatch, int seconds)
{
    const auto start = Clock::now();
    char line[160];
    for (int batch = 0; Clock::now() - start < std::chrono::seconds(seconds); ++batch)
    {
        std::string lines;
        for (int i = 0; i < 1000; ++i)
        {
            const int n = batch * 1000 + i;
            std::snprintf(line, sizeof line, "@N:TFC%d:2000:1:%.5f:%.5f:%d:250:0:0\n", n % 1000,
                          50.0 + (n % 1000) / 2000.0, 8.0 + (n % 997) / 2000.0, 3000 + n % 5000);
            lines += line;
        }
        server.SendRaw(lines, 1);
        if (!readBatch())
            return false;
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * (batch + 1)));  // 100,000 a second
    }
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    int seconds = 30;
    int runs = 1;
    size_t slowReads = 1000 * 1000;
    std::string only;
    std::vector<std::string> plugins;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (a == "--slow-reads" && i + 1 < argc)
            slowReads = static_cast<size_t>(std::atoll(argv[++i]));
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            plugins.push_back(a);
    }
    if (plugins.empty())
        plugins.push_back(VEMBREL_XPL_400_PATH);

    const std::vector<Flood> floods = {
        {"atis (slow link never reads)", AtisRounds, 0},
        {"positions (slow link reads --slow-reads bytes a second)",
         [seconds](TestNetworkServer& s, const std::function<bool()>& read) { return Positions(s, read, seconds); },
         slowReads},
    };
    int status = 0;
    for (const auto& flood : floods)
    {
        if (!only.empty() && std::string(flood.name).rfind(only, 0) != 0)
            continue;
        std::printf("%s\n", flood.name);
        for (const auto& plugin : plugins)
        {
            std::printf(" %s\n", plugin.c_str());
            std::fflush(stdout);
            int closed = 0;
            for (int run = 0; run < runs; ++run)
            {
                const int result = benchlink::RunApart([&] { return Drill(plugin, flood); });
                if (result == kReaderClosed)
                    ++closed;
                else if (result != 0)
                    status = 1;
            }
            std::printf("  the reading interface's link was closed in %d of %d runs\n", closed, runs);
            std::fflush(stdout);
        }
    }
    return status;
}
