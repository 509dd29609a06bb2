// Voice with its real pipelines on a private PulseAudio and Xvfb: the CPU the client spends per
// received and per transmitted stream (beside the always-running playback and capture pipelines,
// measured on their own), and the latency the client adds between microphone buffer and datagram
// and between datagram and the radio's input. Prints its figures; run by hand.
#include <dirent.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "HeadlessAudio.h"
#include "ProcessCpu.h"
#include "ProtocolTestHost.h"
#include "VoiceTestServer.h"
#include "vembrel/audio/Audio.h"
#include "vembrel/audio/VoiceManager.h"
#include "vembrel/audio/transport/ZARNAudioProtocol.h"

using namespace std::chrono_literals;
using namespace HeadlessAudio;

namespace
{
// CPU seconds of the live threads of this process; peers and talkers are left out when asked.
double ThreadCpuSeconds(bool clientOnly)
{
    // Only threads alive at this moment are listed, and the time of an ended thread drops out of
    // the sum. The difference of two readings therefore holds good only for threads that live
    // through both.
    double total = 0;
    DIR* dir = opendir("/proc/self/task");
    while (dirent* entry = readdir(dir))
    {
        // Skips "." and "..", so that what is left is one directory per thread id.
        if (entry->d_name[0] == '.')
            continue;
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        // A thread that ends between the listing and this open leaves comm empty, which matches
        // none of the names below.
        std::getline(std::ifstream(base + "/comm") >> std::ws, comm);
        // The first two names match as prefixes, the last one in full. On Linux a new thread
        // starts with its creator's name, so a thread started from main counts as the client's
        // only once it carries a name of its own.
        if (clientOnly && (comm.rfind("voice-peer", 0) == 0 || comm.rfind("talker", 0) == 0 || comm == "bench-main"))
            continue;
        std::string stat;
        std::getline(std::ifstream(base + "/stat"), stat);
        total += ProcessCpu::StatLineSeconds(stat);
    }
    closedir(dir);
    return total;
}

// Takes the difference of two readings around a sleep. With 0.25 s of CPU time in a 5 s window the
// result is 5 %; 100 means one full core, and several busy threads can exceed it. The sleeping
// caller is bench-main and so not counted.
double ClientCpuPercent(std::chrono::seconds window)
{
    const double before = ThreadCpuSeconds(true);
    std::this_thread::sleep_for(window);
    return 100.0 * (ThreadCpuSeconds(true) - before) / double(window.count());
}

// Makes five frames of 160 samples, 20 ms each at 8000 Hz, so 100 ms a call. The caller keeps
// phase, which counts frames, so that the tone runs on from call to call. At 500 Hz a period is 16
// samples and a frame holds exactly ten; a tone that does not fit would jump at frame borders
// without phase.
std::vector<std::vector<int16_t>> Frames(size_t& phase)
{
    std::vector<std::vector<int16_t>> out;
    for (int f = 0; f < 5; ++f, ++phase)
    {
        std::vector<int16_t> frame(160);
        for (int i = 0; i < 160; ++i)
            frame[i] = int16_t(5000 * std::sin(2 * M_PI * 500 * double(phase * 160 + i) / 8000.0));
        out.push_back(frame);
    }
    return out;
}

// Sends one voice stream from its own thread for as long as the object lives. The thread holds a
// reference to the server, which must outlive it.
class Talker
{
public:
    Talker(VoiceTestServer& server, const std::string& callsign)
        : m_thread([&server, callsign, this] {
              pthread_setname_np(pthread_self(), "talker");
              size_t phase = 0;
              auto next = std::chrono::steady_clock::now();
              while (!m_stop)
              {
                  server.sendVoice(Frames(phase), false, {{0, -50.0, 1.0, 0.0}}, callsign);
                  // Steps an absolute deadline by the 100 ms that one batch lasts, so the time
                  // spent sending does not stretch the period: after a 3 ms send the sleep is 97
                  // ms.
                  next += 100ms;
                  std::this_thread::sleep_until(next);
              }
          })
    {
    }
    ~Talker()
    {
        // Must be set before the join, or the loop would not end. The join can take the rest of
        // the current 100 ms period, as the flag is looked at only between sleeps.
        m_stop = true;
        m_thread.join();
    }

private:
    // Declared before m_thread because members are initialised in this order and the thread reads
    // the flag at once.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Sorts its own copy. With an even count it takes the upper of the two middle values: for 200
// samples v[100]. An empty list gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// For 200 samples and p = 0.95 the index is 190. The clamp matters for p = 1, where 200 would lie
// one past the end.
double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// A protocol host that notes when speech arrives.
class TimingHost : public ProtocolTestHost
{
public:
    using ProtocolTestHost::ProtocolTestHost;
    void receiveVoice(uint16_t radioId, std::vector<int16_t>&& pcm, const std::string& station, uint64_t key,
                      double level, double ppm, bool end) override
    {
        // Noted before the base class handles the speech, so that its bookkeeping is not part of
        // the latency.
        m_arrival = std::chrono::steady_clock::now();
        ProtocolTestHost::receiveVoice(radioId, std::move(pcm), station, key, level, ppm, end);
    }
    std::atomic<std::chrono::steady_clock::time_point> m_arrival{};
};

void Latencies()
{
    VoiceTestServer server;
    VoiceSettings settings = ProtocolTestHost::FastSettings();
    settings.serverSignatureKey = server.signaturePublicKeyHex();
    settings.ackTimeout = 60s;
    TimingHost host(settings);
    ZARNAudioProtocol protocol(&host, host.io());
    host.Locked([&] { protocol.setServer("127.0.0.1:" + std::to_string(server.port())); });
    host.Start({&protocol}, 50ms);
    if (!host.WaitUntil([&] { return protocol.state() == ConnectionState::Connected; }, 5s))
    {
        std::printf("latency: could not connect\n");
        return;
    }
    // Microphone buffer -> datagram: the fifth frame completes a datagram.
    std::vector<double> tx;
    size_t phase = 0;
    for (int round = 0; round < 200; ++round)
    {
        // The tone is computed before the clock starts, here and in the receive rounds, to keep
        // its cost out of the figures.
        auto frames = Frames(phase);
        for (int f = 0; f < 4; ++f)
            host.Locked([&] { protocol.enqueueTXVoiceData(frames[f].data(), false); });
        // Each round queues exactly five frames, so the first four complete nothing and this count
        // does not yet include the round's datagram.
        const size_t before = server.count(4);
        const auto start = std::chrono::steady_clock::now();
        host.Locked([&] { protocol.enqueueTXVoiceData(frames[4].data(), false); });
        server.waitFor(
            [&](const auto& ds) {
                size_t n = 0;
                for (const auto& d : ds)
                    n += d.wellFormed && d.type == 4;
                return n > before;
            },
            2s);
        // Uses the time stored with the datagram, not the time now, which would add the wake-up
        // delay of this thread.
        tx.push_back(std::chrono::duration<double, std::micro>(server.datagrams().back().at - start).count());
    }
    // Datagram -> radio input: decrypt, unpack and decode of one 100 ms datagram.
    std::vector<double> rx;
    for (int round = 0; round < 200; ++round)
    {
        const size_t before = host.received().size();
        auto frames = Frames(phase);
        const auto start = std::chrono::steady_clock::now();
        server.sendVoice(frames, false, {{0, -50.0, 0.0, 0.0}}, "LAT");  // includes the peer's encoding
        host.WaitRx(before + 1, 2s);
        rx.push_back(std::chrono::duration<double, std::micro>(host.m_arrival.load() - start).count());
    }
    host.Stop();
    std::printf("client latency, microphone buffer (5th frame) -> datagram on the wire: median %.0f us, p95 %.0f us\n",
                Median(tx), Percentile(tx, 0.95));
    // The first of five 20 ms frames waits for four more, 4 * 20 = 80 ms. The rounds above queue
    // their frames back to back, so tx does not contain this wait.
    std::printf("  (plus the frame batching of the protocol: a datagram waits for 5 frames = up to 80 ms)\n");
    std::printf("client latency, datagram sent -> decoded buffer at the radio: median %.0f us, p95 %.0f us "
                "(upper bound: includes the peer's own opus encoding)\n",
                Median(rx), Percentile(rx, 0.95));
}
}  // namespace

int main()
{
    // ThreadCpuSeconds leaves this thread out by exactly this name; change both together.
    pthread_setname_np(pthread_self(), "bench-main");
    PulseAudio pulse;
    Xvfb xvfb;
    gst_init(nullptr, nullptr);

    Latencies();

    VoiceTestServer server;
    VoiceSettings settings;
    settings.serverSignatureKey = server.signaturePublicKeyHex();
    VoiceManager voice(settings);
    voice.initialize("vmic.monitor", "vsink", "", true, 100, 100);
    voice.setFrequency(0, 122800);
    voice.setTXRadio(0);
    voice.setCredentials("1234567", "pw", "DLH123");
    voice.connect("127.0.0.1:" + std::to_string(server.port()));
    WaitFor([&] { return voice.audio().isConnectedZARN(); }, 10s);
    std::this_thread::sleep_for(3s);  // the capture source starts late

    // The playback pipeline always runs, so it is measured on its own first.
    const auto window = std::chrono::seconds(5);
    const double idle = ClientCpuPercent(window);
    std::printf("client CPU, connected and idle (playback + capture pipelines, 20 ms tick): %.2f %% of one core\n",
                idle);
    // With idle at 2.00 % and four streams at 3.20 % this prints 0.30 % per stream. The talkers
    // are joined at the end of each pass, so the next one starts with none left over.
    for (int streams : {1, 2, 4})
    {
        std::vector<std::unique_ptr<Talker>> talkers;
        for (int i = 0; i < streams; ++i)
            talkers.push_back(std::make_unique<Talker>(server, "STATION" + std::to_string(i)));
        // Lets the streams get going, so that their start-up cost falls before the window.
        std::this_thread::sleep_for(1s);
        const double busy = ClientCpuPercent(window);
        std::printf("client CPU with %d received stream(s): %.2f %% -> %.2f %% per received stream beyond idle\n",
                    streams, busy, (busy - idle) / streams);
    }
    {
        // The microphone's tone comes from another process, so its CPU is not the client's.
        pid_t tone = fork();
        if (tone == 0)
        {
            execlp("gst-launch-1.0", "gst-launch-1.0", "-q", "audiotestsrc", "is-live=true", "freq=440", "volume=0.5",
                   "!", "audio/x-raw,rate=8000,channels=1", "!", "pulsesink", "device=vmic", nullptr);
            // Reached only if the exec failed. _exit skips the exit handlers and stdio buffers
            // copied from the parent, which could otherwise print earlier figures twice.
            _exit(127);
        }
        KeyHolder key;
        key.Press(105);
        std::this_thread::sleep_for(1s);
        const double tx = ClientCpuPercent(window);
        std::printf("client CPU transmitting one stream (own protocol): %.2f %% -> %.2f %% beyond idle\n", tx,
                    tx - idle);
        kill(tone, SIGTERM);
        // Reaps the child, which would otherwise stay a zombie. This also covers a child that had
        // already exited because the exec failed.
        waitpid(tone, nullptr, 0);
    }
    voice.shutdown();
    return 0;
}
