// The voice test server's recording player against the own voice protocol's client on loopback:
// what the client hears is the recording, on the radio tuned to the player's frequency only, as the
// player's station, once per period; the WAV files it reads; and station ECHO, which plays the
// client's transmission back once it has ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "ProtocolTestHost.h"
#include "RecordingPlayer.h"
#include "VoiceTestServer.h"
#include "vembrel/audio/transport/ZARNAudioProtocol.h"

using namespace std::chrono_literals;

namespace
{
constexpr size_t kFrame = RecordingPlayer::kFrameSamples;

// A recording with something to recognise: a 600 Hz tone whose loudness steps every 60 ms.
std::vector<std::vector<int16_t>> SteppedTone(size_t frames)
{
    std::vector<std::vector<int16_t>> out(frames, std::vector<int16_t>(kFrame));
    for (size_t i = 0; i < frames * kFrame; ++i)
    {
        const double loudness = (i / 480) % 3 == 0 ? 12000 : (i / 480) % 3 == 1 ? 3000 : 7000;
        out[i / kFrame][i % kFrame] = static_cast<int16_t>(loudness * std::sin(2 * M_PI * 600 * i / 8000.0));
    }
    return out;
}

std::vector<double> Flatten(const std::vector<std::vector<int16_t>>& frames)
{
    std::vector<double> samples;
    for (const auto& frame : frames)
        samples.insert(samples.end(), frame.begin(), frame.end());
    return samples;
}

// The best normalised correlation of `heard` with `sent` over the codec's small delays.
double BestCorrelation(const std::vector<double>& sent, const std::vector<double>& heard)
{
    double best = 0;
    for (size_t lag = 0; lag < 200 && lag < heard.size(); ++lag)
    {
        double sh = 0, ss = 0, hh = 0;
        for (size_t i = 0; i < sent.size() && i + lag < heard.size(); ++i)
        {
            sh += sent[i] * heard[i + lag];
            ss += sent[i] * sent[i];
            hh += heard[i + lag] * heard[i + lag];
        }
        if (ss > 0 && hh > 0)
            best = std::max(best, sh / std::sqrt(ss * hh));
    }
    return best;
}

struct RecordingPlayerTest : ::testing::Test
{
    virtual VoiceTestServer::Options ServerOptions() const { return {}; }

    void SetUp() override
    {
        serverHolder = std::make_unique<VoiceTestServer>(ServerOptions());
        VoiceSettings settings = ProtocolTestHost::FastSettings();
        // The system's own ack time-out: a busy machine that holds the process for longer than the
        // fast one would drop the link and with it the transmission the server is recording.
        settings.ackTimeout = VoiceSettings{}.ackTimeout;
        settings.serverSignatureKey = server().signaturePublicKeyHex();
        host = std::make_unique<ProtocolTestHost>(settings);
        client = std::make_unique<ZARNAudioProtocol>(host.get(), host->io());
        host->Locked([&] { client->setServer("127.0.0.1:" + std::to_string(server().port())); });
        host->Start({client.get()}, 50ms);
        ASSERT_TRUE(host->WaitUntil([&] { return client->state() == ConnectionState::Connected; }, 5s));
    }

    void TearDown() override
    {
        player.reset();
        host->Stop();
        client.reset();
        serverHolder.reset();
    }

    void Tune(std::vector<AudioTransceiver> radios)
    {
        host->Locked([&] { client->updateTransceivers(radios); });
    }

    // The received datagrams up to and with the first that ends a transmission.
    std::vector<ProtocolTestHost::Rx> FirstTransmission()
    {
        std::vector<ProtocolTestHost::Rx> out;
        for (auto& rx : host->received())
        {
            out.push_back(rx);
            if (rx.end)
                break;
        }
        return out;
    }

    size_t Ends()
    {
        size_t ends = 0;
        for (const auto& rx : host->received())
            ends += rx.end;
        return ends;
    }

    VoiceTestServer& server() { return *serverHolder; }

    std::unique_ptr<VoiceTestServer> serverHolder;
    std::unique_ptr<ProtocolTestHost> host;
    std::unique_ptr<ZARNAudioProtocol> client;
    std::unique_ptr<RecordingPlayer> player;
};
}  // namespace

TEST_F(RecordingPlayerTest, TheRadioOnTheFrequencyHearsTheRecordingAsTheStationOncePerPeriod)
{
    const auto recording = SteppedTone(23);  // 460 ms: four full datagrams and one of three frames
    RecordingPlayer::Options options;
    options.frequencyKHz = 118700;
    options.callsign = "EDDM_TWR";
    options.every = 1500ms;
    options.poll = 20ms;
    const auto begun = std::chrono::steady_clock::now();
    player = std::make_unique<RecordingPlayer>(server(), recording, options);
    // COM1 on the tower, COM2 elsewhere.
    Tune({AudioTransceiver{0, 122800, 48.35, 11.78, 3000, 43.0, 0.0f},
          AudioTransceiver{1, 118700, 48.35, 11.78, 3000, 43.0, 0.0f}});

    ASSERT_TRUE(host->WaitUntil([&] { return Ends() >= 1; }, 10s)) << host->received().size() << " datagrams";
    const auto first = FirstTransmission();
    ASSERT_EQ(first.size(), 5u);
    std::vector<std::vector<int16_t>> heard;
    for (const auto& rx : first)
    {
        EXPECT_EQ(rx.radio, 1u);
        EXPECT_EQ(rx.station, "EDDM_TWR");
        EXPECT_DOUBLE_EQ(rx.level, -50.0);
        heard.push_back(rx.pcm);
    }
    // Five frames a datagram; the client fills what a short datagram lacks with silence.
    std::vector<double> heardSamples = Flatten(heard);
    heardSamples.resize(recording.size() * kFrame);
    EXPECT_GT(BestCorrelation(Flatten(recording), heardSamples), 0.9);

    // Sent in real time, then again a period after the first began, not before.
    ASSERT_TRUE(host->WaitUntil([&] { return Ends() >= 2; }, 10s));
    EXPECT_GE(std::chrono::steady_clock::now() - begun, 1500ms);
    EXPECT_EQ(player->transmissions(), 2u);
    EXPECT_EQ(host->received().size(), 10u);
}

struct EchoTest : RecordingPlayerTest
{
    VoiceTestServer::Options ServerOptions() const override
    {
        VoiceTestServer::Options options;
        options.echoVoice = true;
        options.echoMaxFrames = 25;  // 500 ms
        return options;
    }

    void Transmit(const std::vector<std::vector<int16_t>>& frames, bool end)
    {
        for (size_t i = 0; i < frames.size(); ++i)
            host->Locked([&] { client->enqueueTXVoiceData(frames[i].data(), end && i + 1 == frames.size()); });
    }

    // The frames heard in the transmissions that ended so far.
    std::vector<std::vector<std::vector<int16_t>>> HeardTransmissions()
    {
        std::vector<std::vector<std::vector<int16_t>>> out(1);
        for (const auto& rx : host->received())
        {
            EXPECT_EQ(rx.station, "ECHO");
            EXPECT_EQ(rx.radio, 0u);
            out.back().push_back(rx.pcm);
            if (rx.end)
                out.emplace_back();
        }
        out.pop_back();
        return out;
    }
};

// A client that transmits hears nothing: the echo of what went on while it talked would be lost.
// So the whole transmission comes back after its end, cut at the limit.
TEST_F(EchoTest, TheWholeTransmissionComesBackAfterItsEndUpToTheLimit)
{
    Tune({AudioTransceiver{0, 122800, 48.35, 11.78, 3000, 43.0, 0.0f}});
    const auto talk = SteppedTone(40);  // 800 ms
    const std::vector<std::vector<int16_t>> talking(talk.begin(), talk.begin() + 35);
    Transmit(talking, false);
    ASSERT_TRUE(server().waitFor(
        [](const auto& all) {
            return std::count_if(all.begin(), all.end(), [](const auto& d) { return d.type == 4; }) >= 7;
        },
        5s));
    EXPECT_FALSE(host->WaitUntil([&] { return !host->received().empty(); }, 300ms)) << "echoed while talking";

    Transmit({talk.begin() + 35, talk.end()}, true);
    ASSERT_TRUE(host->WaitUntil([&] { return Ends() >= 1; }, 10s));
    auto heard = HeardTransmissions();
    ASSERT_EQ(heard.size(), 1u);
    std::vector<double> heardSamples = Flatten(heard[0]);
    EXPECT_EQ(heardSamples.size(), 25 * kFrame) << "the first 500 ms, the limit";
    const std::vector<std::vector<int16_t>> kept(talk.begin(), talk.begin() + 25);
    EXPECT_GT(BestCorrelation(Flatten(kept), heardSamples), 0.9);

    // The next transmission is echoed on its own, from its own beginning.
    const auto again = SteppedTone(10);
    Transmit(again, true);
    ASSERT_TRUE(host->WaitUntil([&] { return Ends() >= 2; }, 10s));
    heard = HeardTransmissions();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(Flatten(heard[1]).size(), 10 * kFrame);
    EXPECT_GT(BestCorrelation(Flatten(again), Flatten(heard[1])), 0.9);
}

TEST(RecordingPlayerWav, TheDemoTransmissionLoadsAsTwentyMillisecondFrames)
{
    const auto frames = RecordingPlayer::LoadWav(DEMO_TRANSMISSION_FILE);
    // A few seconds of speech, short enough for the repository.
    EXPECT_GT(frames.size(), 100u);
    EXPECT_LT(frames.size(), 500u);
    double energy = 0;
    for (const auto& frame : frames)
    {
        ASSERT_EQ(frame.size(), kFrame);
        for (int16_t s : frame)
            energy += double(s) * s;
    }
    EXPECT_GT(std::sqrt(energy / (frames.size() * kFrame)), 500.0);  // speech, not silence
}

TEST(RecordingPlayerWav, FilesThatAreNotEightKilohertzMonoPcmAreRefusedWithTheReason)
{
    auto wav = [](uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes,
                  uint32_t declaredDataBytes) {
        std::string b = "RIFF";
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                b += char((v >> (8 * i)) & 0xFF);
        };
        auto u16 = [&](uint16_t v) {
            b += char(v & 0xFF);
            b += char(v >> 8);
        };
        u32(36 + dataBytes);
        b += "WAVEfmt ";
        u32(16);
        u16(format);
        u16(channels);
        u32(rate);
        u32(rate * channels * bits / 8);
        u16(uint16_t(channels * bits / 8));
        u16(bits);
        b += "data";
        u32(declaredDataBytes);
        b += std::string(dataBytes, '\x01');
        return b;
    };
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"good, 1.5 frames", wav(1, 1, 8000, 16, 480, 480), nullptr},
        {"not RIFF", "RIFX" + wav(1, 1, 8000, 16, 320, 320).substr(4), "not a WAV file"},
        {"stereo", wav(1, 2, 8000, 16, 320, 320), "16-bit PCM, mono, 8000 Hz"},
        {"44.1 kHz", wav(1, 1, 44100, 16, 320, 320), "16-bit PCM, mono, 8000 Hz"},
        {"8 bits", wav(1, 1, 8000, 8, 320, 320), "16-bit PCM, mono, 8000 Hz"},
        {"float", wav(3, 1, 8000, 16, 320, 320), "16-bit PCM, mono, 8000 Hz"},
        {"data past the end", wav(1, 1, 8000, 16, 320, 100000), "past the end"},
        {"no sound", wav(1, 1, 8000, 16, 0, 0), "no sound"},
        {"empty", "", "not a WAV file"},
    };
    const auto path =
        std::filesystem::temp_directory_path() / ("recording_player_" + std::to_string(::getpid()) + ".wav");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary) << c.bytes;
        if (!c.reason)
        {
            const auto frames = RecordingPlayer::LoadWav(path.string());
            ASSERT_EQ(frames.size(), 2u);
            EXPECT_EQ(frames[1][79], 0x0101);
            EXPECT_EQ(frames[1][80], 0);  // padded with silence
            continue;
        }
        try
        {
            RecordingPlayer::LoadWav(path.string());
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    std::filesystem::remove(path);
    EXPECT_THROW(RecordingPlayer::LoadWav(path.string()), std::runtime_error);  // a file that is not there
}
