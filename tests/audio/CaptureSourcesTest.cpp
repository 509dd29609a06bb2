// Push-to-talk with the kinds of microphone a pilot can have under PulseAudio, each after voice
// has rested connected: a hardware-like source that hands over its audio in blocks of seconds
// (module-sine-source), the monitor of a sink, and a source remapped from it, side by side (one
// key transmits on all of them at once), with and without the idle suspension desktops load.
// What is sent is what the microphone hears from the key down to the key up: whole, at its level,
// nothing said before the key, and the end promptly after the key's release. The block source's
// first block comes at the source's own pace, not a whole block after every press, and of it only
// what was taken since the key goes out; none of its blocks is lost when capture falls behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include <gst/app/gstappsink.h>
#include <opus/opus.h>

#include "HeadlessAudio.h"
#include "TS2TestServer.h"
#include "TeamSpeakReceived.h"
#include "TestLoopback.h"
#include "VoiceTestServer.h"
#include "vembrel/audio/Audio.h"
#include "vembrel/audio/RadioStack.h"
#include "vembrel/audio/RadioStackPipelines.h"
#include "vembrel/audio/VoiceManager.h"
#include "vembrel/audio/transport/MsgPackReader.h"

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

constexpr auto kFrame = 20ms;  // of audio in each opus packet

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

bool IsVoice(const VoiceTestServer::Datagram& d) { return d.wellFormed && d.type == 4 && d.opened; }

bool EndsTransmission(const VoiceTestServer::Datagram& voice)
{
    MsgPackReader::Unpacked m;
    if (m.Parse(voice.plain.data(), voice.plain.size()))
        if (auto items = MsgPackReader::Array(m.Get()); items && items->size() >= 2)
            return MsgPackReader::Bool(*(*items)[1]).value_or(false);
    return false;
}

std::vector<Sent> VoiceSent(const VoiceTestServer& server)
{
    std::vector<Sent> out;
    for (const auto& d : server.datagrams())
        if (IsVoice(d))
            out.push_back({d.at, VoiceTestServer::VoicePackets(d.plain), EndsTransmission(d)});
    return out;
}

// Until the server holds more than `before` voice datagrams and, with `ended`, the last of them ends
// a transmission. Looked at in place as each datagram comes, never copied: on a busy machine a
// copy of the whole record at each look took seconds, and a wait polling with copies missed what
// had come in time.
bool WaitForVoice(const VoiceTestServer& server, size_t before, bool ended, std::chrono::milliseconds timeout)
{
    return server.waitFor(
        [&](const std::vector<VoiceTestServer::Datagram>& all) {
            size_t voices = 0;
            const VoiceTestServer::Datagram* last = nullptr;
            for (const auto& d : all)
                if (IsVoice(d))
                {
                    ++voices;
                    last = &d;
                }
            return voices > before && (!ended || EndsTransmission(*last));
        },
        timeout);
}

Clock::duration AudioIn(const std::vector<Sent>& sent)
{
    Clock::duration audio{0};
    for (const auto& s : sent)
        audio += s.packets.size() * kFrame;
    return audio;
}

// A block source's first block after the key: the datagrams that came with the first, before
// half a block had passed (the end of the transmission aside).
std::vector<Sent> FirstBlock(const std::vector<Sent>& sent, Clock::duration block)
{
    std::vector<Sent> first;
    for (const auto& s : sent)
        if (!s.end && s.at - sent.front().at < block / 2)
            first.push_back(s);
    return first;
}

// How far the audio sent ran ahead of the time since the key was pressed at `pressed`: at each
// datagram's arrival, all the audio that had come since the key, less the time since the key
// (negative while it never ran ahead).
Clock::duration AheadOfTheKey(const std::vector<Sent>& sent, Clock::time_point pressed)
{
    Clock::duration audio{0};
    Clock::duration most = Clock::duration::min();
    for (const auto& s : sent)
    {
        audio += s.packets.size() * kFrame;
        most = std::max(most, audio - (s.at - pressed));
    }
    return most;
}

long long Ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// A microphone, its voice and the voice server that counts what it sends.
struct Pilot
{
    Pilot(std::string device, double hz) : input(std::move(device)), toneHz(hz), blocks(toneHz == kBlockHz)
    {
        voice = std::make_unique<VoiceManager>(FastSettings(server.signaturePublicKeyHex()));
        voice->initialize(input, "vsink", "", false, 100, 100);
        voice->setFrequency(0, 122800);
        voice->setTXRadio(0);
        voice->setCredentials("1234567", "pw", "DLH123");
        voice->connect("127.0.0.1:" + std::to_string(server.port()));
    }
    ~Pilot() { voice->shutdown(); }

    // Connected, with capture resting after its first buffer (paused once drained, or playing with
    // its blocks dropped for a block source).
    bool resting()
    {
        RadioStack& stack = voice->audio().radioStack();
        GstState current = GST_STATE_VOID_PENDING;
        gst_element_get_state(stack.pipelineTx(), &current, nullptr, 0);
        const bool still = current == GST_STATE_PAUSED || current == GST_STATE_READY ||
                           (blocks && current == GST_STATE_PLAYING && stack.captureResting());
        return voice->audio().isConnectedZARN() && stack.running() && still && !stack.captureOpen();
    }
    // The block the capture stream is handed its audio in (its fragment), while it plays.
    Clock::duration block()
    {
        gint64 fragment = 0;
        if (GstElement* source = gst_bin_get_by_name(GST_BIN(voice->audio().radioStack().pipelineTx()), "input"))
        {
            g_object_get(source, "actual-latency-time", &fragment, nullptr);
            gst_object_unref(source);
        }
        return std::chrono::microseconds(fragment);
    }
    // Until a transmission has ended after the first `before` voice datagrams.
    bool waitEnded(size_t before, std::chrono::milliseconds timeout) const
    {
        return WaitForVoice(server, before, true, timeout);
    }

    std::string input;
    double toneHz;
    bool blocks;  // a source that hands over its audio in blocks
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

    Clock::time_point pressed, released;
    Clock::duration pace{0};  // the block source's
    {
        TonePlayer with(kWithHz, 0.125);
        KeyHolder key;
        pressed = Clock::now();
        key.Press(kControlR);
        std::this_thread::sleep_for(3s);  // the pilot talks for three seconds
        pace = pilots.front()->block();   // while its stream surely plays
        key.Release(kControlR);
        released = Clock::now();

        for (auto& p : pilots)
        {
            SCOPED_TRACE(p->input);
            // The end goes out at the key's release, not when the microphone next delivers.
            EXPECT_TRUE(p->waitEnded(0, 1s));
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
        std::printf("%s: %zu datagrams, tone in %zu 50 ms stretches at %.0f, earlier tone at most %.0f, "
                    "first %lld ms after the key, %lld ms of audio for a hold of %lld ms\n",
                    p->input.c_str(), sent.size(), sounding, level, earlier,
                    sent.empty() ? -1LL : Ms(sent.front().at - pressed), Ms(AudioIn(sent)), Ms(released - pressed));
        ASSERT_FALSE(sent.empty());
        for (size_t i = 0; i + 1 < sent.size(); ++i)
            EXPECT_FALSE(sent[i].end) << "datagram " << i;
        EXPECT_NEAR(level, kSentLevel, 0.2 * kSentLevel) << "the microphone's tone at its own level";
        if (p->blocks)
        {
            // A block that comes E after the key reaches back a whole block before it came: only
            // its last E was taken with the key, so that at no time until then has more audio gone
            // out than the key has been down (a frame for the rounding). No more than the hold in
            // all (and the end's frame of silence), however late the blocks came. The first block
            // comes at the source's pace: between 1 and 3 s of a hold of 3 s.
            EXPECT_LE(AheadOfTheKey(FirstBlock(sent, pace), pressed), kFrame) << "audio from before the key";
            EXPECT_LE(AudioIn(sent), released - pressed + 2 * kFrame);
            EXPECT_GE(sounding, 16u);
            continue;
        }
        // One transmission of about three seconds (30 datagrams of 100 ms), ended once; what the
        // microphone held from before the key would make it longer.
        EXPECT_GE(sent.size(), 20u);
        EXPECT_LE(sent.size(), 35u);
        EXPECT_LE(sounding, 65u) << "more of the tone than the hold can hold";
        // Nothing of what was said before the key (which only the sink's microphones heard).
        EXPECT_LT(earlier, 1000.0);
        EXPECT_GE(sounding, 30u) << "the microphone's tone for most of the hold";
    }

    // The block source, pressed again at four phases of its blocks a quarter of a block apart:
    // its stream plays on between the presses, so each press's first block comes at the source's
    // own pace (some soon after the key, some later), not a whole block after every press as a
    // stream opened by the key (or resumed from a source the server suspended) would have it.
    Pilot& block = *pilots.front();
    ASSERT_GT(pace, 100ms) << "not a block source";
    KeyHolder key;
    auto slot = Clock::now() + 1s;
    std::vector<Clock::duration> waits;
    for (int press = 0; press < 4; ++press, slot += 2 * pace + pace / 4)
    {
        SCOPED_TRACE(press);
        for (auto& p : pilots)
            ASSERT_TRUE(WaitFor([&] { return p->resting(); }, 5s)) << p->input;
        std::this_thread::sleep_until(slot);
        const size_t before = VoiceSent(block.server).size();
        pressed = Clock::now();
        key.Press(kControlR);
        const bool came =
            WaitForVoice(block.server, before, false, std::chrono::duration_cast<std::chrono::milliseconds>(pace + 2s));
        std::this_thread::sleep_for(200ms);
        key.Release(kControlR);
        ASSERT_TRUE(came) << "nothing sent within a block and 2 s of the key";
        ASSERT_TRUE(block.waitEnded(before + 1, 1s));
        auto sent = VoiceSent(block.server);
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
        waits.push_back(sent.front().at - pressed);
        const Clock::duration ahead = AheadOfTheKey(FirstBlock(sent, pace), pressed);
        std::printf("blockmic, press %d: first datagram %lld ms after the key (blocks of %lld ms), audio at most "
                    "%lld ms ahead of the time since the key\n",
                    press, Ms(waits.back()), Ms(pace), Ms(ahead));
        EXPECT_LE(ahead, kFrame) << "audio from before the key";
    }
    // Nobody talked into the sink during these presses: nothing of the first hold's tone may open
    // them: not the part frame the splitter kept at its release, nor what the encoder had looked
    // ahead at.
    for (auto& p : pilots)
    {
        if (p->blocks)
            continue;
        SCOPED_TRACE(p->input);
        auto later = VoiceSent(p->server);
        const auto firstEnd = std::find_if(later.begin(), later.end(), [](const Sent& s) { return s.end; });
        ASSERT_NE(firstEnd, later.end());
        later.erase(later.begin(), firstEnd + 1);
        double carried = 0;
        for (const auto& frame : Decode(later))
            carried = std::max(carried, ToneAmplitude(frame, kWithHz));
        std::printf("%s: the first hold's tone in the later presses at most %.0f\n", p->input.c_str(), carried);
        EXPECT_LT(carried, 1000.0) << "the end of the first hold opened a later one";
    }
    // A quarter of a block apart, at most one of the four presses falls in the last quarter before
    // a block: at least two wait less than three quarters of a block, even when a busy machine
    // delays some.
    EXPECT_GE(std::count_if(waits.begin(), waits.end(), [&](auto wait) { return wait < pace * 3 / 4; }), 2)
        << "the first block waited for about a whole block on every press";
}

INSTANTIATE_TEST_SUITE_P(Desktop, CaptureSources, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SuspendedOnIdle" : "AlwaysOn"; });

namespace
{
// Frames of 20 ms that carry the tone at about the level it was said at.
size_t ToneFrames(const std::vector<std::vector<int16_t>>& frames, double hz)
{
    size_t n = 0;
    for (const auto& frame : frames)
        n += ToneAmplitude(frame, hz) > kSentLevel / 4;
    return n;
}

// Frames of 20 ms that carry sound at about that level. Speex follows a click in the tone (a sound
// server that ran dry for a moment) with frames of other frequencies: sound all the same.
size_t SoundFrames(const std::vector<std::vector<int16_t>>& frames)
{
    size_t n = 0;
    for (const auto& frame : frames)
        n += Rms(frame) > kSentLevel / 4;
    return n;
}

size_t TeamSpeakVoice(const std::vector<TS2TestServer::Datagram>& datagrams)
{
    size_t n = 0;
    for (const auto& d : datagrams)
        n += d.kind() == TS2TestServer::VOICE;
    return n;
}

class FirstHold : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pulse = std::make_unique<PulseAudio>();
        gst_init(nullptr, nullptr);
        ASSERT_NE(HeadlessAudio::Run("pactl load-module module-remap-source source_name=remapped master=vmic.monitor"),
                  "");
    }
    void TearDown() override { m_pulse.reset(); }

private:
    std::unique_ptr<PulseAudio> m_pulse;
};
}  // namespace

// The pilot talks all the time (the tone never stops): every hold must carry what is said from
// the key down to the key up, on the own voice server and on TeamSpeak 2 at once, the first hold
// of a session and the first with a new key as much as any other.
TEST_F(FirstHold, TheFirstHoldAfterAStartAndAfterANewKeyCarriesItsFirstWords)
{
    constexpr auto kHold = 2s;
    constexpr size_t kHoldFrames = 100;  // of 20 ms
    constexpr size_t kFirstWords = 5;    // 100 ms
    const std::string ts2Address = ProcessLoopbackAddress(57);
    TS2TestServer::Options options;
    options.address = ts2Address;
    TS2TestServer ts2(options);
    TonePlayer talking(kWithHz, 0.125);
    for (const char* input : {"vmic.monitor", "remapped"})
    {
        SCOPED_TRACE(input);
        Pilot p(input, kWithHz);
        p.voice->setTS2(0, ts2Address, "EDDF_TWR");
        ASSERT_TRUE(WaitFor([&] { return p.resting() && p.voice->isConnected(); }, 20s));
        struct Hold
        {
            const char* what;
            int keycode;
        };
        for (const Hold hold : {Hold{"first hold of the session", kControlR}, Hold{"first hold with a new key", 50}})
        {
            SCOPED_TRACE(hold.what);
            if (hold.keycode != kControlR)
                p.voice->setPttKey(std::to_string(hold.keycode));
            ASSERT_TRUE(WaitFor([&] { return p.resting(); }, 5s));
            const size_t ownBefore = VoiceSent(p.server).size();
            const size_t ts2Before = TeamSpeakVoice(ts2.datagrams());
            {
                KeyHolder key;
                key.Press(hold.keycode);
                std::this_thread::sleep_for(kHold);  // the pilot holds the key for two seconds
                key.Release(hold.keycode);
            }
            ASSERT_TRUE(p.waitEnded(ownBefore, 2s));
            // Whole packets of five frames: the last, partial one of a transmission is not sent.
            const size_t ts2Least = (kHoldFrames - kFirstWords) / 5;
            ts2.waitFor([&](const auto& ds) { return TeamSpeakVoice(ds) >= ts2Before + ts2Least; }, 2s);

            auto own = VoiceSent(p.server);
            own.erase(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(ownBefore));
            const size_t ownFrames = ToneFrames(Decode(own), kWithHz);
            const size_t ts2Frames = SoundFrames(TeamSpeakFrames(ts2, ts2Before));
            std::printf("%s, %s: frames of the tone %zu on the own voice server, of sound %zu on TeamSpeak, for a hold "
                        "of %zu\n",
                        input, hold.what, ownFrames, ts2Frames, kHoldFrames);
            // The first 100 ms carried but for the key's short silent window; at the end only the
            // partial packet of TeamSpeak 2.
            EXPECT_GE(ownFrames, kHoldFrames - kFirstWords);
            EXPECT_GE(ts2Frames, kHoldFrames - kFirstWords - 4);
            // And nothing beyond the hold (audio from before the key would make it longer).
            EXPECT_LE(ownFrames, kHoldFrames + kFirstWords);
        }
    }
}

namespace
{
// Until the pilot's capture is at rest, whatever kind of source it now reads: paused once drained
// (a drain mutes the stream at the sound server, and a key during it is heard only once the server
// has lifted the mute), or playing with its blocks dropped for a source that hands over blocks.
bool CaptureRests(Pilot& p)
{
    RadioStack& stack = p.voice->audio().radioStack();
    GstState current = GST_STATE_VOID_PENDING;
    gst_element_get_state(stack.pipelineTx(), &current, nullptr, 0);
    const bool still = current == GST_STATE_PAUSED || current == GST_STATE_READY ||
                       (current == GST_STATE_PLAYING && p.block() > 100ms);
    return p.voice->audio().isConnectedZARN() && stack.running() && stack.captureResting() && !stack.captureOpen() &&
           still;
}

class MovedMicrophone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pulse = std::make_unique<PulseAudio>();
        gst_init(nullptr, nullptr);
        ASSERT_NE(HeadlessAudio::Run("pactl load-module module-sine-source source_name=blockmic frequency=" +
                                     std::to_string(int(kBlockHz))),
                  "");
        HeadlessAudio::Run("pactl set-source-volume blockmic -12dB");
    }
    void TearDown() override { m_pulse.reset(); }

    // The sound server's default source becomes `source`: every stream that follows the default
    // moves there while it runs, as when a pilot plugs in a headset. The pilot then pauses a while.
    static void MoveTo(const std::string& source)
    {
        HeadlessAudio::Run("pactl set-default-source " + source);
        std::this_thread::sleep_for(3s);  // the pilot's pause after the change, not a wait for an event
    }

private:
    std::unique_ptr<PulseAudio> m_pulse;
};
}  // namespace

// The microphone follows the sound server's default source, and the server moves the resting
// stream to each new one without closing it. After each move a 3-s hold on the monitor sends the
// whole hold at the microphone's own pace, and nothing of what was said before the key: the stream
// made on a source that hands over blocks of seconds keeps no such blocks on an ordinary one, and
// one that rested on the block source and came back brings nothing from before.
TEST_F(MovedMicrophone, AfterTheServerMovesTheStreamEveryHoldIsSentWhole)
{
    constexpr auto kHold = 3s;
    constexpr size_t kHoldFrames = 150;  // of 20 ms
    constexpr size_t kLeast = 143;       // 2.86 s: the key's short silent window and a frame to spare
    HeadlessAudio::Run("pactl set-default-source blockmic");
    Pilot p("", kWithHz);
    ASSERT_TRUE(WaitFor([&] { return CaptureRests(p); }, 20s));
    std::this_thread::sleep_for(1s);  // voice rests connected a moment before the first change

    struct Step
    {
        const char* what;
        std::vector<std::string> moves;
    };
    const Step steps[] = {
        {"made on the block source, moved to the monitor", {"vmic.monitor"}},
        {"rested on the block source and moved back", {"blockmic", "vmic.monitor"}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        {
            TonePlayer before(kBeforeHz, 0.125);  // said while capture rests
            for (const auto& source : step.moves)
                MoveTo(source);
            ASSERT_TRUE(WaitFor([&] { return CaptureRests(p); }, 20s));
        }
        std::this_thread::sleep_for(1s);  // a pause of silence before the key
        const size_t before = VoiceSent(p.server).size();
        Clock::time_point pressed;
        {
            TonePlayer talking(kWithHz, 0.125);
            std::this_thread::sleep_for(500ms);  // the pilot starts talking just before the key
            KeyHolder key;
            pressed = Clock::now();
            key.Press(kControlR);
            std::this_thread::sleep_for(kHold);  // the pilot talks for three seconds
            key.Release(kControlR);
            ASSERT_TRUE(p.waitEnded(before, 2s));
        }
        auto sent = VoiceSent(p.server);
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
        const auto frames = Decode(sent);
        double earlier = 0;
        for (const auto& frame : frames)
            earlier = std::max(earlier, ToneAmplitude(frame, kBeforeHz));
        // The longest wait between two datagrams: a stream that still hands over blocks of seconds
        // sends its voice in bursts that far apart.
        Clock::duration gap{0};
        for (size_t i = 1; i < sent.size(); ++i)
            gap = std::max(gap, sent[i].at - sent[i - 1].at);
        const size_t tone = ToneFrames(frames, kWithHz);
        std::printf("%s: %zu frames of the tone for a hold of %zu, earlier tone at most %.0f, first datagram %lld ms "
                    "after the key, longest gap %lld ms\n",
                    step.what, tone, kHoldFrames, earlier, sent.empty() ? -1LL : Ms(sent.front().at - pressed),
                    Ms(gap));
        EXPECT_GE(tone, kLeast) << "the hold was not sent whole";
        EXPECT_LE(tone, kHoldFrames + 5) << "more than the hold";
        EXPECT_LT(earlier, 1000.0) << "what was said before the key went out";
        EXPECT_LT(gap, 500ms) << "voice still comes in blocks";
    }
}

// The pilot chooses the default input again while he holds the key: the new stream is made on the
// block source (the default) in the hold, and the default moves to the monitor before the key goes
// up. The move is followed all the same: a hold four seconds later sends the whole hold at the
// monitor's pace, none of what was said before the key. A stream that learnt its source only from
// its first look after the hold took the monitor for its own, kept the block source's blocks of
// seconds there, and its next hold started up to a block early.
TEST_F(MovedMicrophone, AMoveOfAStreamMadeInAHoldIsFollowed)
{
    constexpr size_t kHoldFrames = 150;  // of 20 ms
    constexpr size_t kLeast = 143;       // the key's short silent window and a frame to spare
    HeadlessAudio::Run("pactl set-default-source blockmic");
    Pilot p("blockmic", kWithHz);
    ASSERT_TRUE(WaitFor([&] { return CaptureRests(p); }, 20s));
    RadioStack& stack = p.voice->audio().radioStack();
    const auto atTheServer = [&] {
        guint index = G_MAXUINT;
        if (GstElement* source = gst_bin_get_by_name(GST_BIN(stack.pipelineTx()), "input"))
        {
            g_object_get(source, "source-output-index", &index, nullptr);
            gst_object_unref(source);
        }
        return index != G_MAXUINT;
    };
    auto earlier = std::make_unique<TonePlayer>(kBeforeHz, 0.125);
    {
        KeyHolder key;
        key.Press(kControlR);
        ASSERT_TRUE(WaitFor([&] { return stack.captureOpen(); }, 5s));
        const unsigned made = stack.captureStreamsRemade();
        p.voice->setAudioInput("");  // the server's default, the block source
        ASSERT_TRUE(WaitFor([&] { return stack.captureStreamsRemade() > made && atTheServer(); }, 10s));
        std::this_thread::sleep_for(500ms);  // the pilot goes on talking a moment
        HeadlessAudio::Run("pactl set-default-source vmic.monitor");
        std::this_thread::sleep_for(1s);
        key.Release(kControlR);
    }
    ASSERT_TRUE(WaitFor([&] { return CaptureRests(p); }, 20s));
    std::this_thread::sleep_for(4s);  // the pilot's pause after the change, not a wait for an event
    const size_t before = VoiceSent(p.server).size();
    {
        TonePlayer talking(kWithHz, 0.125);
        std::this_thread::sleep_for(500ms);  // the pilot starts talking just before the key
        earlier.reset();
        KeyHolder key;
        key.Press(kControlR);
        std::this_thread::sleep_for(3s);  // the pilot talks for three seconds
        key.Release(kControlR);
        ASSERT_TRUE(p.waitEnded(before, 3s));
    }
    auto sent = VoiceSent(p.server);
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
    const auto frames = Decode(sent);
    double said = 0;
    for (const auto& frame : frames)
        said = std::max(said, ToneAmplitude(frame, kBeforeHz));
    Clock::duration gap{0};
    for (size_t i = 1; i < sent.size(); ++i)
        gap = std::max(gap, sent[i].at - sent[i - 1].at);
    const size_t tone = ToneFrames(frames, kWithHz);
    std::printf("moved after a stream made in a hold: %zu frames of the tone for a hold of %zu, earlier tone at most "
                "%.0f, longest gap %lld ms\n",
                tone, kHoldFrames, said, Ms(gap));
    EXPECT_GE(tone, kLeast) << "the hold was not sent whole";
    EXPECT_LT(said, 1000.0) << "what was said before the key went out";
    EXPECT_LT(gap, 500ms) << "voice still comes in blocks";
}

// The paths between a source that hands over blocks of seconds and the monitor where a hold sent
// audio from before the key in some runs only, in rounds: the block source chosen (as the settings
// popup chooses it) a second before the key; the monitor chosen again, the key four seconds later;
// a hold on the block source as the default, then the default moved to the monitor, the key four
// seconds later. What
// is said before the key (another tone) goes on until just before it. Judged by what was sent: none
// of the earlier tone, no more of the block source's tone than the hold, and the hold's own tone.
TEST_F(MovedMicrophone, AHoldRightAfterTheMicrophoneChangesSendsNothingFromBeforeTheKey)
{
    constexpr int kRounds = 4;
    constexpr auto kHold = 3s;
    constexpr size_t kHoldFrames = 150;  // of 20 ms
    HeadlessAudio::Run("pactl set-default-source blockmic");
    Pilot p("", kWithHz);
    ASSERT_TRUE(WaitFor([&] { return CaptureRests(p); }, 20s));

    // `change` runs while the earlier tone plays; the key goes down `keyAfter` later.
    auto hold = [&](const char* what, bool block, Clock::duration keyAfter, const std::function<void()>& change) {
        SCOPED_TRACE(what);
        const size_t before = VoiceSent(p.server).size();
        Clock::duration held{};
        {
            auto earlier = std::make_unique<TonePlayer>(kBeforeHz, 0.125);
            const auto changed = Clock::now();
            change();
            std::this_thread::sleep_until(changed + keyAfter - 100ms);
            earlier.reset();  // a tenth of a second of silence before the key
            std::this_thread::sleep_until(changed + keyAfter);
            KeyHolder key;
            const auto pressed = Clock::now();
            key.Press(kControlR);
            TonePlayer talking(kWithHz, 0.125);
            std::this_thread::sleep_for(kHold);  // the pilot talks for three seconds
            key.Release(kControlR);
            // On a busy machine the key can stay down longer than the test slept: the hold is
            // what it was.
            held = Clock::now() - pressed;
            ASSERT_TRUE(p.waitEnded(before, 3s));
        }
        auto sent = VoiceSent(p.server);
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
        const auto frames = Decode(sent);
        double earlier = 0;
        for (const auto& frame : frames)
            earlier = std::max(earlier, ToneAmplitude(frame, kBeforeHz));
        const size_t own = ToneFrames(frames, block ? kBlockHz : kWithHz);
        const size_t heldFrames = static_cast<size_t>((held + 19ms) / 20ms);
        std::printf("%s: %zu frames of the %s tone for a hold of %zu (key down %zu), earlier tone at most %.0f\n", what,
                    own, block ? "block source's" : "hold's", kHoldFrames, heldFrames, earlier);
        // The block source hears nothing of the sink: its hold has only its own tone to tell by.
        if (!block)
        {
            EXPECT_LT(earlier, 1000.0) << "what was said before the key went out";
        }
        // A frame at each edge holds part of the tone, and the key's edges are read a poll apart
        // (the plugin's own bound on a hold allows 50 ms of it).
        EXPECT_LE(own, heldFrames + 5) << "more than the hold";
        // Whole holds are the other tests' matter (the block source's first block comes 0 to 2 s
        // after the key): here only that the hold was sent at all, half a second of a block source
        // whose stream has just started (its first block may be silence) as of any block source.
        EXPECT_GE(own, block ? 25u : 100u) << "the hold was not sent";
    };
    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE(round);
        hold("the block source chosen a second before the key", true, 1s, [&] { p.voice->setAudioInput("blockmic"); });
        hold("the monitor chosen four seconds before the key", false, 4s,
             [&] { p.voice->setAudioInput("vmic.monitor"); });
        p.voice->setAudioInput("");  // the sound server's default again
        ASSERT_TRUE(WaitFor([&] { return CaptureRests(p); }, 20s));
        // The pilot's pause before the next change (the stack learns which source its new stream
        // reads only once it has looked).
        std::this_thread::sleep_for(1s);
        HeadlessAudio::Run("pactl set-default-source blockmic");
        ASSERT_TRUE(WaitFor([&] { return CaptureRests(p) && p.block() > 100ms; }, 20s));
        hold("on the block source as the default", true, 1s, [] {});
        hold("the default moved from the block source four seconds before the key", false, 4s,
             [] { HeadlessAudio::Run("pactl set-default-source vmic.monitor"); });
    }
}

namespace
{
// A capture source set up as the stack sets it up, at the capture's rate, whose streaming thread
// (the one that takes what the sound server handed over) is held up once after its first buffer,
// as a busy machine holds it up.
class HeldUpCapture
{
public:
    HeldUpCapture(const std::string& device, Clock::duration heldUp) : m_heldUp(heldUp)
    {
        const std::string launch = "pulsesrc name=input device=" + device +
                                   " ! audio/x-raw,rate=8000,channels=1,format=S16LE ! appsink name=sink sync=false";
        m_pipeline = gst_parse_launch(launch.c_str(), nullptr);
        GstElement* input = gst_bin_get_by_name(GST_BIN(m_pipeline), "input");
        RadioStackPipelines::HoldWholeBlocks(input);
        GstPad* output = gst_element_get_static_pad(input, "src");
        gst_pad_add_probe(
            output, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad*, GstPadProbeInfo*, gpointer data) {
                auto* self = static_cast<HeldUpCapture*>(data);
                if (!self->m_heldOnce.exchange(true))
                    std::this_thread::sleep_for(self->m_heldUp);  // the thread does not run meanwhile
                return GST_PAD_PROBE_OK;
            },
            this, nullptr);
        gst_object_unref(output);
        gst_object_unref(input);
        m_sink = gst_bin_get_by_name(GST_BIN(m_pipeline), "sink");
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    }
    ~HeldUpCapture()
    {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_sink);
        gst_object_unref(m_pipeline);
    }

    struct Buffer
    {
        uint64_t first = 0, end = 0;  // the places of its samples in the stream
        int peak = 0;
    };
    // The next buffer, false after the deadline.
    bool next(Buffer& b, Clock::duration timeout)
    {
        GstSample* sample = gst_app_sink_try_pull_sample(
            GST_APP_SINK(m_sink), std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count());
        if (!sample)
            return false;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        b = {GST_BUFFER_OFFSET(buffer), GST_BUFFER_OFFSET_END(buffer), 0};
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ))
        {
            const auto* samples = reinterpret_cast<const int16_t*>(map.data);
            for (gsize i = 0; i < map.size / 2; ++i)
                b.peak = std::max(b.peak, std::abs(int(samples[i])));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return true;
    }

private:
    Clock::duration m_heldUp;
    std::atomic<bool> m_heldOnce{false};
    GstElement* m_pipeline = nullptr;
    GstElement* m_sink = nullptr;
};

class BlockSource : public MovedMicrophone
{
};
}  // namespace

// The sound server hands a block source's audio over in blocks of seconds, two at once at times (as
// a stream on it starts), so that the capture thread finds itself a block or two behind; on a busy
// machine it falls further behind still. Every block is kept for it until it comes: none is lost
// to silence (nor skipped), which sent a hold right after the microphone moved to such a source as
// two seconds of silence and a fraction of a second of the pilot's words.
TEST_F(BlockSource, ACaptureThreadThatFallsBlocksBehindLosesNoneOfThem)
{
    HeldUpCapture capture("blockmic", 5s);  // two blocks of 2 s come meanwhile, and one at the most besides
    HeldUpCapture::Buffer b;
    ASSERT_TRUE(capture.next(b, 10s)) << "the block source handed over nothing";
    const uint64_t blockSamples = b.end - b.first;
    // The three blocks after the first: those that came while the thread was held up, and the next.
    for (uint64_t expected = b.end; expected < b.end + 3 * blockSamples;)
    {
        HeldUpCapture::Buffer later;
        ASSERT_TRUE(capture.next(later, 10s)) << "no block after sample " << expected;
        std::printf("samples %llu-%llu: peak %d\n", static_cast<unsigned long long>(later.first),
                    static_cast<unsigned long long>(later.end), later.peak);
        EXPECT_EQ(later.first, expected) << "a block was skipped";
        EXPECT_GT(later.peak, 1000) << "a block was lost to silence";
        expected = later.end;
    }
}
