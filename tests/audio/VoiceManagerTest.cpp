// Voice end to end: the facade with its real pipelines on a private PulseAudio (null sinks), an
// Xvfb keyboard, and both test servers on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "HeadlessAudio.h"
#include "TS2TestServer.h"
#include "TestLoopback.h"
#include "ThreadHoldUp.h"
#include "VoiceTalker.h"
#include "VoiceTestServer.h"
#include "vembrel/audio/Audio.h"
#include "vembrel/audio/AudioPtt.h"
#include "vembrel/audio/RadioStack.h"
#include "vembrel/audio/VoiceManager.h"
#include "vembrel/audio/VoiceManagerAs.h"
#include "vembrel/audio/transport/MsgPackReader.h"
#include "vembrel/core/IVoiceManager.h"

using namespace std::chrono_literals;
using namespace HeadlessAudio;

namespace
{
constexpr int kControlR = 105;  // Control_R on Xvfb

class HeadlessEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_pulse = std::make_unique<PulseAudio>();
        m_xvfb = std::make_unique<Xvfb>();
        gst_init(nullptr, nullptr);
    }
    void TearDown() override
    {
        m_xvfb.reset();
        m_pulse.reset();
    }

private:
    std::unique_ptr<PulseAudio> m_pulse;
    std::unique_ptr<Xvfb> m_xvfb;
};

[[maybe_unused]] auto* const sEnvironment = ::testing::AddGlobalTestEnvironment(new HeadlessEnvironment);

// The key a capture of `keys` (voice or its key reader) answers with, waited for.
template <class Keys, class Limit>
std::string NextPressedKey(Keys& keys, Limit limit)
{
    std::promise<std::string> key;
    auto answered = key.get_future();
    auto capture = keys.captureNextKey(limit, [&key](const std::string& k) { key.set_value(k); });
    return answered.get();
}

VoiceSettings FastSettings(const std::string& key)
{
    VoiceSettings s;
    s.serverSignatureKey = key;
    s.protocolTickEvery = 5;  // the protocols tick every 100 ms
    s.connectTimeout = 3s;
    s.ts2LoginTimeout = 2s;
    return s;
}

size_t CountVoice(const std::vector<VoiceTestServer::Datagram>& ds, bool* lastEnd = nullptr)
{
    size_t n = 0;
    for (const auto& d : ds)
        if (d.wellFormed && d.type == 4 && d.opened)
        {
            ++n;
            if (lastEnd)
            {
                MsgPackReader::Unpacked m;
                if (m.Parse(d.plain.data(), d.plain.size()))
                    if (auto items = MsgPackReader::Array(m.Get()); items && items->size() >= 2)
                        *lastEnd = MsgPackReader::Bool(*(*items)[1]).value_or(false);
            }
        }
    return n;
}

struct VoiceFixture : ::testing::Test
{
    void Start(bool effects, const std::string& input = "vmic.monitor", const std::string& output = "vsink")
    {
        voice = std::make_unique<VoiceManager>(FastSettings(server.signaturePublicKeyHex()));
        voice->initialize(input, output, "", effects, 100, 100);
    }

    void ConnectOwnVoice()
    {
        voice->setCredentials("1234567", "pw", "DLH123");
        voice->connect("127.0.0.1:" + std::to_string(server.port()));
        ASSERT_TRUE(WaitFor([&] { return voice->audio().isConnectedZARN(); }, 10s));
    }

    void TearDown() override
    {
        if (voice)
            voice->shutdown();
        voice.reset();
    }

    VoiceTestServer server;
    std::unique_ptr<VoiceManager> voice;
};
}  // namespace

TEST_F(VoiceFixture, ListsPulseDevicesAndMarksTheSelectedOnes)
{
    Start(true);
    auto devices = voice->listDevices();
    const AudioDevice* out = nullptr;
    const AudioDevice* mic = nullptr;
    const AudioDevice* otherSink = nullptr;
    for (const auto& d : devices)
    {
        if (d->id == "vsink" && d->output)
            out = d.get();
        if (d->id == "vmic.monitor" && d->input)
            mic = d.get();
        if (d->id == "vmic" && d->output)
            otherSink = d.get();
    }
    ASSERT_NE(out, nullptr);
    ASSERT_NE(mic, nullptr);
    ASSERT_NE(otherSink, nullptr);
    EXPECT_EQ(out->name, "VoiceOut");
    EXPECT_TRUE(out->selected);
    EXPECT_TRUE(mic->selected);
    EXPECT_FALSE(otherSink->selected);
    EXPECT_EQ(voice->isReceivingVoice(), (std::vector<bool>{false, false}));
    EXPECT_EQ(voice->emittingStations().size(), 2u);
}

TEST_F(VoiceFixture, UnknownDeviceIdsSelectNothing)
{
    Start(true, "no-such-input", "");
    for (const auto& d : voice->listDevices())
        EXPECT_FALSE(d->selected) << d->id;
}

TEST_F(VoiceFixture, TransceiversHaveFreshOffsetsAndDeclineIndexTwo)
{
    Start(false);
    VoiceManager other(FastSettings(server.signaturePublicKeyHex()));
    auto a = voice->transceivers();
    auto b = other.transceivers();
    ASSERT_EQ(a.size(), 2u);
    for (const auto& t : a)
    {
        EXPECT_GE(t.ppm, -5.0f);
        EXPECT_LT(t.ppm, 5.0f);
        EXPECT_EQ(t.power, 43.0);
    }
    EXPECT_NE(a[0].ppm, a[1].ppm);
    EXPECT_NE(a[0].ppm, b[0].ppm);
    voice->setFrequency(2, 118000);
    EXPECT_EQ(voice->transceivers()[0].frequency, 0u);
    EXPECT_EQ(voice->transceivers()[1].frequency, 0u);
    EXPECT_FALSE(voice->effects());
    voice->setUseVoice(2);
    EXPECT_EQ(voice->useVoice(), 2);
}

TEST_F(VoiceFixture, ReceivedVoicePlaysAtTheRadioVolumeAndNamesTheStation)
{
    Start(false);
    Recorder recorder;
    ASSERT_TRUE(recorder.WaitRunning());
    ConnectOwnVoice();
    EXPECT_FALSE(voice->isConnected());  // only the TeamSpeak 2 client counts
    Talker talker(server, {{0, -50.0, 0.0, 0.0}}, "EDDF_TWR");

    ASSERT_TRUE(WaitFor([&] { return bool(voice->isReceivingVoice()[0]); }, 5s));
    EXPECT_FALSE(voice->isReceivingVoice()[1]);
    auto stations = voice->emittingStations();
    EXPECT_EQ(stations[1], (std::vector<std::string>{"EDDF_TWR"}));
    EXPECT_TRUE(stations[2].empty());

    // Full volume, then half: the tone's amplitude halves. Each level is read over a second of
    // recording in which the tone sounds, however long the recording takes to hold one.
    const auto levelOfASecond = [&] {
        const size_t from = recorder.size();
        double level = 0;
        size_t sounding = 0;
        const bool heard = WaitFor(
            [&] {
                level = ToneLevel(recorder.since(from), 500, 1000.0, &sounding);
                return sounding >= 20;
            },
            10s);
        EXPECT_TRUE(heard) << "the tone sounded in " << sounding << " of the 50 ms stretches recorded";
        return level;
    };
    const size_t mark = recorder.size();
    ASSERT_TRUE(WaitFor([&] { return ToneAmplitude(recorder.since(mark), 500) > 1000; }, 10s));
    std::this_thread::sleep_for(1s);  // settle, then measure
    const double full = levelOfASecond();

    voice->setVolume(0, 50);
    std::this_thread::sleep_for(1s);
    const double half = levelOfASecond();
    EXPECT_GT(full, 5000.0);
    EXPECT_NEAR(half / full, 0.5, 0.15);
}

TEST_F(VoiceFixture, TwoStationsOnDifferentCarriersBeat)
{
    Start(true);
    Recorder recorder;
    ASSERT_TRUE(recorder.WaitRunning());
    ConnectOwnVoice();
    // Silent carriers at 2.0 and -1.5 ppm: only their 420 Hz beat can be heard.
    Talker a(server, {{0, -50.0, 2.0, 0.0}}, "STATION_A", 500, 0);
    Talker b(server, {{0, -50.0, -1.5, 0.0}}, "STATION_B", 500, 0);
    ASSERT_TRUE(WaitFor([&] { return voice->emittingStations()[1].size() == 2; }, 5s));
    std::this_thread::sleep_for(1s);
    // A second of recording in which the beat sounds (see ToneLevel), and little elsewhere in it.
    const size_t mark = recorder.size();
    size_t sounding = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            ToneLevel(recorder.since(mark), 420, 1000.0, &sounding);
            return sounding >= 20;
        },
        10s))
        << "the beat sounded in " << sounding << " of the 50 ms stretches recorded";
    const auto played = recorder.since(mark);
    const double beat = ToneLevel(played, 420, 1000.0);
    const double elsewhere = ToneLevel(played, 730, 0.0);
    EXPECT_GT(beat, 1000.0);
    EXPECT_GT(beat, 8 * elsewhere);
}

TEST_F(VoiceFixture, DualReceiveHearsBothRadiosAndAnnouncesBothTransceivers)
{
    Start(false);
    ConnectOwnVoice();
    voice->setFrequency(0, 122800);
    voice->setFrequency(1, 118100);
    voice->setRXRadio(1, true);
    Talker com1(server, {{0, -50.0, 0.0, 0.0}}, "COM1_STATION");
    Talker com2(server, {{1, -50.0, 0.0, 0.0}}, "COM2_STATION");
    ASSERT_TRUE(WaitFor(
        [&] {
            auto s = voice->emittingStations();
            return s[1] == std::vector<std::string>{"COM1_STATION"} && s[2] == std::vector<std::string>{"COM2_STATION"};
        },
        5s));
    EXPECT_EQ(voice->isReceivingVoice(), (std::vector<bool>{true, true}));

    // Both transceivers were announced; switching COM2 off withdraws it.
    voice->setRXRadio(1, false);
    ASSERT_TRUE(server.waitFor(
        [](const auto& ds) {
            for (const auto& d : ds)
                if (d.wellFormed && d.type == 6 && d.plain == std::vector<uint8_t>{0x91, 0x91, 0x01})
                    return true;
            return false;
        },
        5s));
    bool sawBoth = false;
    for (const auto& d : server.datagrams())
        if (d.wellFormed && d.type == 5 && d.plain.size() > 2 && d.plain[1] == 0x92)
            sawBoth = true;
    EXPECT_TRUE(sawBoth);
}

TEST_F(VoiceFixture, TransmitsOnlyWhileTheKeyIsHeldAndAProtocolIsConnected)
{
    Start(true);
    TonePlayer tone(440, 0.5);
    voice->setFrequency(0, 122800);
    voice->setTXRadio(0);
    {
        // Offline the held key sends nothing and does not show as transmitting.
        KeyHolder key;
        key.Press(kControlR);
        ASSERT_EQ(NextPressedKey(*voice, 2), std::to_string(kControlR));
        EXPECT_FALSE(WaitFor([&] { return voice->isTransmittingVoice(); }, 300ms));  // 15 ticks
    }
    ConnectOwnVoice();
    EXPECT_EQ(CountVoice(server.datagrams()), 0u);

    KeyHolder key;
    key.Press(kControlR);
    EXPECT_TRUE(WaitFor([&] { return voice->isTransmittingVoice(); }, 2s));
    ASSERT_TRUE(server.waitFor([](const auto& ds) { return CountVoice(ds) >= 10; }, 10s));
    key.Release(kControlR);
    bool lastEnd = false;
    ASSERT_TRUE(server.waitFor(
        [&](const auto& ds) {
            bool end = false;
            CountVoice(ds, &end);
            return end;
        },
        5s));
    const size_t atEnd = CountVoice(server.datagrams(), &lastEnd);
    EXPECT_TRUE(lastEnd);

    // The microphone's tone arrived.
    double best = 0;
    for (const auto& d : server.datagrams())
        if (d.wellFormed && d.type == 4 && d.opened)
            for (const auto& frame : VoiceTestServer::DecodeVoiceFrames(d.plain))
                best = std::max(best, ToneAmplitude(frame, 440));
    EXPECT_GT(best, 1000.0);

    std::this_thread::sleep_for(300ms);  // nothing more may follow the end
    EXPECT_EQ(CountVoice(server.datagrams()), atEnd);
}

// Choosing a push-to-talk key while joined: the key pressed to answer the capture becomes the key,
// yet that press sends nothing; the next press of it talks.
TEST_F(VoiceFixture, ThePressThatChoosesTheKeySendsNoVoice)
{
    Start(true);
    TonePlayer tone(440, 0.5);
    voice->setFrequency(0, 122800);
    voice->setTXRadio(0);
    ConnectOwnVoice();

    std::promise<std::string> chosen;
    auto capture = voice->captureNextKey(5, [&](const std::string& key) {
        voice->setPttKey(key);  // as the UI link does, on the watcher's thread
        chosen.set_value(key);
    });
    KeyHolder key;
    key.Press(50);
    auto answered = chosen.get_future();
    ASSERT_EQ(answered.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(answered.get(), "50");
    EXPECT_FALSE(WaitFor([&] { return voice->isTransmittingVoice(); }, 300ms));  // 15 ticks
    EXPECT_EQ(CountVoice(server.datagrams()), 0u);
    key.Release(50);

    key.Press(50);
    EXPECT_TRUE(WaitFor([&] { return voice->isTransmittingVoice(); }, 2s));
    EXPECT_TRUE(server.waitFor([](const auto& ds) { return CountVoice(ds) >= 1; }, 10s));
    key.Release(50);
}

TEST_F(VoiceFixture, OffUnicomVoiceGoesOnlyToTeamSpeak)
{
    TS2TestServer::Options options;
    options.address = ProcessLoopbackAddress(41);
    TS2TestServer ts2(options);
    Start(true);
    TonePlayer tone(440, 0.5);
    voice->setFrequency(0, 118100);
    voice->setTXRadio(0);
    voice->setTS2(0, ProcessLoopbackAddress(41), "EDDF_TWR");
    ConnectOwnVoice();
    ASSERT_TRUE(WaitFor([&] { return voice->isConnected(); }, 10s));

    KeyHolder key;
    key.Press(kControlR);
    ASSERT_TRUE(ts2.waitFor(
        [](const auto& ds) {
            size_t n = 0;
            for (const auto& d : ds)
                n += d.kind() == TS2TestServer::VOICE && d.raw.size() == 325;
            return n >= 4;
        },
        10s));
    key.Release(kControlR);
    EXPECT_EQ(CountVoice(server.datagrams()), 0u);
}

TEST_F(VoiceFixture, UnicomVoiceGoesToBothProtocols)
{
    TS2TestServer::Options options;
    options.address = ProcessLoopbackAddress(43);
    TS2TestServer ts2(options);
    Start(true);
    TonePlayer tone(440, 0.5);
    voice->setFrequency(0, 122800);
    voice->setTXRadio(0);
    voice->setTS2(0, ProcessLoopbackAddress(43), "EDDF_TWR");
    ConnectOwnVoice();
    ASSERT_TRUE(WaitFor([&] { return voice->isConnected(); }, 10s));

    KeyHolder key;
    key.Press(kControlR);
    EXPECT_TRUE(server.waitFor([](const auto& ds) { return CountVoice(ds) >= 4; }, 10s));
    EXPECT_TRUE(ts2.waitFor(
        [](const auto& ds) {
            size_t n = 0;
            for (const auto& d : ds)
                n += d.kind() == TS2TestServer::VOICE;
            return n >= 4;
        },
        10s));
}

TEST_F(VoiceFixture, TeamSpeakVoicePlaysOnTheTunedRadio)
{
    TS2TestServer::Options options;
    options.address = ProcessLoopbackAddress(42);
    TS2TestServer ts2(options);
    Start(false);
    Recorder recorder;
    ASSERT_TRUE(recorder.WaitRunning());
    voice->setCredentials("1234567", "pw", "DLH123");
    voice->connect("127.0.0.1:" + std::to_string(server.port()));
    voice->setTS2(0, ProcessLoopbackAddress(42), "EDDF_TWR");
    ASSERT_TRUE(WaitFor([&] { return voice->isConnected(); }, 10s));
    std::atomic<bool> stop{false};
    std::thread talker([&] {
        size_t phase = 0;
        while (!stop)
        {
            std::vector<int16_t> pcm;
            for (auto& f : Tone(600, 6000, 5, phase))
                pcm.insert(pcm.end(), f.begin(), f.end());
            ts2.sendVoice(77, pcm);
            std::this_thread::sleep_for(100ms);
        }
    });
    EXPECT_TRUE(WaitFor([&] { return bool(voice->isReceivingVoice()[0]); }, 5s));
    EXPECT_TRUE(voice->emittingStations()[1].empty());  // TeamSpeak members have no callsign here
    size_t mark = recorder.size();
    EXPECT_TRUE(WaitFor([&] { return ToneAmplitude(recorder.since(mark), 600) > 1000; }, 10s));
    stop = true;
    talker.join();
}

TEST_F(VoiceFixture, LocalTestPlaysTheMicrophoneOnCom1AndSendsNothing)
{
    Start(false);
    Recorder recorder;
    TonePlayer tone(440, 0.3);
    ASSERT_TRUE(recorder.WaitRunning());
    ConnectOwnVoice();
    voice->setAudioLocalTest(true);
    EXPECT_TRUE(voice->audioLocalTest());
    ASSERT_TRUE(WaitFor([&] { return voice->emittingStations()[1] == std::vector<std::string>{"TEST"}; }, 10s));
    size_t mark = recorder.size();
    EXPECT_TRUE(WaitFor([&] { return ToneAmplitude(recorder.since(mark), 440) > 1000; }, 10s));
    voice->setAudioLocalTest(false);
    EXPECT_EQ(CountVoice(server.datagrams()), 0u);
}

namespace
{
// The dips in a sound: runs of 40-ms windows, 20 ms apart, at a quarter of the whole's level or less.
size_t Dips(const std::vector<int16_t>& sound)
{
    constexpr size_t kWindow = 320, kStep = 160;
    const double level = Rms(sound);
    size_t dips = 0;
    bool inDip = false;
    for (size_t at = 0; at + kWindow <= sound.size(); at += kStep)
    {
        const bool low = Rms(std::vector<int16_t>(sound.begin() + at, sound.begin() + at + kWindow)) < level / 4;
        dips += low && !inDip;
        inDip = low;
    }
    return dips;
}
}  // namespace

// The local test plays the microphone as it is sent: a marker at -12 dBFS RMS comes back at the
// level that goes out (twice the microphone's, -6 dBFS), not clipped, and without gaps. A radio
// that placed the microphone's buffers by the capture's clock dropped a stretch after every moment
// it filled with silence, a dip about every second; a capture thread that a busy machine holds up
// for longer than playback has in hand still costs one now and then.
TEST_F(VoiceFixture, TheLocalTestPlaysTheMicrophoneAtTheSentLevelUnclipped)
{
    for (const bool effects : {false, true})
    {
        SCOPED_TRACE(effects ? "radio effects on" : "radio effects off");
        Start(effects);
        Recorder recorder;
        Recorder microphone("vmic.monitor");
        TonePlayer tone(440, std::sqrt(2.0) * std::pow(10.0, -12.0 / 20));
        ASSERT_TRUE(recorder.WaitRunning());
        voice->setAudioLocalTest(true);
        ASSERT_TRUE(WaitFor([&] { return voice->emittingStations()[1] == std::vector<std::string>{"TEST"}; }, 10s));
        size_t mark = recorder.size();
        ASSERT_TRUE(WaitFor([&] { return ToneAmplitude(recorder.since(mark), 440) > 1000; }, 10s));
        mark = recorder.size();
        const size_t microphoneMark = microphone.size();
        ASSERT_TRUE(WaitFor([&] { return recorder.size() >= mark + 3 * 8000; }, 10s));
        const auto heard = recorder.since(mark);
        const auto said = microphone.since(microphoneMark);
        voice->setAudioLocalTest(false);
        TearDown();
        const double dbfs = 20 * std::log10(std::max(Rms(heard), 1.0) / 32768.0);
        const auto clipped = std::count_if(heard.begin(), heard.end(), [](int16_t s) { return std::abs(s) >= 32767; });
        const size_t dips = Dips(heard);
        const size_t microphoneDips = Dips(said);
        std::printf("local test, effects %s: %.1f dBFS RMS, %zu samples at full scale, %zu dips (the microphone %zu), "
                    "in %.1f s\n",
                    effects ? "on" : "off", dbfs, size_t(clipped), dips, microphoneDips, heard.size() / 8000.0);
        EXPECT_NEAR(dbfs, -6.0, 2.5);
        EXPECT_LE(dips, microphoneDips + 1) << "the microphone's sound dropped out";
        // With the radio's band filter a gap in playback rings a few samples past full scale; the
        // sound itself is never clipped.
        EXPECT_LE(clipped, effects ? 12 : 0);
    }
}

// Connected and quiet, playback and capture rest paused on their devices; a station heard after the
// quiet stretch still plays, and a transmission after it still goes out whole: from its first
// frame, which holds the microphone's sound, to its end.
TEST_F(VoiceFixture, AfterAQuietStretchVoiceIsStillHeardAndSent)
{
    Start(false);
    Recorder recorder;
    ASSERT_TRUE(recorder.WaitRunning());
    TonePlayer tone(440, 0.5);
    voice->setFrequency(0, 122800);
    voice->setTXRadio(0);
    ConnectOwnVoice();
    RadioStack& stack = voice->audio().radioStack();
    const auto playback = [&] {
        GstState current = GST_STATE_VOID_PENDING;
        gst_element_get_state(stack.pipelineRx(), &current, nullptr, 0);
        return current;
    };
    const auto capture = [&] {
        GstState current = GST_STATE_VOID_PENDING;
        gst_element_get_state(stack.pipelineTx(), &current, nullptr, 0);
        return current;
    };
    const auto resting = [&] {
        return stack.running() && playback() == GST_STATE_PAUSED && capture() == GST_STATE_PAUSED &&
               !stack.captureOpen();
    };
    ASSERT_TRUE(WaitFor(resting, 10s));

    {
        const size_t mark = recorder.size();
        Talker talker(server, {{0, -50.0, 0.0, 0.0}}, "EDDF_TWR");
        EXPECT_TRUE(WaitFor([&] { return playback() == GST_STATE_PLAYING; }, 2s));
        EXPECT_TRUE(WaitFor([&] { return ToneAmplitude(recorder.since(mark), 500) > 1000; }, 5s));
    }
    EXPECT_TRUE(WaitFor([&] { return resting() && !voice->isReceivingVoice()[0]; }, 5s));

    KeyHolder key;
    key.Press(kControlR);
    ASSERT_TRUE(server.waitFor([](const auto& ds) { return CountVoice(ds) >= 5; }, 10s));
    EXPECT_TRUE(stack.captureOpen());
    EXPECT_EQ(capture(), GST_STATE_PLAYING);
    // Capture resumes within the transmission's first frames. On a busy machine the sound server's
    // first reads after the resume can fail, and the source puts silence in their place (its
    // "skipping segment" warning): the microphone is heard within the first two datagrams, 200 ms,
    // and from then on.
    std::vector<std::vector<int16_t>> sent;
    for (const auto& d : server.datagrams())
        if (d.wellFormed && d.type == 4 && d.opened)
            for (auto& frame : VoiceTestServer::DecodeVoiceFrames(d.plain))
                sent.push_back(std::move(frame));
    size_t heard = 0;
    while (heard < sent.size() && ToneAmplitude(sent[heard], 440) <= 1000.0)
        ++heard;
    EXPECT_LT(heard, 10u) << "the microphone first heard in frame " << heard << " of " << sent.size();
    for (size_t i = heard + 1; i < heard + 3 && i < sent.size(); ++i)
        EXPECT_GT(ToneAmplitude(sent[i], 440), 1000.0) << "frame " << i;
    key.Release(kControlR);
    ASSERT_TRUE(server.waitFor(
        [&](const auto& ds) {
            bool end = false;
            CountVoice(ds, &end);
            return end;
        },
        5s));
    double best = 0;
    for (const auto& d : server.datagrams())
        if (d.wellFormed && d.type == 4 && d.opened)
            for (const auto& frame : VoiceTestServer::DecodeVoiceFrames(d.plain))
                best = std::max(best, ToneAmplitude(frame, 440));
    EXPECT_GT(best, 1000.0);
    EXPECT_TRUE(WaitFor(resting, 5s));
}

TEST_F(VoiceFixture, PipelinesPlayOnlyWhileVoiceIsConnectedOrTheLocalTestRuns)
{
    Start(false);
    RadioStack& stack = voice->audio().radioStack();
    const auto state = [](GstElement* pipeline) {
        GstState current = GST_STATE_VOID_PENDING;
        gst_element_get_state(pipeline, &current, nullptr, 0);
        return current;
    };
    // Running: both hold their devices, paused while nothing is heard or sent.
    const auto holding = [&](GstElement* pipeline) {
        const GstState current = state(pipeline);
        return current == GST_STATE_PAUSED || current == GST_STATE_PLAYING;
    };
    const auto playing = [&] { return stack.running() && holding(stack.pipelineRx()) && holding(stack.pipelineTx()); };
    const auto stopped = [&] {
        return !stack.running() && state(stack.pipelineRx()) == GST_STATE_NULL &&
               state(stack.pipelineTx()) == GST_STATE_NULL;
    };
    // Started, with devices chosen, but no voice connection: nothing plays however long one waits.
    EXPECT_FALSE(WaitFor([&] { return !stopped(); }, 2s));

    ConnectOwnVoice();
    EXPECT_TRUE(WaitFor(playing, 10s));
    voice->disconnect();
    ASSERT_TRUE(WaitFor([&] { return !voice->audio().isConnectedZARN(); }, 10s));
    EXPECT_TRUE(WaitFor(stopped, 10s));

    // The local test needs the microphone and the speaker without any connection.
    voice->setAudioLocalTest(true);
    EXPECT_TRUE(WaitFor(playing, 10s));
    voice->setAudioLocalTest(false);
    EXPECT_TRUE(WaitFor(stopped, 10s));

    // And a second connection plays again.
    ConnectOwnVoice();
    EXPECT_TRUE(WaitFor(playing, 10s));
}

TEST_F(VoiceFixture, SwitchingTheOutputWhilePlayingMovesTheSound)
{
    Start(false);
    Recorder onVmic("vmic.monitor");
    ASSERT_TRUE(onVmic.WaitRunning());
    ConnectOwnVoice();
    Talker talker(server, {{0, -50.0, 0.0, 0.0}}, "EDDF_TWR");
    ASSERT_TRUE(WaitFor([&] { return bool(voice->isReceivingVoice()[0]); }, 5s));
    voice->setAudioOutput("vmic");
    size_t mark = onVmic.size();
    EXPECT_TRUE(WaitFor([&] { return ToneAmplitude(onVmic.since(mark), 500) > 1000; }, 10s));
    bool selected = false;
    for (const auto& d : voice->listDevices())
        if (d->id == "vmic" && d->output)
            selected = d->selected;
    EXPECT_TRUE(selected);
}

// A speaker chosen as the settings send it (another sink, the same one again, or "" for the
// default) while playback rests paused, and a transmission of two seconds received a while later
// (as an echo comes after the pilot's own hold): it is heard on that speaker. The output was given
// its device paused, and the new stream stayed corked for as long as it had rested: a short
// transmission was never heard.
TEST_F(VoiceFixture, ASpeakerChosenWhilePlaybackRestsIsHeardWithTheNextVoice)
{
    Start(true);
    Recorder onVsink;
    Recorder onVmic("vmic.monitor");
    ASSERT_TRUE(onVsink.WaitRunning());
    ASSERT_TRUE(onVmic.WaitRunning());
    ConnectOwnVoice();
    RadioStack& stack = voice->audio().radioStack();
    const auto resting = [&] {
        GstState current = GST_STATE_VOID_PENDING;
        gst_element_get_state(stack.pipelineRx(), &current, nullptr, 0);
        return stack.running() && current == GST_STATE_PAUSED;
    };
    struct Choice
    {
        const char* chosen;
        Recorder& heardOn;
    } choices[] = {{"vmic", onVmic}, {"vmic", onVmic}, {"", onVsink}, {"vsink", onVsink}};
    for (const auto& choice : choices)
    {
        // Rests once the start's play and the last voice are over.
        ASSERT_TRUE(WaitFor(resting, 10s)) << choice.chosen;
        voice->setAudioOutput(choice.chosen);
        const size_t sounding = StretchesHeardOfATransmission(server, choice.heardOn);
        EXPECT_GE(sounding, 20u) << "on the speaker chosen as \"" << choice.chosen << "\" 2 s of voice sounded in "
                                 << sounding << " stretches of 50 ms";
    }
}

TEST(VoiceCadence, ProtocolsTickEvery51stTickOf20Ms)
{
    VoiceTestServer server;
    VoiceSettings settings;  // the system's own periods
    settings.serverSignatureKey = server.signaturePublicKeyHex();
    VoiceManager voice(settings);
    voice.initialize("", "", "", true, 50, 50);
    ThreadHoldUp heldUp("voice-io");
    ASSERT_TRUE(WaitFor([&] { return heldUp.found(); }, 5s));
    voice.setCredentials("1234567", "pw", "DLH123");
    voice.connect("127.0.0.1:" + std::to_string(server.port()));
    // Keep-alives go out on every protocol tick once a second has passed: every 1020 ms.
    ASSERT_TRUE(server.waitFor(
        [](const auto& ds) {
            size_t n = 0;
            for (const auto& d : ds)
                n += d.wellFormed && d.type == 3;
            return n >= 3;
        },
        10s));
    std::vector<std::chrono::steady_clock::time_point> at;
    for (const auto& d : server.datagrams())
        if (d.wellFormed && d.type == 3)
            at.push_back(d.at);
    for (size_t i = 1; i < at.size(); ++i)
    {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(at[i] - at[i - 1]);
        // Never fewer than 51 ticks of 20 ms (less a few ms for the kernel's wall-clock stamps).
        EXPECT_GE(gap.count(), 1015);
        // Each tick is timed from the end of the one before, so the time the machine held the
        // voice thread back (waiting for a CPU, or the process stopped) stretches a gap by as
        // much; beyond that a gap must stay short of two protocol periods: none skipped.
        const auto held = heldUp.between(at[i - 1], at[i]);
        EXPECT_LT(gap.count(), 2000 + held.count()) << "held up " << held.count() << " ms";
    }
    voice.shutdown();
}

TEST(VoiceManagerAs, ServesThePluginCoresInterface)
{
    VoiceTestServer server;
    std::unique_ptr<IVoiceManager> voice =
        std::make_unique<VoiceManagerAs<IVoiceManager>>(FastSettings(server.signaturePublicKeyHex()));
    voice->initialize("vmic.monitor", "vsink", "", false, 40, 60);
    EXPECT_FALSE(voice->effects());
    voice->setEffects(true);
    EXPECT_TRUE(voice->effects());
    EXPECT_EQ(voice->isReceivingVoice().size(), 2u);
    EXPECT_FALSE(voice->isConnected());
    voice->shutdown();
}

TEST(PushToTalk, ReadsTheKeymapAndCapturesTheLowestKey)
{
    std::atomic<int> changes{0};  // outlives the watcher, which counts into it until it stops
    AudioPtt ptt;
    EXPECT_EQ(ptt.keycodeFor(""), kControlR);
    EXPECT_EQ(ptt.keycodeFor("300"), kControlR);  // outside 0..255: the default key
    EXPECT_EQ(ptt.keycodeFor("abc"), kControlR);
    EXPECT_EQ(ptt.keycodeFor("50"), 50);

    EXPECT_FALSE(ptt.isKeyPressed());
    EXPECT_EQ(NextPressedKey(ptt, 5s), "");  // keys not watched: nothing to wait for
    // Each key's going down or up is heard before the next capture starts: a capture hears the
    // keys as the watcher knows them.
    ptt.startWatching([&] { ++changes; });
    ASSERT_TRUE(WaitFor([&] { return ptt.watching(); }, 5s));
    const int watched = changes;
    {
        KeyHolder key;
        key.Press(kControlR);
        EXPECT_TRUE(WaitFor([&] { return ptt.isKeyPressed(); }, 2s));
        EXPECT_EQ(NextPressedKey(ptt, 2s), "105");  // held already: at once
        key.Press(50);
        ASSERT_TRUE(WaitFor([&] { return changes == watched + 2; }, 5s));
        EXPECT_EQ(NextPressedKey(ptt, 2s), "50");  // two held: the lower
    }
    ASSERT_TRUE(WaitFor([&] { return changes == watched + 4; }, 5s));
    // A key pressed while the capture waits answers it as it goes down.
    std::promise<std::string> answer;
    auto capture = ptt.captureNextKey(5s, [&](const std::string& key) { answer.set_value(key); });
    KeyHolder key;
    key.Press(60);
    auto answered = answer.get_future();
    ASSERT_EQ(answered.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(answered.get(), "60");
    key.Release(60);
    ASSERT_TRUE(WaitFor([&] { return changes == watched + 6; }, 5s));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(NextPressedKey(ptt, 1s), "");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
}

// The press that chooses a push-to-talk key in a capture is the pilot naming a key, not talking:
// made the key while still held, it keys nothing until it is released and pressed again. A
// capture its asker dropped is not answered.
TEST(PushToTalk, ThePressThatChoosesTheKeyDoesNotTransmit)
{
    AudioPtt ptt;
    ptt.setPttKey("105");
    ptt.startWatching([] {});
    ASSERT_TRUE(WaitFor([&] { return ptt.watching(); }, 5s));
    KeyHolder key;
    for (int chosen : {50, kControlR})  // a new key, and the key in use
    {
        SCOPED_TRACE(chosen);
        std::atomic<int> dropped{0};
        auto droppedCapture = ptt.captureNextKey(5s, [&](const std::string&) { ++dropped; });
        droppedCapture.reset();
        std::promise<std::string> answer;
        auto capture = ptt.captureNextKey(5s, [&](const std::string& k) {
            ptt.setPttKey(k);  // as the UI link does, on the watcher's thread
            answer.set_value(k);
        });
        key.Press(chosen);
        auto answered = answer.get_future();
        ASSERT_EQ(answered.wait_for(5s), std::future_status::ready);
        EXPECT_EQ(answered.get(), std::to_string(chosen));
        EXPECT_EQ(dropped, 0);
        EXPECT_FALSE(ptt.isKeyPressed());
        EXPECT_FALSE(ptt.isKeyDownWatched());
        key.Release(chosen);
        EXPECT_TRUE(WaitFor([&] { return !ptt.isKeyPressed(); }, 2s));
        key.Press(chosen);
        EXPECT_TRUE(WaitFor([&] { return ptt.isKeyPressed(); }, 2s));
        key.Release(chosen);
        EXPECT_TRUE(WaitFor([&] { return !ptt.isKeyPressed(); }, 2s));
    }
}

// A capture its asker dropped (the user interface that asked closed) waits for nothing: the next
// press of the push-to-talk key talks, it does not choose a key.
TEST(PushToTalk, ACaptureItsAskerDroppedLeavesTheNextPressToTalk)
{
    AudioPtt ptt;
    ptt.setPttKey("105");
    ptt.startWatching([] {});
    ASSERT_TRUE(WaitFor([&] { return ptt.watching(); }, 5s));
    std::atomic<int> answers{0};
    ptt.captureNextKey(5s, [&](const std::string&) { ++answers; }).reset();
    KeyHolder key;
    key.Press(kControlR);
    EXPECT_TRUE(WaitFor([&] { return ptt.isKeyPressed(); }, 2s));
    EXPECT_TRUE(ptt.isKeyDownWatched());
    key.Release(kControlR);
    EXPECT_TRUE(WaitFor([&] { return !ptt.isKeyPressed(); }, 2s));
    EXPECT_EQ(answers, 0);
}

// Watched, the key's changes come as events (a key that is up is not asked of the X server): a
// press the watcher missed would never transmit. A key held before watching began counts.
TEST(PushToTalk, WatchedKeyChangesComeAsEvents)
{
    AudioPtt ptt;
    KeyHolder key;
    key.Press(kControlR);
    std::atomic<int> changes{0};
    ptt.startWatching([&] { ++changes; });
    ASSERT_TRUE(WaitFor([&] { return ptt.watching(); }, 5s));
    EXPECT_TRUE(ptt.isKeyPressed());

    int seen = changes;
    key.Release(kControlR);
    EXPECT_TRUE(WaitFor([&] { return changes > seen; }, 2s));
    EXPECT_FALSE(ptt.isKeyPressed());
    seen = changes;
    key.Press(kControlR);
    EXPECT_TRUE(WaitFor([&] { return changes > seen; }, 2s));
    EXPECT_TRUE(ptt.isKeyPressed());
    key.Release(kControlR);

    // A key chosen while it is held already.
    key.Press(50);
    ASSERT_TRUE(WaitFor([&] { return changes > seen + 2; }, 2s));
    ptt.setPttKey("50");
    EXPECT_TRUE(ptt.isKeyPressed());
    key.Release(50);
    EXPECT_TRUE(WaitFor([&] { return !ptt.isKeyPressed(); }, 2s));

    ptt.stopWatching();
    EXPECT_FALSE(ptt.watching());
}
