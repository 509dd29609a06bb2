// Voice follows the pilot's speaker as it goes and comes, judged by what is heard on the sinks: a
// station talks through the test voice server the whole time, and each sink's monitor is recorded.
// Whatever the pilot chose or the sound server's default is, when it goes voice is heard within a
// few seconds on what is there, the log says so once, and when it comes back voice goes back to
// it. The pilot's own pauses between tries. Its own process: each test kills or changes its own
// sound server (one that sends audio over its socket only, see PrivateSoundServer.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "HeadlessAudio.h"
#include "VoiceTalker.h"
#include "VoiceTestServer.h"
#include "common/LogUtility.h"
#include "vembrel/audio/Audio.h"
#include "vembrel/audio/VoiceManager.h"

using namespace std::chrono_literals;
using namespace HeadlessAudio;

namespace
{
constexpr double kToneHz = 500;
constexpr auto kBackWithin = 5s;

std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

struct DeviceFollowing : ::testing::Test
{
    void SetUp() override
    {
        pulse = std::make_unique<PulseAudio>(PulseAudio::Transfer::SocketOnly);
        gst_init(nullptr, nullptr);
        logPath = std::filesystem::temp_directory_path() /
                  ("tarvelin_following_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log");
        sLog->SetLogPath(logPath);
    }

    void TearDown() override
    {
        talker.reset();
        if (voice)
            voice->shutdown();
        voice.reset();
        sLog->SetLogPath({});
        std::filesystem::remove(logPath);
    }

    // Voice connected with `output` chosen, a station talking on COM1.
    void Start(const std::string& output)
    {
        VoiceSettings settings;
        settings.serverSignatureKey = server.signaturePublicKeyHex();
        settings.protocolTickEvery = 5;
        settings.connectTimeout = 3s;
        voice = std::make_unique<VoiceManager>(settings);
        voice->initialize("", output, "", false, 100, 100);
        voice->setCredentials("1234567", "pw", "DLH123");
        voice->connect("127.0.0.1:" + std::to_string(server.port()));
        ASSERT_TRUE(WaitFor([&] { return voice->audio().isConnectedZARN(); }, 10s));
        talker = std::make_unique<Talker>(server, std::vector<VoiceTestServer::RxTransceiver>{{0, -50.0, 0.0, 0.0}},
                                          "EDDF_TWR", kToneHz);
    }

    // Seconds from `since` until the station is heard on `sink` (a recording of its monitor made
    // now), or a negative number when it was not heard within `limit` of `since`.
    static double HeardAfter(const std::string& sink, std::chrono::steady_clock::time_point since,
                             std::chrono::milliseconds limit = kBackWithin)
    {
        Recorder recorder(sink + ".monitor");
        const auto deadline = since + limit;
        while (std::chrono::steady_clock::now() < deadline)
        {
            // The tone in the last tenth of a second recorded.
            const size_t size = recorder.size();
            if (size >= 800 && ToneAmplitude(recorder.since(size - 800), kToneHz) > 1000)
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    // A headset: its sink; its module's index.
    static std::string PlugIn(const std::string& name)
    {
        return FirstLine(HeadlessAudio::Run("pactl load-module module-null-sink sink_name=" + name + " 2>/dev/null"));
    }
    static void Unplug(const std::string& module)
    {
        HeadlessAudio::Run("pactl unload-module " + module + " >/dev/null 2>&1");
    }
    static std::string DefaultSink() { return FirstLine(HeadlessAudio::Run("pactl get-default-sink")); }

    std::string Log() const
    {
        std::ifstream in(logPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static void Report(const char* what, double seconds)
    {
        std::printf("voice back after %.2f s: %s\n", seconds, what);
    }

    std::unique_ptr<PulseAudio> pulse;
    VoiceTestServer server;
    std::unique_ptr<VoiceManager> voice;
    std::unique_ptr<Talker> talker;
    std::filesystem::path logPath;
};
}  // namespace

// Nothing chosen: the output follows the default onto a headset, and the server restarts without
// it. The output element kept the sink its stream had been moved to, and voice stayed dead.
TEST_F(DeviceFollowing, TheDefaultFollowedOntoAHeadsetThatIsGoneAfterARestart)
{
    PlugIn("vheadset");
    Start("");
    ASSERT_GT(HeardAfter("vsink", std::chrono::steady_clock::now(), 10s), 0);
    HeadlessAudio::Run("pactl set-default-sink vheadset");
    ASSERT_GT(HeardAfter("vheadset", std::chrono::steady_clock::now()), 0);

    pulse->Kill();
    pulse->Start();
    const double back = HeardAfter(DefaultSink(), std::chrono::steady_clock::now());
    Report("the default followed onto a headset, restarted without it", back);
    EXPECT_GT(back, 0) << "not heard on the default \"" << DefaultSink() << "\" within 5 s of the restart";

    PlugIn("vheadset");
    HeadlessAudio::Run("pactl set-default-sink vheadset");
    const double onHeadset = HeardAfter("vheadset", std::chrono::steady_clock::now());
    Report("the headset made the default again", onHeadset);
    EXPECT_GT(onHeadset, 0);
    // An outage of a few seconds leaves a readable log.
    EXPECT_LT(CountLines(Log(), "GStreamer"), 100u) << Log();
}

// A chosen headset missing after a restart, in a session whose device listing ran while voice
// played (the settings list the devices every 50 s): that listing's provider, kept started,
// still named the headset, and voice tried it until the next listing.
TEST_F(DeviceFollowing, AChosenHeadsetMissingAfterARestartInAnOlderSession)
{
    PlugIn("vheadset");
    Start("vheadset");
    ASSERT_GT(HeardAfter("vheadset", std::chrono::steady_clock::now(), 10s), 0);
    bool listed = false;
    for (const auto& device : voice->listDevices())
        listed = listed || device->id == "vheadset";
    ASSERT_TRUE(listed);

    pulse->Kill();
    pulse->Start();
    const double back = HeardAfter(DefaultSink(), std::chrono::steady_clock::now());
    Report("a chosen headset missing after a restart", back);
    EXPECT_GT(back, 0) << "not heard on the default \"" << DefaultSink() << "\" within 5 s of the restart";

    PlugIn("vheadset");
    const double again = HeardAfter("vheadset", std::chrono::steady_clock::now());
    Report("the chosen headset back", again);
    EXPECT_GT(again, 0);
    const std::string log = Log();
    EXPECT_EQ(CountLines(log, "\"vheadset\" is missing"), 1u) << log;
    EXPECT_EQ(CountLines(log, "\"vheadset\" is back"), 1u) << log;
}

// A chosen headset unplugged while the server runs on (its module unloaded), and plugged in again.
TEST_F(DeviceFollowing, AChosenHeadsetUnpluggedAndBack)
{
    const std::string module = PlugIn("vheadset");
    Start("vheadset");
    ASSERT_GT(HeardAfter("vheadset", std::chrono::steady_clock::now(), 10s), 0);

    Unplug(module);
    const double back = HeardAfter(DefaultSink(), std::chrono::steady_clock::now());
    Report("a chosen headset unplugged", back);
    EXPECT_GT(back, 0) << "not heard on the default \"" << DefaultSink() << "\" within 5 s of the unplug";

    PlugIn("vheadset");
    const double again = HeardAfter("vheadset", std::chrono::steady_clock::now());
    Report("the unplugged headset back", again);
    EXPECT_GT(again, 0);
    const std::string log = Log();
    EXPECT_EQ(CountLines(log, "\"vheadset\" is missing"), 1u) << log;
    EXPECT_EQ(CountLines(log, "\"vheadset\" is back"), 1u) << log;
    EXPECT_LT(CountLines(log, "GStreamer"), 100u) << log;
}

// A chosen headset missing as voice starts (stored in the settings), plugged in later.
TEST_F(DeviceFollowing, AChosenHeadsetMissingAtTheStartAndPluggedInLater)
{
    Start("vheadset");
    const double first = HeardAfter(DefaultSink(), std::chrono::steady_clock::now(), 10s);
    Report("a chosen headset missing at the start (from the connection)", first);
    EXPECT_GT(first, 0);

    PlugIn("vheadset");
    const double again = HeardAfter("vheadset", std::chrono::steady_clock::now());
    Report("the headset missing at the start plugged in", again);
    EXPECT_GT(again, 0) << "not heard on the chosen headset within 5 s of its appearing";
    const std::string log = Log();
    EXPECT_EQ(CountLines(log, "\"vheadset\" is missing"), 1u) << log;
    EXPECT_EQ(CountLines(log, "\"vheadset\" is back"), 1u) << log;
}
