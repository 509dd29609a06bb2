// A slow settings disk against the UI link: every sync of a file in the settings folder takes half
// a second (a busy disk, a home folder on the network), one user interface turns a volume dial 20
// notches a second for 30 seconds, and a second one pings the plugin five times a second. Then
// the dial stops on a last value, and the plugin is disabled while the dial turns again.
//
//   bench_xpl_slow_settings [--seconds N] [--rate PER_SECOND] [--sync-delay MS] [PLUGIN.so ...]
//
// Prints, per plugin (the one built beside this bench by default; each in a process of its own,
// so an older build can be compared in the same run): the pings answered and their slowest and
// median answer, how long after it was sent the last volume reached the user interfaces (the
// simulator applied it and the plugin told them), the disable's time, and the syncs the settings
// folder saw. The sync is slowed by this program's own fsync, which the plugin's calls reach.

#include "EachPluginApart.h"
#include "PluginHost.h"
#include "UILinkFrames.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{
std::atomic<int> gSyncDelayMs{500};
std::atomic<uint64_t> gSlowSyncs{0};
char gSlowFolder[4096] = {0};  // set before the plugin loads; read only after
}  // namespace

// Every fsync in the process comes here first (the bench exports it), and those of files in the
// settings folder wait before they sync.
extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const Fsync real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n > 0 && gSlowFolder[0] != '\0')
    {
        path[n] = '\0';
        if (std::strncmp(path, gSlowFolder, std::strlen(gSlowFolder)) == 0)
        {
            ++gSlowSyncs;
            std::this_thread::sleep_for(std::chrono::milliseconds(gSyncDelayMs.load()));
        }
    }
    return real(fd);
}

namespace
{

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A user interface on its own socket, with a thread that reads what the plugin sends.
class Interface
{
public:
    bool Open(uint16_t port)
    {
        std::error_code error;
        m_socket.connect({asio::ip::make_address_v4("127.0.0.1"), port}, error);
        if (error)
            return false;
        asio::write(m_socket, asio::buffer(benchlink::KeyFrame()), error);
        m_reader = std::thread([this] { Read(); });
        return !error;
    }
    void Close()
    {
        std::error_code error;
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, error);
        m_socket.close(error);
        if (m_reader.joinable())
            m_reader.join();
    }
    bool Send(const std::vector<uint8_t>& frame)
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        std::error_code error;
        asio::write(m_socket, asio::buffer(frame), error);
        return !error;
    }

    void Ping()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pingsOut.push_back(Clock::now());
            ++m_pingsSent;
        }
        Send(benchlink::PingFrame());
    }

    // The wanted volume of radio 1 to look out for, and when it was sent.
    void Expect(int volume, Clock::time_point sent)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_expected = "1|" + std::to_string(volume);
        m_expectedSent = sent;
        m_applied.reset();
    }
    std::optional<Clock::duration> Applied()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_applied;
    }

    struct Pings
    {
        size_t sent = 0, answered = 0, over250 = 0;
        double slowestMs = 0, medianMs = 0, oldestUnansweredMs = 0;
    };
    Pings PingFigures()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Pings p;
        p.sent = m_pingsSent;
        p.answered = m_answers.size();
        std::vector<double> sorted = m_answers;
        std::sort(sorted.begin(), sorted.end());
        if (!sorted.empty())
        {
            p.slowestMs = sorted.back();
            p.medianMs = sorted[sorted.size() / 2];
        }
        p.over250 =
            static_cast<size_t>(std::count_if(sorted.begin(), sorted.end(), [](double ms) { return ms > 250; }));
        if (!m_pingsOut.empty())
            p.oldestUnansweredMs = Ms(Clock::now() - m_pingsOut.front());
        return p;
    }

private:
    void Read()
    {
        while (auto frame = benchlink::ReadFrame(m_socket))
        {
            const auto now = Clock::now();
            std::lock_guard<std::mutex> lock(m_mutex);
            if (frame->id == VembrelUIProtocol::CL_PONG && !m_pingsOut.empty())
            {
                m_answers.push_back(Ms(now - m_pingsOut.front()));
                m_pingsOut.pop_front();
            }
            else if (frame->id == VembrelUIProtocol::DATUM && frame->datum == VembrelUIProtocol::DATUM_RADIO_VOLUME &&
                     frame->text == m_expected && !m_applied)
                m_applied = now - m_expectedSent;
        }
    }

    asio::io_context m_io;
    asio::ip::tcp::socket m_socket{m_io};
    std::thread m_reader;
    std::mutex m_writeMutex;
    std::mutex m_mutex;
    std::deque<Clock::time_point> m_pingsOut;
    std::vector<double> m_answers;
    size_t m_pingsSent = 0;
    std::string m_expected;
    Clock::time_point m_expectedSent;
    std::optional<Clock::duration> m_applied;
};

struct Options
{
    int seconds = 30;
    int rate = 20;
};

// Turns radio 1's volume through 0..99 at `rate` a second until `stop`.
void TurnDial(Interface& dial, int rate, const std::atomic<bool>& stop, std::atomic<uint64_t>& sent)
{
    const auto start = Clock::now();
    for (uint64_t i = 0; !stop; ++i)
    {
        std::this_thread::sleep_until(start + std::chrono::microseconds(1000000 * i / rate));
        if (stop || !dial.Send(benchlink::VolumeFrame(1, static_cast<int>(i % 100))))
            return;
        ++sent;
    }
}

int Measure(const std::string& plugin, const Options& options)
{
    xpltest::PluginHost host(plugin);
    std::snprintf(gSlowFolder, sizeof gSlowFolder, "%s/", host.simDir.c_str());
    if (host.id < 0 || !host.Enable())
    {
        std::fprintf(stderr, "cannot load the plugin: %s\n", host.loadError.c_str());
        return 1;
    }
    const uint64_t syncsAtStart = gSlowSyncs.load();
    Interface dial, pinger;
    bool open = false;
    for (auto deadline = Clock::now() + 10s; !open && Clock::now() < deadline;)
    {
        host.Frame();
        open = dial.Open(host.uiPort);
        if (!open)
            std::this_thread::sleep_for(10ms);
    }
    if (!open || !pinger.Open(host.uiPort))
    {
        std::fprintf(stderr, "no UI link\n");
        return 1;
    }
    host.RunFor(500ms);

    // The flood, with pings from the other interface five times a second throughout.
    std::atomic<bool> stopDial{false}, stopPings{false};
    std::atomic<uint64_t> volumes{0};
    std::thread dialer([&] { TurnDial(dial, options.rate, stopDial, volumes); });
    std::thread pings([&] {
        while (!stopPings)
        {
            pinger.Ping();
            std::this_thread::sleep_for(200ms);
        }
    });
    host.RunFor(std::chrono::seconds(options.seconds));
    stopDial = true;
    dialer.join();

    // The dial stops on a value it never showed before; the simulator applies it and every
    // interface hears of it.
    const int last = 100;
    const auto lastSent = Clock::now();
    pinger.Expect(last, lastSent);
    dial.Send(benchlink::VolumeFrame(1, last));
    host.RunUntil([&] { return pinger.Applied().has_value(); }, 120s);
    const auto applied = pinger.Applied();
    stopPings = true;
    pings.join();
    host.RunUntil([&] { return pinger.PingFigures().oldestUnansweredMs == 0; }, 120s);
    const auto figures = pinger.PingFigures();

    // Disabled while the dial turns again.
    stopDial = false;
    std::atomic<uint64_t> more{0};
    std::thread again([&] { TurnDial(dial, options.rate, stopDial, more); });
    host.RunFor(1500ms);
    const auto disableStart = Clock::now();
    host.Disable();
    const double disableMs = Ms(Clock::now() - disableStart);
    stopDial = true;
    dial.Close();
    pinger.Close();
    again.join();

    std::printf("%s\n", plugin.c_str());
    std::printf("  %llu volume changes in %d s (%d/s), every settings sync delayed %d ms\n",
                static_cast<unsigned long long>(volumes.load()), options.seconds, options.rate, gSyncDelayMs.load());
    std::printf("  pings from the second interface: %zu sent, %zu answered, %zu over 250 ms, slowest %.1f ms, "
                "median %.1f ms\n",
                figures.sent, figures.answered, figures.over250, figures.slowestMs, figures.medianMs);
    if (applied)
        std::printf("  last volume applied and told %.1f ms after it was sent\n", Ms(*applied));
    else
        std::printf("  last volume never told within 120 s\n");
    std::printf("  disable under the dial: %.1f ms\n", disableMs);
    std::printf("  settings syncs during the run: %llu\n",
                static_cast<unsigned long long>(gSlowSyncs.load() - syncsAtStart));
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    std::vector<std::string> plugins;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            options.seconds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc)
            options.rate = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--sync-delay") == 0 && i + 1 < argc)
            gSyncDelayMs = std::max(0, std::atoi(argv[++i]));
        else
            plugins.push_back(argv[i]);
    }
    if (plugins.empty())
        plugins.push_back(VEMBREL_XPL_400_PATH);

    return benchlink::MeasureEachApart(plugins, [&](const std::string& plugin) { return Measure(plugin, options); });
}
