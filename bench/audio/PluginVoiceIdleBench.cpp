// The plugin's CPU with voice connected and nobody talking, beside the floor of what any client
// with a microphone open and a speaker playing costs (bench_voice_floor), and the latency voice
// adds at the edges of a quiet stretch: from the push-to-talk key to the first voice datagram at
// the server, from its release to the datagram that ends the transmission, and from a voice
// datagram sent by the server to its sound at the speaker.
//
// The plugin runs in the stand-in host with a private PulseAudio and Xvfb; this program is its
// network server, voice server and user interface on the UI link, and logs in with voice on. In
// each round the floor, the plugins of other builds (`--before`, given once for each, optionally
// named: `--before NAME=PATH`) and this build's plugin run one after the other, each as its own
// process, measured over the same window after settling. The sound server's own CPU in the same
// window is measured beside each: what the client asks of it counts too.
//
//   bench_plugin_voice_idle_cpu [--plugin PATH] [--before [NAME=]PATH]... [--floor PATH] [--host PATH]
//                               [--rounds N] [--settle S] [--window S] [--trials N]
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ProcessCpu.h"
#include "TestNetworkServer.h"
#include "TestUiClient.h"
#include "VoiceTestServer.h"
#include "common/ASIOCore.h"
#include "vembrel/audio/transport/MsgPackReader.h"

// Last: Xlib's macros clash with the headers above.
#include "HeadlessAudio.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{
constexpr uint64_t kLogin = 2;
constexpr uint64_t kVoice = 4;
constexpr int kControlR = 105;  // the default push-to-talk key on Xvfb
constexpr const char* kUiAddress = "127.0.0.94";

struct Options
{
    std::string plugin = VEMBREL_XPL_400_PATH, floor = VOICE_FLOOR_PATH, host = STANDIN_HOST_PATH;
    std::vector<std::pair<std::string, std::string>> before;  // name, path
    int rounds = 3, settle = 8, window = 20, trials = 8;
    std::string input = "vmic.monitor";
    bool suspendOnIdle = false;
};

struct Reading
{
    double percent = 0;
    double server = 0;                      // the sound server's percent in the same window
    std::map<std::string, double> threads;  // percent by thread name
};

pid_t Spawn(const std::vector<std::string>& argv)
{
    std::fflush(stdout);  // or the child would write what is buffered once more
    const pid_t child = fork();
    if (child == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return child;
}

void End(pid_t child)
{
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
}

Reading Measure(pid_t pid, int window, pid_t server)
{
    const auto before = ProcessCpu::ByThread(pid);
    const double cpuBefore = ProcessCpu::Process(pid);
    const double serverBefore = ProcessCpu::Process(server);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(window));
    const auto after = ProcessCpu::ByThread(pid);
    const double cpu = ProcessCpu::Process(pid) - cpuBefore;
    const double serverCpu = ProcessCpu::Process(server) - serverBefore;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    Reading reading;
    reading.percent = 100.0 * cpu / elapsed;
    reading.server = 100.0 * serverCpu / elapsed;
    for (const auto& [name, seconds] : after)
    {
        auto found = before.find(name);
        reading.threads[name] = 100.0 * (seconds - (found == before.end() ? 0.0 : found->second)) / elapsed;
    }
    return reading;
}

// The plugin in the host, logged in to the network and the voice server by a user interface.
class VoiceHost
{
public:
    VoiceHost(const Options& options, const std::string& plugin, TestNetworkServer& network, VoiceTestServer& voice,
              int run, int runTime)
    {
        char pattern[] = "/tmp/tarvelin-voice-idle-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        m_dir = pattern;
        // The plugin trusts the test voice server and speaks through the sound server's null devices.
        std::ofstream(m_dir + "/ZARN_Pilot_Client.conf") << "[AUDIO]\nVOICESERVERKEY=" << voice.signaturePublicKeyHex()
                                                         << "\nINPUT=" << options.input << "\nOUTPUT=vsink\n";
        // COM1 on 122.800, where the own protocol carries the pilot's voice.
        std::ofstream(m_dir + "/scenario.txt")
            << "t=0 set sim/cockpit2/radios/actuators/com1_frequency_hz_833 122800\n";
        const uint16_t uiPort = static_cast<uint16_t>(4900 + run % 1000);
        setenv("TARVELIN_XPL_SETTINGS_DIR", m_dir.c_str(), 1);
        setenv("TARVELIN_XPL_UILINK_ADDRESS", kUiAddress, 1);
        setenv("TARVELIN_XPL_UILINK_PORT", std::to_string(uiPort).c_str(), 1);
        unsetenv("TARVELIN_XPL_VOICE");
        pid =
            Spawn({options.host, "--plugin", plugin, "--sim-dir", m_dir + "/sim", "--scenario", m_dir + "/scenario.txt",
                   "--run-time", std::to_string(runTime), "--snapshot-every", "0", "--output", m_dir + "/out.jsonl"});

        const auto deadline = Clock::now() + 30s;
        while (Clock::now() < deadline && !m_ui)
        {
            auto ui = TestUiClient::Connect(kUiAddress, uiPort);
            if (ui->WaitFor([](const auto& r) { return r.kind == "auth"; }, 1s))
                m_ui = ui;
            else
                std::this_thread::sleep_for(200ms);
        }
        if (!m_ui)
            return;
        const size_t logins = voice.count(kLogin);
        const int accepted = network.AcceptedCount();
        m_ui->Send_DATUM_ZARN_CREDENTIALS("DLH123", "1234567", "s3cret-pw", "Test Pilot", "B738", false, false, false,
                                          "127.0.0.1", network.Port());
        m_ui->Send_DATUM_ZARN_USE_VOICE(1);
        m_ui->Send_CL_NETWORK_CONTROL(true);
        if (!HeadlessAudio::WaitFor([&] { return network.AcceptedCount() > accepted && network.Login().proofSent; },
                                    20s))
            return;
        m_ui->Send_CL_VOICE_SERVER("127.0.0.1:" + std::to_string(voice.port()));
        connected = HeadlessAudio::WaitFor([&] { return voice.count(kLogin) > logins && voice.sessionReady(); }, 30s);
    }
    ~VoiceHost()
    {
        m_ui.reset();
        if (pid > 0)
            End(pid);
        if (!m_dir.empty())
            HeadlessAudio::Run("rm -rf '" + m_dir + "'");
    }

    pid_t pid = -1;
    bool connected = false;

private:
    std::string m_dir;
    std::shared_ptr<TestUiClient> m_ui;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? NAN : v[v.size() / 2];
}

double Mean(const std::vector<double>& v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? NAN : sum / double(v.size());
}

std::string Range(const std::vector<double>& v)
{
    if (v.empty())
        return "-";
    char text[96];
    std::snprintf(text, sizeof text, "median %.2f (%.2f-%.2f)", Median(v), *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()));
    return text;
}

// 100 ms of a 500 Hz tone in five 20 ms frames.
std::vector<std::vector<int16_t>> Tone()
{
    std::vector<std::vector<int16_t>> frames(5, std::vector<int16_t>(160));
    for (size_t f = 0; f < frames.size(); ++f)
        for (size_t i = 0; i < 160; ++i)
            frames[f][i] = int16_t(8000 * std::sin(2 * M_PI * 500 * double(f * 160 + i) / 8000.0));
    return frames;
}

struct Latencies
{
    std::vector<double> ptt, end, rx;  // milliseconds
};

// A client voice datagram that ends its transmission.
bool EndsTransmission(const VoiceTestServer::Datagram& d)
{
    if (!d.wellFormed || d.type != kVoice || !d.opened)
        return false;
    MsgPackReader::Unpacked m;
    if (!m.Parse(d.plain.data(), d.plain.size()))
        return false;
    auto items = MsgPackReader::Array(m.Get());
    return items && items->size() >= 2 && MsgPackReader::Bool(*(*items)[1]).value_or(false);
}

// After a quiet stretch each time: the key pressed until the first voice datagram arrives, and a
// datagram sent until the tone sounds at the speaker (the recorder's own delay included, the same
// for every build).
Latencies MeasureLatencies(VoiceTestServer& voice, int trials)
{
    Latencies result;
    HeadlessAudio::KeyHolder keys;
    for (int i = 0; i < trials; ++i)
    {
        // A quiet stretch of 2.25 to 3.75 s: each press a quarter of 2 s later than the one before
        // in the pace of a source's blocks of 2 s.
        std::this_thread::sleep_for(2250ms + (i % 4) * 500ms);
        const size_t before = voice.datagrams().size();
        const auto start = Clock::now();
        keys.Press(kControlR);
        std::optional<Clock::time_point> first;
        voice.waitFor(
            [&](const auto& ds) {
                for (size_t k = before; k < ds.size(); ++k)
                    if (ds[k].wellFormed && ds[k].type == kVoice)
                    {
                        first = ds[k].at;
                        return true;
                    }
                return false;
            },
            3s);
        if (first)
            std::this_thread::sleep_for(500ms);  // talk on a little, so the release ends a transmission
        const size_t talked = voice.datagrams().size();
        const auto released = Clock::now();
        keys.Release(kControlR);
        if (first)
            result.ptt.push_back(std::chrono::duration<double, std::milli>(*first - start).count());
        std::optional<Clock::time_point> end;
        voice.waitFor(
            [&](const auto& ds) {
                for (size_t k = talked; k < ds.size(); ++k)
                    if (EndsTransmission(ds[k]))
                    {
                        end = ds[k].at;
                        return true;
                    }
                return false;
            },
            5s);
        if (end)
            result.end.push_back(std::chrono::duration<double, std::milli>(*end - released).count());
    }

    HeadlessAudio::Recorder recorder;
    if (!recorder.WaitRunning())
        return result;
    for (int i = 0; i < trials; ++i)
    {
        std::this_thread::sleep_for(3s);
        const size_t mark = recorder.size();
        int16_t quiet = 0;
        for (int16_t s : recorder.since(mark > 4000 ? mark - 4000 : 0))
            quiet = std::max<int16_t>(quiet, static_cast<int16_t>(std::abs(s)));
        const int threshold = std::max(1000, 3 * quiet);
        const auto start = Clock::now();
        voice.sendVoice(Tone(), true, {{0, -50.0, 0.0, 0.0}}, "LAT");
        const auto deadline = start + 2s;
        while (Clock::now() < deadline)
        {
            const auto now = Clock::now();
            const auto samples = recorder.since(mark);
            auto loud =
                std::find_if(samples.begin(), samples.end(), [&](int16_t s) { return std::abs(s) > threshold; });
            if (loud != samples.end())
            {
                // The sample was recorded as many sample periods before now as come after it.
                const double after = double(samples.end() - loud) / 8.0;
                result.rx.push_back(std::chrono::duration<double, std::milli>(now - start).count() - after);
                break;
            }
            std::this_thread::sleep_for(2ms);
        }
    }
    return result;
}
}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--plugin")
            options.plugin = value;
        else if (option == "--before")
        {
            const auto named = value.find('=');
            if (named == std::string::npos)
                options.before.emplace_back(options.before.empty() ? "before" : "before " + std::to_string(i), value);
            else
                options.before.emplace_back(value.substr(0, named), value.substr(named + 1));
        }
        else if (option == "--floor")
            options.floor = value;
        else if (option == "--host")
            options.host = value;
        else if (option == "--rounds")
            options.rounds = std::stoi(value);
        else if (option == "--settle")
            options.settle = std::stoi(value);
        else if (option == "--window")
            options.window = std::stoi(value);
        else if (option == "--trials")
            options.trials = std::stoi(value);
        else if (option == "--microphone")
            options.input = value == "block" ? "blockmic" : "vmic.monitor";
        else if (option == "--suspend-on-idle")
            options.suspendOnIdle = value == "1";
    }

    HeadlessAudio::PulseAudio pulse;
    if (options.input == "blockmic")
        HeadlessAudio::Run("pactl load-module module-sine-source source_name=blockmic frequency=600");
    if (options.suspendOnIdle)
        HeadlessAudio::Run("pactl load-module module-suspend-on-idle timeout=1");
    HeadlessAudio::Xvfb xvfb;
    gst_init(nullptr, nullptr);
    ASIOCore_Initialize();
    TestNetworkServer network;
    network.Start();
    VoiceTestServer voice;
    int run = 0;

    std::vector<std::pair<std::string, std::string>> plugins = options.before;
    plugins.emplace_back("this build", options.plugin);
    std::map<std::string, std::vector<Reading>> readings;
    const int runTime = options.settle + options.window + 60;
    for (int round = 0; round < options.rounds; ++round)
    {
        {
            const pid_t floor = Spawn({options.floor, options.input, "vsink"});
            std::this_thread::sleep_for(std::chrono::seconds(options.settle));
            readings["floor"].push_back(Measure(floor, options.window, pulse.pid()));
            End(floor);
        }
        for (const auto& [name, path] : plugins)
        {
            VoiceHost host(options, path, network, voice, run++, runTime);
            if (!host.connected)
            {
                std::fprintf(stderr, "%s: the plugin did not join the voice server\n", name.c_str());
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::seconds(options.settle));
            readings[name].push_back(Measure(host.pid, options.window, pulse.pid()));
        }
    }

    std::printf("microphone %s%s\n", options.input.c_str(), options.suspendOnIdle ? ", idle sources suspended" : "");
    std::printf("voice connected, nobody talking: %% of a core over %d s windows, %d rounds\n", options.window,
                options.rounds);
    std::vector<double> floorPercents;
    for (const auto& r : readings["floor"])
        floorPercents.push_back(r.percent);
    std::vector<std::string> order{"floor"};
    for (const auto& p : plugins)
        order.push_back(p.first);
    for (const auto& name : order)
    {
        std::vector<double> percents, server;
        std::map<std::string, std::vector<double>> threads;
        for (const auto& r : readings[name])
        {
            percents.push_back(r.percent);
            server.push_back(r.server);
            for (const auto& [thread, percent] : r.threads)
                threads[thread].push_back(percent);
        }
        std::printf("%-11s %s %%", name.c_str(), Range(percents).c_str());
        if (name != "floor")
            std::printf("  = %.1fx the floor", Median(percents) / Median(floorPercents));
        std::printf("\n    sound server %s %%\n", Range(server).c_str());
        std::vector<std::pair<double, std::string>> busiest;
        for (const auto& [thread, values] : threads)
            busiest.emplace_back(Median(values), thread);
        std::sort(busiest.rbegin(), busiest.rend());
        for (size_t i = 0; i < busiest.size() && i < 8 && busiest[i].first >= 0.05; ++i)
            std::printf("    %-16s %6.2f %%\n", busiest[i].second.c_str(), busiest[i].first);
    }

    if (options.trials > 0)
    {
        std::printf("latency after a quiet stretch, ms (%d trials each)\n", options.trials);
        for (const auto& [name, path] : plugins)
        {
            VoiceHost host(options, path, network, voice, run++, 3 * options.trials * 6 + 60);
            if (!host.connected)
                continue;
            std::this_thread::sleep_for(std::chrono::seconds(options.settle));
            const Latencies latencies = MeasureLatencies(voice, options.trials);
            std::printf("%-11s push-to-talk -> first voice datagram %s, mean %.0f; release -> end datagram %s; "
                        "datagram -> sound at the speaker %s\n",
                        name.c_str(), Range(latencies.ptt).c_str(), Mean(latencies.ptt), Range(latencies.end).c_str(),
                        Range(latencies.rx).c_str());
        }
    }
    ASIOCore_Shutdown();
    return 0;
}
