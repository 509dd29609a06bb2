// What a pilot hears of his own push-to-talk: the plugin (SDK 4 build) in the headless host program,
// the test voice server (122.800, echoes a transmission as ECHO once it ended) and the TeamSpeak 2
// test server (118.700, the tower's channel EDDM_TWR, echoes once no voice came for 0.3 s, 2.5 s after
// voice that came in blocks), the demo
// network world, a private PulseAudio and Xvfb. A marker goes into a null sink whose monitor is the
// microphone (HeardMarker.h: 4 s "before", six 0.5 s steps, 4 s "after"), Right Ctrl is held 3.03 s
// through XTEST from 0.06 s into the steps, and the output sink is recorded. Two plugin sessions:
// one with its capture made on the monitor, held after a rest, right after a frequency change
// (122.800 -> 118.700 -> 122.800, the key 1.2 s after), after the default source moved (a remap of
// the monitor, the block source, back to the monitor) and late in the session; one started while the
// block source (module-sine-source, 2 s blocks) was the default, the microphone then moved to the
// monitor, then rounds of the paths between the two (the default moved each way; each chosen over
// the UI link, the block source a second before the key, the monitor four seconds before).
//
// Judged by the tones alone, as the voice server received them (decoded: opus, speex) and as they
// came back: a hold passes when at least 2.85 s of it is sent and heard back and nothing of the
// "before" tone (nor of the block source's); a hold on the block source when 1 to 3.1 s of its tone
// is sent and comes back (right after it was chosen, 0.5 to 3.1 s). Each hold's line gives, heard back and as received: the seconds of the hold, of the
// "before" tone and of the block source's, the seconds of each step (which part is missing: start,
// middle, end), and the audio received; the verdict tells a transmit loss from a playback loss.
// A table by path ends the run.
//
// Usage: audio_what_a_pilot_hears [--late-after SECONDS] [--late-holds N] [--rounds N] [--session monitor|block]
//                                 [--suspend-on-idle] [--ts2-address 127.x.y.z] [--plugin PATH] [--host PATH]
//   --late-after S    the late holds end once the first session is S seconds old (default: at once)
//   --late-holds N    pairs of late holds (122.800, 118.700), spread over that time (default 1)
//   --rounds N        rounds of the paths between the block source and the monitor (default 4)
//   --session S       only the plugin session started on the monitor or only the one started on the
//                     block source with its rounds (default: both, one after the other)
//   --suspend-on-idle load module-suspend-on-idle, as desktops do
//   --ts2-address     the TeamSpeak 2 server's loopback address (port 8767; default: one of this process's)
//   --plugin, --host  another tree's SDK 4 plugin and headless host (default: this tree's)
// Exit status 0: every hold passed; 1: a hold failed; 2: the session could not be set up or went wrong.
// The check of the test command runs the two sessions side by side, each with its own sound server
// and display: build/release/tests/audio/audio_what_a_pilot_hears --session monitor (and block)
// As a drill (about 15 minutes), also beside a parallel build:
//   build/release/tests/audio/audio_what_a_pilot_hears --late-after 600 --late-holds 8

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <opus/opus.h>

#include "DemoWorld.h"
#include "DemoWorldPlayer.h"
#include "HeardMarker.h"
#include "RecordingPlayer.h"
#include "TS2TestServer.h"
#include "TeamSpeakReceived.h"
#include "TestLoopback.h"
#include "TestNetworkServer.h"
#include "TestUiClient.h"
#include "VoiceTestServer.h"
#include "common/ASIOCore.h"

// Last: Xlib's macros clash with the headers above.
#include "HeadlessAudio.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace
{
constexpr int kControlR = 105;      // Right Ctrl on Xvfb
constexpr auto kHold = 3030ms;      // as long as the pilot held the key
constexpr double kKeyAfter = 0.06;  // into the marker's steps: nothing of "before" belongs to the hold
constexpr double kBlockHz = 800;    // the block source's own tone
constexpr double kHeardAtLeast = 2.85;
constexpr double kBeforeAtMost = 0.03;  // window noise; a leak is a tenth of a second and more
constexpr double kBlockAtMost = 3.1;    // the hold and a window
constexpr double kFreshBlockAtLeast = 0.5;
constexpr uint32_t kUnicom = 122800, kTower = 118700;
const std::string kTowerChannel = "EDDM_TWR";

struct Settings
{
    std::string plugin = VEMBREL_XPL_400_PATH;
    std::string host = STANDIN_HOST_PATH;
    double lateAfter = 0;
    int lateHolds = 1;
    int rounds = 4;
    bool monitorSession = true;
    bool blockSession = true;
    bool suspendOnIdle = false;
    std::string ts2Address;
};

void Say(const char* format, auto... args)
{
    std::printf(format, args...);
    std::printf("\n");
    std::fflush(stdout);
}

// A program of the session, a child that ends with this one.
class Child
{
public:
    Child(const std::vector<std::string>& argv, const fs::path& log)
    {
        m_pid = fork();
        if (m_pid == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            std::vector<char*> args;
            for (const auto& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~Child() { Stop(); }
    bool Alive() { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }
    // Asks it to end (the host disables the plugin); killed after 20 s.
    void Stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        for (auto deadline = Clock::now() + 20s; Clock::now() < deadline;)
        {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

// The marker played into the microphone's sink; its position is what the sink plays now.
class MarkerPlayer
{
public:
    explicit MarkerPlayer(const fs::path& wav)
    {
        const std::string launch =
            "filesrc location=" + wav.string() + " ! wavparse ! audioconvert ! audioresample ! pulsesink device=vmic";
        m_pipeline = gst_parse_launch(launch.c_str(), nullptr);
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    }
    ~MarkerPlayer()
    {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }
    // Waits until the marker has played `seconds`; false after a deadline.
    bool WaitUntil(double seconds)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(long((seconds + 10) * 1000));
        while (Clock::now() < deadline)
        {
            gint64 position = 0;
            if (gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &position) &&
                double(position) / GST_SECOND >= seconds)
                return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

private:
    GstElement* m_pipeline;
};

bool IsVoice(const VoiceTestServer::Datagram& d) { return d.wellFormed && d.type == 4 && d.opened; }

size_t OwnVoiceCount(const VoiceTestServer& server)
{
    size_t n = 0;
    for (const auto& d : server.datagrams())
        n += IsVoice(d);
    return n;
}

// What the own voice server received after the first `skip` voice datagrams, through one decoder.
std::vector<int16_t> OwnReceived(const VoiceTestServer& server, size_t skip)
{
    std::vector<int16_t> pcm;
    int error = 0;
    OpusDecoder* decoder = opus_decoder_create(HeardMarker::kRate, 1, &error);
    size_t seen = 0;
    for (const auto& d : server.datagrams())
    {
        if (!IsVoice(d) || seen++ < skip)
            continue;
        for (const auto& packet : VoiceTestServer::VoicePackets(d.plain))
        {
            std::vector<int16_t> frame(160, 0);
            if (!packet.empty() && decoder &&
                opus_decode(decoder, packet.data(), opus_int32(packet.size()), frame.data(), 160, 0) < 0)
                std::fill(frame.begin(), frame.end(), 0);
            pcm.insert(pcm.end(), frame.begin(), frame.end());
        }
    }
    if (decoder)
        opus_decoder_destroy(decoder);
    return pcm;
}

size_t Ts2VoiceCount(const TS2TestServer& server) { return server.count(TS2TestServer::VOICE); }

// What the TeamSpeak 2 server received after the first `skip` voice datagrams, through one decoder.
std::vector<int16_t> Ts2Received(const TS2TestServer& server, size_t skip)
{
    std::vector<int16_t> pcm;
    for (const auto& frame : TeamSpeakFrames(server, skip))
        pcm.insert(pcm.end(), frame.begin(), frame.end());
    return pcm;
}

std::string MicKind(const std::string& source)
{
    return source == "blockmic" ? "block" : source == "remapped" ? "remap" : "monitor";
}

// One hold's outcome.
struct Outcome
{
    std::string mic, radio, condition;
    HeardMarker::Found heard, sent;
    double sentSeconds = 0;  // of audio received by the server
    bool block = false;
    bool fresh = false;  // the microphone chosen just before the key: its stream had just started
    bool passed = false;
    std::string verdict;
};

double HoldSeconds(const HeardMarker::Found& f, bool block) { return block ? f.other : f.during() + f.after; }

// Which part of the steps is missing: a step short of most of its half second at the start, at
// the end or between heard ones. The hold starts kKeyAfter into the first step and takes the key's
// short silent window, so the first step holds 0.4 s at most.
std::string Missing(const HeardMarker::Found& f)
{
    constexpr int n = HeardMarker::kSteps;
    bool shortStep[n];
    for (int s = 0; s < n; ++s)
        shortStep[s] = f.steps[s] < (s == 0 ? 0.30 : 0.35);
    int first = 0, last = n - 1;
    while (first < n && shortStep[first])
        ++first;
    while (last >= first && shortStep[last])
        --last;
    std::string parts;
    if (first > 0)
        parts += " start";
    for (int s = first; s <= last; ++s)
        if (shortStep[s])
        {
            parts += " middle";
            break;
        }
    if (last < n - 1 && first < n)
        parts += " end";
    return parts.empty() ? "" : "missing" + parts;
}

// Judged by the tones alone. A block source's own tone says nothing of when it was taken: no more
// of it than the hold may go out (whatever its blocks did), and at least a second, but from a stream
// that had just started (`fresh`) half a second: a generator's first block may be silence, and its
// next comes as the key falls in its blocks.
bool Passes(const HeardMarker::Found& f, bool block, bool fresh = false)
{
    const double held = HoldSeconds(f, block);
    if (block)
        return held >= (fresh ? kFreshBlockAtLeast : 1.0) && held <= kBlockAtMost;
    // The block source's tone in a hold on another microphone is audio from before the key too.
    return held >= kHeardAtLeast && f.before < kBeforeAtMost && f.other < kBeforeAtMost;
}

// The seconds of each step, then of the "after" tone (a hold that came late to the plugin as a
// whole has less of the first step and more of "after", and nothing missing).
std::string Steps(const HeardMarker::Found& f)
{
    std::string s;
    char b[16];
    for (double v : f.steps)
    {
        std::snprintf(b, sizeof b, "%.2f ", v);
        s += b;
    }
    std::snprintf(b, sizeof b, "+%.2f", f.after);
    return s + b;
}

class Session
{
public:
    explicit Session(const Settings& settings) : m_settings(settings) {}

    // The machine: sound server with the microphones, display, the recorder of the output.
    void SetUp()
    {
        char pattern[] = "/tmp/tarvelin-hears-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("no folder for the session");
        m_dir = pattern;
        m_pulse = std::make_unique<HeadlessAudio::PulseAudio>();
        m_xvfb = std::make_unique<HeadlessAudio::Xvfb>();
        gst_init(nullptr, nullptr);
        if (m_settings.suspendOnIdle)
            Load("module-suspend-on-idle");
        Load("module-sine-source source_name=blockmic frequency=" + std::to_string(int(kBlockHz)));
        Load("module-remap-source source_name=remapped master=vmic.monitor");
        HeadlessAudio::Run("pactl set-source-volume blockmic -12dB");
        HeadlessAudio::Run("pactl set-default-sink vsink");
        HeardMarker::WriteWav(m_dir / "marker.wav", HeardMarker::Samples());
        m_recorder = std::make_unique<HeadlessAudio::Recorder>("vsink.monitor");
        if (!m_recorder->WaitRunning(20s))
            throw std::runtime_error("the recorder of the output sink did not start");
        ASIOCore_Initialize();
    }

    // A plugin session of its own, with voice servers and a network of its own, its capture made
    // on this source.
    void StartPlugin(const std::string& source)
    {
        StopPlugin();
        SetSource(source);
        m_chosen.clear();
        const double echoLevel = RecordingPlayer::SpeechLevelOfWav(DEMO_TRANSMISSION_FILE);
        VoiceTestServer::Options voice;
        voice.echoVoice = true;
        voice.echoLevel = echoLevel;
        m_voice = std::make_unique<VoiceTestServer>(voice);
        TS2TestServer::Options ts2;
        ts2.address = m_settings.ts2Address;
        ts2.channels = {{1, "LOBBY"}, {5, kTowerChannel}};
        ts2.echoVoice = true;
        ts2.echoLevel = echoLevel;
        m_ts2 = std::make_unique<TS2TestServer>(ts2);
        m_network = std::make_unique<TestNetworkServer>();
        DemoWorldPlayer::Timings timings;
        timings.messageAfterSeconds = 1e6;  // the private message's sound stays out of the recording
        timings.ts2Server = m_settings.ts2Address;
        m_world = std::make_unique<DemoWorldPlayer>(*m_network, DemoWorld::Load(DEMO_WORLD_FILE), timings);
        m_network->Start();
        m_world->Start();
        m_radio = kUnicom;
        StartHost();
        Connect();
    }

    void StopPlugin()
    {
        m_ui.reset();
        m_host.reset();
        if (m_world)
            m_world->Stop();
        m_world.reset();
        if (m_network)
            m_network->Stop();
        m_network.reset();
        m_ts2.reset();
        m_voice.reset();
    }

    ~Session()
    {
        StopPlugin();
        if (m_recorder)
            ASIOCore_Shutdown();
        m_recorder.reset();
        m_xvfb.reset();
        m_pulse.reset();
        std::error_code ignored;
        if (!m_dir.empty())
            fs::remove_all(m_dir, ignored);
    }

    void SetSource(const std::string& name)
    {
        HeadlessAudio::Run("pactl set-default-source " + name);
        m_source = name;
    }

    // The microphone chosen over the UI link, as the settings popup's "Audio input" chooses it;
    // empty: the sound server's default again.
    void ChooseInput(const std::string& id)
    {
        m_ui->Send_DATUM_AUDIO_INPUT(id);
        m_chosen = id;
    }

    // Tunes COM1; waits until the radio's voice server has it (the tower's channel joined, or the
    // transceivers on 122.800 announced).
    void Tune(uint32_t kHz, bool wait = true)
    {
        m_ui->Send_CL_RADIO_TUNE_FREQ(1, kHz);
        m_radio = kHz;
        if (!wait)
            return;
        const bool ready = HeadlessAudio::WaitFor(
            [&] {
                return kHz == kTower ? m_ts2->clientChannel() == kTowerChannel : !m_voice->transceiversOn(kHz).empty();
            },
            30s);
        if (!ready)
            throw std::runtime_error("COM1 on " + std::to_string(kHz) + " did not reach its voice server within 30 s");
    }

    // A hold on the radio COM1 is on. `beforeKey` runs while the marker's "before" tone plays (it
    // is given the marker player, to wait for a point of it).
    Outcome Hold(const std::string& condition, const std::function<void(MarkerPlayer&)>& beforeKey = {},
                 bool fresh = false)
    {
        Outcome o;
        o.condition = condition;
        o.fresh = fresh;
        const size_t mark = m_recorder->size();
        const size_t ownBefore = OwnVoiceCount(*m_voice);
        const size_t ts2Before = Ts2VoiceCount(*m_ts2);
        Clock::time_point released;
        {
            MarkerPlayer marker(m_dir / "marker.wav");
            if (beforeKey)
                beforeKey(marker);
            const std::string& source = m_chosen.empty() ? m_source : m_chosen;
            o.mic = MicKind(source);
            o.block = source == "blockmic";
            if (!marker.WaitUntil(HeardMarker::kDuringStart + kKeyAfter))
                throw std::runtime_error("the marker did not play");
            o.radio = m_radio == kTower ? "118.700" : "122.800";
            {
                HeadlessAudio::KeyHolder key;
                key.Press(kControlR);
                std::this_thread::sleep_for(kHold);  // the pilot talks
                key.Release(kControlR);
                released = Clock::now();
            }
            // The echo: the server's own waits, then the whole transmission in real time.
            const bool own = m_radio != kTower;
            auto received = [&] { return own ? OwnReceived(*m_voice, ownBefore) : Ts2Received(*m_ts2, ts2Before); };
            std::this_thread::sleep_for(600ms);  // the end, and TeamSpeak 2's 0.3 s without voice
            const auto sent = received();
            o.sentSeconds = double(sent.size()) / HeardMarker::kRate;
            o.sent = HeardMarker::Find(sent, kBlockHz);
            // TeamSpeak 2's echo of blocks waits 2.5 s after the last of them, which may have come
            // just before the release.
            const auto echoWait = !own && o.block ? 2500ms : 0ms;
            const auto echoed =
                released + 600ms + echoWait + std::chrono::milliseconds(long(o.sentSeconds * 1000)) + 300ms;
            std::this_thread::sleep_until(echoed);
            // Until the recording's last half second is quiet (the echo played out), 10 s at most.
            HeadlessAudio::WaitFor(
                [&] {
                    const size_t size = m_recorder->size();
                    const auto tail = m_recorder->since(std::max(mark, size - std::min<size_t>(size, 4000)));
                    return HeadlessAudio::Rms(tail) < 100;
                },
                10s);
        }
        const auto heard = m_recorder->since(mark);
        o.heard = HeardMarker::Find(heard, kBlockHz);
        const bool sentWell = Passes(o.sent, o.block, o.fresh);
        o.passed = Passes(o.heard, o.block, o.fresh) && sentWell;
        // Heard back short of what the server received: lost in the playback (too).
        const bool playbackLoss = HoldSeconds(o.heard, o.block) < HoldSeconds(o.sent, o.block) - 0.15;
        if (o.passed)
            o.verdict = "ok";
        else if (o.block && std::max(HoldSeconds(o.sent, true), HoldSeconds(o.heard, true)) > kBlockAtMost)
            o.verdict = "FAIL: more sent than the hold (audio from before the key)";
        else if (sentWell)
            o.verdict = "FAIL: playback loss";
        else
            o.verdict = playbackLoss ? "FAIL: transmit and playback loss" : "FAIL: transmit loss";
        if (!o.block && !o.passed)
        {
            if (o.sent.before >= kBeforeAtMost || o.sent.other >= kBeforeAtMost)
                o.verdict += "; audio from before the key sent";
            else if (o.heard.before >= kBeforeAtMost || o.heard.other >= kBeforeAtMost)
                o.verdict += "; audio from before the key heard";
            if (const auto missing = Missing(o.heard); !missing.empty())
                o.verdict += "; heard: " + missing;
            if (const auto missing = Missing(o.sent); !missing.empty())
                o.verdict += "; sent: " + missing;
        }
        return o;
    }

    double Age() const { return std::chrono::duration<double>(Clock::now() - m_started).count(); }

private:
    static void Load(const std::string& module)
    {
        if (HeadlessAudio::Run("pactl load-module " + module).empty())
            throw std::runtime_error("PulseAudio did not load " + module);
    }

    void StartHost()
    {
        {
            std::ofstream scenario(m_dir / "parked.txt");
            scenario << "t=0 terrain 448\n"
                        "t=0 position 48.3538 11.7861 1487 260\n"
                        "t=0 ground on\n"
                        "t=0 com1 122.800\n"
                        "t=0 com1_standby 118.700\n";
            std::ofstream settings(m_dir / "ZARN_Pilot_Client.conf");
            settings << "[AUDIO]\nVOICESERVERKEY=" << m_voice->signaturePublicKeyHex() << "\n";
        }
        m_uiPort = FreeLoopbackPort();
        setenv("TARVELIN_XPL_UILINK_PORT", std::to_string(m_uiPort).c_str(), 1);
        setenv("TARVELIN_XPL_UILINK_ADDRESS", "127.0.0.1", 1);
        m_host = std::make_unique<Child>(
            std::vector<std::string>{
                m_settings.host, "--plugin", m_settings.plugin, "--sim-dir", (m_dir / "sim").string(), "--scenario",
                (m_dir / "parked.txt").string(), "--install",
                (m_dir / "ZARN_Pilot_Client.conf").string() + "=ZARN_Pilot_Client.conf", "--run-time", "36000",
                "--snapshot-every", "0", "--output", (m_dir / "observations.jsonl").string()},
            m_dir / "host.log");
        m_started = Clock::now();
    }

    // The user interface's part: the link, the login with voice, the voice server.
    void Connect()
    {
        for (auto deadline = Clock::now() + 60s;;)
        {
            if (!m_host->Alive())
                throw std::runtime_error("the host ended before the plugin listened");
            m_ui = TestUiClient::Connect("127.0.0.1", m_uiPort);
            if (m_ui->WaitFor([](const auto& r) { return r.kind == "auth"; }, 2s))
                break;
            m_ui.reset();
            if (Clock::now() > deadline)
                throw std::runtime_error("the plugin did not answer on its UI link within 60 s");
        }
        m_ui->Send_DATUM_ZARN_CREDENTIALS("TVL101", "1000042", "demo-pilot", "Demo Pilot", "A320", false, false, false,
                                          "127.0.0.1", m_network->Port());
        m_ui->Send_DATUM_ZARN_USE_VOICE(1);
        m_ui->Send_CL_NETWORK_CONTROL(true);
        if (!HeadlessAudio::WaitFor([&] { return m_network->Login().proofSent; }, 30s))
            throw std::runtime_error("the plugin did not log in to the network within 30 s");
        m_ui->Send_CL_VOICE_SERVER("127.0.0.1:" + std::to_string(m_voice->port()));
        if (!HeadlessAudio::WaitFor([&] { return m_voice->sessionReady(); }, 30s))
            throw std::runtime_error("voice did not connect within 30 s");
    }

    Settings m_settings;
    fs::path m_dir;
    std::unique_ptr<HeadlessAudio::PulseAudio> m_pulse;
    std::unique_ptr<HeadlessAudio::Xvfb> m_xvfb;
    std::unique_ptr<HeadlessAudio::Recorder> m_recorder;
    std::unique_ptr<VoiceTestServer> m_voice;
    std::unique_ptr<TS2TestServer> m_ts2;
    std::unique_ptr<TestNetworkServer> m_network;
    std::unique_ptr<DemoWorldPlayer> m_world;
    std::unique_ptr<Child> m_host;
    std::shared_ptr<TestUiClient> m_ui;
    uint16_t m_uiPort = 0;
    std::string m_source;  // the sound server's default
    std::string m_chosen;  // over the UI link
    uint32_t m_radio = kUnicom;
    Clock::time_point m_started;
};

void PrintHeader()
{
    Say("%-4s %-7s %-7s %-28s %6s %6s %6s  %-35s | %6s %6s %6s %6s  %s", "hold", "mic", "radio", "condition", "heard",
        "before", "block", "heard steps 400..700 Hz +after (s)", "sent", "before", "block", "audio", "verdict");
}

void Print(int number, const Outcome& o)
{
    const bool b = o.block;
    auto seconds = [&](double v) { return b ? std::string("-") : std::to_string(v).substr(0, 4); };
    Say("%-4d %-7s %-7s %-28s %6.2f %6s %6s  %-35s | %6.2f %6s %6s %6.2f  %s", number, o.mic.c_str(), o.radio.c_str(),
        o.condition.c_str(), HoldSeconds(o.heard, b), seconds(o.heard.before).c_str(), seconds(o.heard.other).c_str(),
        b ? "-" : Steps(o.heard).c_str(), HoldSeconds(o.sent, b), seconds(o.sent.before).c_str(),
        seconds(o.sent.other).c_str(), o.sentSeconds, o.verdict.c_str());
}

// The holds of each path (microphone, radio, condition): how many passed, and the least and most
// seconds of the hold and of the "before" tone heard and sent.
void PrintByPath(const std::vector<Outcome>& outcomes)
{
    struct Path
    {
        std::string mic, radio, condition;
        int holds = 0, passed = 0;
        double heard[2] = {1e9, 0}, sent[2] = {1e9, 0}, heardBefore = 0, sentBefore = 0;
    };
    std::vector<Path> paths;
    for (const auto& o : outcomes)
    {
        auto p = std::find_if(paths.begin(), paths.end(), [&](const Path& q) {
            return q.mic == o.mic && q.radio == o.radio && q.condition == o.condition;
        });
        if (p == paths.end())
            p = paths.insert(paths.end(), Path{o.mic, o.radio, o.condition});
        ++p->holds;
        p->passed += o.passed;
        const double heard = HoldSeconds(o.heard, o.block), sent = HoldSeconds(o.sent, o.block);
        p->heard[0] = std::min(p->heard[0], heard);
        p->heard[1] = std::max(p->heard[1], heard);
        p->sent[0] = std::min(p->sent[0], sent);
        p->sent[1] = std::max(p->sent[1], sent);
        p->heardBefore = std::max(p->heardBefore, o.heard.before + (o.block ? 0 : o.heard.other));
        p->sentBefore = std::max(p->sentBefore, o.sent.before + (o.block ? 0 : o.sent.other));
    }
    Say("\nby path: holds passed, seconds of the hold heard and sent (least-most), most seconds of "
        "\"before\" heard and sent");
    for (const auto& p : paths)
        Say("%-7s %-7s %-28s %d/%d  heard %.2f-%.2f  sent %.2f-%.2f  before %.2f %.2f", p.mic.c_str(), p.radio.c_str(),
            p.condition.c_str(), p.passed, p.holds, p.heard[0], p.heard[1], p.sent[0], p.sent[1], p.heardBefore,
            p.sentBefore);
}

Settings ParseArguments(int argc, char** argv)
{
    Settings s;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument(a + " needs a value");
            return argv[++i];
        };
        if (a == "--late-after")
            s.lateAfter = std::stod(value());
        else if (a == "--late-holds")
            s.lateHolds = std::stoi(value());
        else if (a == "--rounds")
            s.rounds = std::stoi(value());
        else if (a == "--session")
        {
            const std::string session = value();
            if (session != "monitor" && session != "block")
                throw std::invalid_argument("--session is monitor or block");
            s.monitorSession = session == "monitor";
            s.blockSession = session == "block";
        }
        else if (a == "--suspend-on-idle")
            s.suspendOnIdle = true;
        else if (a == "--ts2-address")
            s.ts2Address = value();
        else if (a == "--plugin")
            s.plugin = value();
        else if (a == "--host")
            s.host = value();
        else
            throw std::invalid_argument("unknown option " + a);
    }
    if (s.ts2Address.empty())
        s.ts2Address = ProcessLoopbackAddress(87);
    return s;
}
}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    try
    {
        settings = ParseArguments(argc, argv);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr,
                     "%s\nusage: %s [--late-after SECONDS] [--late-holds N] [--rounds N] [--session monitor|block]"
                     " [--suspend-on-idle]"
                     " [--ts2-address 127.x.y.z] [--plugin PATH] [--host PATH]\n",
                     e.what(), argv[0]);
        return 2;
    }
    std::vector<Outcome> outcomes;
    try
    {
        Session s(settings);
        for (const auto& file : {settings.plugin, settings.host})
            if (!fs::is_regular_file(file))
                throw std::runtime_error(file + " is missing");
        Say("plugin %s in %s", settings.plugin.c_str(), settings.host.c_str());
        s.SetUp();
        auto hold = [&](const std::string& condition, const std::function<void(MarkerPlayer&)>& beforeKey = {},
                        bool fresh = false) {
            outcomes.push_back(s.Hold(condition, beforeKey, fresh));
            Print(int(outcomes.size()), outcomes.back());
        };
        auto start = [&](const std::string& source) {
            s.StartPlugin(source);
            Say("\nplugin session with its capture made on %s: connected %.1f s after the start (TeamSpeak 2 on %s)",
                source.c_str(), s.Age(), settings.ts2Address.c_str());
            PrintHeader();
        };

        if (settings.monitorSession)
        {
            start("vmic.monitor");
            hold("after a rest");
            s.Tune(kTower);
            hold("after a rest");
            s.Tune(kUnicom);
            // 122.800 -> 118.700 -> 122.800 while the "before" tone plays, the key 1.2 s after.
            hold("1.2 s after 118.7 and back", [&](MarkerPlayer& marker) {
                marker.WaitUntil(0.5);
                s.Tune(kTower, false);
                marker.WaitUntil(HeardMarker::kDuringStart + kKeyAfter - 1.2);
                s.Tune(kUnicom, false);
            });
            // The microphone moves as a headset plugged in moves it: monitor -> remap -> block -> monitor.
            s.SetSource("remapped");
            hold("moved to it");
            s.SetSource("blockmic");
            hold("moved to it");
            s.SetSource("vmic.monitor");
            hold("moved back (remap, block)");
            s.Tune(kTower);
            hold("moved back (remap, block)");
            for (int late = 0; late < settings.lateHolds; ++late)
            {
                while (s.Age() < settings.lateAfter * (late + 1) / settings.lateHolds)
                    std::this_thread::sleep_for(500ms);  // the session's quiet time
                char when[64];
                std::snprintf(when, sizeof when, "late (%.0f s in)", s.Age());
                s.Tune(kUnicom);
                hold(when);
                s.Tune(kTower);
                hold(when);
            }
        }

        if (settings.blockSession)
        {
            // The plugin started while the block source was the default, the microphone then moved to
            // the monitor: its capture has handed over blocks for a while (a hold's time) before it moves.
            start("blockmic");
            hold("after a rest");
            s.SetSource("vmic.monitor");
            hold("moved from the block source");
            s.Tune(kTower);
            hold("moved from the block source");

            // The paths between the block source and the monitor where a hold sent audio from before
            // the key in some runs only, each round on one radio, the rounds alternating: the default
            // source moved from the block source to the monitor (a hold on each), then each chosen over
            // the UI link, the block source a second before the key, the monitor four seconds before.
            for (int round = 0; round < settings.rounds; ++round)
            {
                s.Tune(round % 2 == 0 ? kUnicom : kTower);
                s.SetSource("blockmic");
                hold("moved to it");
                s.SetSource("vmic.monitor");
                hold("moved from the block source");
                hold(
                    "chosen 1 s before the key",
                    [&](MarkerPlayer& marker) {
                        marker.WaitUntil(HeardMarker::kDuringStart + kKeyAfter - 1.0);
                        s.ChooseInput("blockmic");
                    },
                    true);
                hold("chosen 4 s before the key", [&](MarkerPlayer&) { s.ChooseInput("vmic.monitor"); });
                s.ChooseInput("");
            }
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "the session could not go on: %s\n", e.what());
        return 2;
    }
    PrintByPath(outcomes);
    int failed = 0;
    for (const auto& o : outcomes)
        failed += !o.passed;
    Say("%d of %zu holds passed (at least %.2f s of each 3.03 s hold sent and heard and no \"before\" tone; the "
        "block source: 1 to %.1f s, %.1f s when chosen just before the key)",
        int(outcomes.size()) - failed, outcomes.size(), kHeardAtLeast, kBlockAtMost, kFreshBlockAtLeast);
    return failed ? 1 : 0;
}
