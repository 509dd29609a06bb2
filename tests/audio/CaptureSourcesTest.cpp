// Push-to-talk with the kinds of microphone a pilot can have under PulseAudio, each after voice
// has rested connected: a hardware-like source that hands over its audio in blocks of seconds
// (module-sine-source), the monitor of a sink, and a source remapped from it, side by side (one
// key transmits on all of them at once), with and without the idle suspension desktops load.
// What is sent is what the microphone hears from the key down to the key up: whole, at its level,
// nothing said before the key, and the end promptly after the key's release.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include <opus/opus.h>

#include "HeadlessAudio.h"
#include "VoiceTestServer.h"
#include "vembrel/audio/Audio.h"
#include "vembrel/audio/MsgPackReader.h"
#include "vembrel/audio/RadioStack.h"
#include "vembrel/audio/VoiceManager.h"

using namespace std::chrono_literals;
using namespace HeadlessAudio;
using Clock = std::chrono::steady_clock;

namespace
{
constexpr int kControlR = 105;     // Control_R on Xvfb
constexpr double kBlockHz = 600;   // the hardware-like source's own tone
constexpr double kBeforeHz = 440;  // said into the monitored sink before the key
constexpr double kWithHz = 1000;   // said into it with the key
// Every microphone's tone comes in at an eighth of full scale (4096) with the key; the capture doubles it.
constexpr double kSentLevel = 8192;

VoiceSettings FastSettings(const std::string& key)
{
    VoiceSettings s;
    s.serverSignatureKey = key;
    s.protocolTickEvery = 5;
    s.connectTimeout = 3s;
    return s;
}

// One voice datagram as sent: its opus packets, and whether it ends the transmission.
struct Sent
{
    Clock::time_point at;
    std::vector<std::vector<uint8_t>> packets;
    bool end = false;
};

// The frames of a whole transmission through one decoder, as a listener hears them (a decoder
// of its own per datagram would start each one from nothing and distort the level).
std::vector<std::vector<int16_t>> Decode(const std::vector<Sent>& sent)
{
    std::vector<std::vector<int16_t>> frames;
    int error = 0;
    OpusDecoder* decoder = opus_decoder_create(8000, 1, &error);
    for (const auto& s : sent)
        for (const auto& packet : s.packets)
        {
            std::vector<int16_t> pcm(160, 0);
            if (!packet.empty() && decoder &&
                opus_decode(decoder, packet.data(), static_cast<opus_int32>(packet.size()), pcm.data(), 160, 0) < 0)
                std::fill(pcm.begin(), pcm.end(), 0);
            frames.push_back(std::move(pcm));
        }
    if (decoder)
        opus_decoder_destroy(decoder);
    return frames;
}

std::vector<Sent> VoiceSent(const VoiceTestServer& server)
{
    std::vector<Sent> out;
    for (const auto& d : server.datagrams())
    {
        if (!d.wellFormed || d.type != 4 || !d.opened)
            continue;
        Sent s{d.at, VoiceTestServer::VoicePackets(d.plain), false};
        MsgPackReader::Unpacked m;
        if (m.Parse(d.plain.data(), d.plain.size()))
            if (auto items = MsgPackReader::Array(m.Get()); items && items->size() >= 2)
                s.end = MsgPackReader::Bool(*(*items)[1]).value_or(false);
        out.push_back(std::move(s));
    }
    return out;
}

// A microphone, its voice and the voice server that counts what it sends.
struct Pilot
{
    Pilot(std::string device, double hz) : input(std::move(device)), toneHz(hz)
    {
        voice = std::make_unique<VoiceManager>(FastSettings(server.signaturePublicKeyHex()));
        voice->initialize(input, "vsink", "", false, 100, 100);
        voice->setFrequency(0, 122800);
        voice->setTXRadio(0);
        voice->setCredentials("1234567", "pw", "DLH123");
        voice->connect("127.0.0.1:" + std::to_string(server.port()));
    }
    ~Pilot() { voice->shutdown(); }

    // Connected, with capture resting after its first buffer (paused, or closed for a block source).
    bool resting()
    {
        RadioStack& stack = voice->audio().radioStack();
        GstState current = GST_STATE_VOID_PENDING;
        gst_element_get_state(stack.pipelineTx(), &current, nullptr, 0);
        const bool still = current == GST_STATE_PAUSED || current == GST_STATE_READY;
        return voice->audio().isConnectedZARN() && stack.running() && still && !stack.captureOpen();
    }
    bool ended() const
    {
        const auto sent = VoiceSent(server);
        return !sent.empty() && sent.back().end;
    }

    std::string input;
    double toneHz;
    VoiceTestServer server;
    std::unique_ptr<VoiceManager> voice;
};

// One display for the process: push-to-talk keeps its display connection for good.
class DisplayEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { m_xvfb = std::make_unique<Xvfb>(); }
    void TearDown() override { m_xvfb.reset(); }

private:
    std::unique_ptr<Xvfb> m_xvfb;
};

[[maybe_unused]] auto* const sEnvironment = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

// A sound server of its own for each case, with the sources a pilot can have.
class CaptureSources : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        m_pulse = std::make_unique<PulseAudio>();
        gst_init(nullptr, nullptr);
        if (GetParam())
            Load("module-suspend-on-idle");
        Load("module-sine-source source_name=blockmic frequency=" + std::to_string(int(kBlockHz)));
        Load("module-remap-source source_name=remapped master=vmic.monitor");
        HeadlessAudio::Run("pactl set-source-volume blockmic -12dB");
    }
    void TearDown() override { m_pulse.reset(); }
    static void Load(const std::string& module)
    {
        ASSERT_NE(HeadlessAudio::Run("pactl load-module " + module), "") << module;
    }

private:
    std::unique_ptr<PulseAudio> m_pulse;
};
}  // namespace

TEST_P(CaptureSources, AfterARestTheKeySendsWhatTheMicrophoneHearsWithTheKeyAndNothingElse)
{
    // What is said before the key: heard as capture starts and primes, then capture rests.
    auto before = std::make_unique<TonePlayer>(kBeforeHz, 0.125);
    std::vector<std::unique_ptr<Pilot>> pilots;
    pilots.push_back(std::make_unique<Pilot>("blockmic", kBlockHz));
    pilots.push_back(std::make_unique<Pilot>("vmic.monitor", kWithHz));
    pilots.push_back(std::make_unique<Pilot>("remapped", kWithHz));
    for (auto& p : pilots)
        ASSERT_TRUE(WaitFor([&] { return p->resting(); }, 20s)) << p->input;

    std::this_thread::sleep_for(10s);  // the rest itself: a pilot's quiet stretch, not a wait for an event
    before.reset();
    for (auto& p : pilots)
        EXPECT_TRUE(p->resting()) << p->input;
    std::this_thread::sleep_for(1s);  // a pause of silence before the key

    {
        TonePlayer with(kWithHz, 0.125);
        KeyHolder key;
        key.Press(kControlR);
        std::this_thread::sleep_for(3s);  // the pilot talks for three seconds
        key.Release(kControlR);
        const auto released = Clock::now();

        for (auto& p : pilots)
        {
            SCOPED_TRACE(p->input);
            // The end goes out at the key's release, not when the microphone next delivers.
            EXPECT_TRUE(WaitFor([&] { return p->ended(); }, 1s));
            const auto sent = VoiceSent(p->server);
            if (!sent.empty() && sent.back().end)
                std::printf(
                    "%s: end %lld ms after the release\n", p->input.c_str(),
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(sent.back().at - released).count()));
        }
    }

    for (auto& p : pilots)
    {
        SCOPED_TRACE(p->input);
        const auto sent = VoiceSent(p->server);
        std::vector<int16_t> heard;
        double earlier = 0;
        for (const auto& frame : Decode(sent))
        {
            heard.insert(heard.end(), frame.begin(), frame.end());
            earlier = std::max(earlier, ToneAmplitude(frame, kBeforeHz));
        }
        size_t sounding = 0;
        const double level = ToneLevel(heard, p->toneHz, 1000.0, &sounding);
        std::printf("%s: %zu datagrams, tone in %zu 50 ms stretches at %.0f, earlier tone at most %.0f\n",
                    p->input.c_str(), sent.size(), sounding, level, earlier);
        // One transmission of about three seconds (30 datagrams of 100 ms), ended once; what the
        // microphone held from before the key would make it longer. The block source has no upper
        // bound: the sine source renders its blocks of 2 s ahead of time (two or three come within
        // a hold of three seconds), and its tone is the same before the key and with it.
        EXPECT_GE(sent.size(), 20u);
        if (p->toneHz == kWithHz)
        {
            EXPECT_LE(sent.size(), 35u);
            EXPECT_LE(sounding, 65u) << "more of the tone than the hold can hold";
            // Nothing of what was said before the key (which only the sink's microphones heard).
            EXPECT_LT(earlier, 1000.0);
        }
        for (size_t i = 0; i + 1 < sent.size(); ++i)
            EXPECT_FALSE(sent[i].end) << "datagram " << i;
        // The microphone's tone at its own level for most of it.
        EXPECT_GE(sounding, 30u);
        EXPECT_NEAR(level, kSentLevel, 0.2 * kSentLevel);
    }
}

INSTANTIATE_TEST_SUITE_P(Desktop, CaptureSources, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SuspendedOnIdle" : "AlwaysOn"; });
