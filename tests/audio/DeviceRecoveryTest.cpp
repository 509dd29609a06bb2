// Voice across a sound server that dies and comes back: the pipelines stop at once instead of
// reporting the loss 50 times a second, the loss and the recovery are logged once each, and
// capture and playback resume without the pilot choosing the devices again.
// Its own process: it kills its sound server (one that sends audio over its socket only).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <fstream>
#include <iterator>
#include <sstream>
#include <tuple>
#include <thread>

#include "HeadlessAudio.h"
#include "common/LogUtility.h"
#include "vembrel/audio/Audio.h"
#include "vembrel/audio/RadioStack.h"
#include "vembrel/audio/VoiceManager.h"
#include "vembrel/audio/playback/Radio.h"

using namespace std::chrono_literals;
using HeadlessAudio::CountLines;

namespace
{
struct CountingTarget : CaptureTarget
{
    void enqueueTXVoiceData(GstBuffer*) override { ++buffers; }
    std::atomic<size_t> buffers{0};
};

// The microphone and speaker of the test's sound server: the monitor of its null sink, and the sink.
void UseTheNullDevices(RadioStack& stack)
{
    AudioDevice input;
    input.id = "vmic.monitor";
    input.input = true;
    stack.setInputDevice(input);
    AudioDevice output;
    output.id = "vsink";
    output.output = true;
    stack.setOutputDevice(output);
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sound library's loop threads in this process (each its own thread, named so by the library).
size_t SoundLoopThreads()
{
    size_t count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        if (ReadFile(task.path() / "comm") == "threaded-ml\n")
            ++count;
    return count;
}

size_t OpenFiles()
{
    const std::filesystem::directory_iterator files("/proc/self/fd");
    return static_cast<size_t>(std::distance(begin(files), end(files)));
}

// Kills the sound server once, when the next start has opened the speaker: after the start's check
// that the server answers, before the microphone opens. Runs in the stack's loop thread, inside the
// start.
struct KillAsTheSpeakerOpens
{
    explicit KillAsTheSpeakerOpens(HeadlessAudio::PulseAudio& pulse) : pulse(pulse) {}

    static GstBusSyncReply OnMessage(GstBus*, GstMessage* message, gpointer data)
    {
        auto* self = static_cast<KillAsTheSpeakerOpens*>(data);
        if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_STATE_CHANGED ||
            std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) != "audio-output")
            return GST_BUS_PASS;
        GstState before = GST_STATE_VOID_PENDING;
        GstState now = GST_STATE_VOID_PENDING;
        gst_message_parse_state_changed(message, &before, &now, nullptr);
        if (before == GST_STATE_NULL && now == GST_STATE_READY && self->armed.exchange(false))
        {
            self->pulse.Kill();
            self->killed = true;
        }
        return GST_BUS_PASS;
    }

    HeadlessAudio::PulseAudio& pulse;
    std::atomic<bool> armed{false};
    std::atomic<bool> killed{false};
};
}  // namespace

TEST(DeviceRecovery, CaptureResumesAfterTheSoundServerRestartsAndTheOutageIsLoggedOnce)
{
    HeadlessAudio::PulseAudio pulse(HeadlessAudio::PulseAudio::Transfer::SocketOnly);
    gst_init(nullptr, nullptr);
    const auto logPath =
        std::filesystem::temp_directory_path() / ("tarvelin_recovery_" + std::to_string(getpid()) + ".log");
    sLog->SetLogPath(logPath);

    CountingTarget target;
    RadioStack stack(&target);
    stack.playback().registerRadio(0, std::make_shared<Radio>(&stack.playback(), "VHF1"));
    stack.setRetryPeriods(100ms, 400ms);
    stack.setActive(true);
    UseTheNullDevices(stack);
    std::thread loop([&] { stack.run(); });

    ASSERT_TRUE(HeadlessAudio::WaitFor([&] { return target.buffers > 10; }, 10s));
    pulse.Kill();
    EXPECT_TRUE(HeadlessAudio::WaitFor([&] { return stack.devicesLost(); }, 5s));
    // An outage of a second and a half: several tries at 100 to 400 ms find no server.
    std::this_thread::sleep_for(1500ms);
    const size_t beforeRestart = target.buffers;
    pulse.Start();
    EXPECT_TRUE(
        HeadlessAudio::WaitFor([&] { return !stack.devicesLost() && target.buffers > beforeRestart + 10; }, 15s))
        << target.buffers << " buffers, lost " << stack.devicesLost();
    // Playback is back too (on its device, paused while nothing is heard), and the devices are
    // still the chosen ones.
    GstState playback = GST_STATE_NULL;
    gst_element_get_state(stack.pipelineRx(), &playback, nullptr, 5 * GST_SECOND);
    EXPECT_EQ(playback, GST_STATE_PAUSED);
    EXPECT_EQ(stack.inputDevice().id, "vmic.monitor");

    stack.stop();
    loop.join();
    const std::string log = ReadFile(logPath);
    sLog->SetLogPath({});
    std::filesystem::remove(logPath);
    EXPECT_EQ(CountLines(log, "Audio devices lost"), 1u) << log;
    EXPECT_EQ(CountLines(log, "Audio devices are back"), 1u) << log;
    // The dead capture source no longer floods the log.
    EXPECT_LT(CountLines(log, "Disconnected"), 10u) << log;
}

// Resting (nothing heard, nobody transmitting) both pipelines hold their devices paused; a sound
// server lost meanwhile is still noticed and recovered from, so the next transmission finds
// capture ready.
TEST(DeviceRecovery, ARestingStackRecoversTooAndCapturesWithTheNextTransmission)
{
    HeadlessAudio::PulseAudio pulse(HeadlessAudio::PulseAudio::Transfer::SocketOnly);
    gst_init(nullptr, nullptr);
    CountingTarget target;
    RadioStack stack(&target);
    stack.playback().registerRadio(0, std::make_shared<Radio>(&stack.playback(), "VHF1"));
    stack.setRetryPeriods(100ms, 400ms);
    stack.setCaptureOpen(false);
    stack.setActive(true);
    UseTheNullDevices(stack);
    std::thread loop([&] { stack.run(); });
    const auto capture = [&] {
        GstState current = GST_STATE_VOID_PENDING;
        gst_element_get_state(stack.pipelineTx(), &current, nullptr, 0);
        return current;
    };
    // The new capture stream plays until its first buffer, then rests.
    ASSERT_TRUE(HeadlessAudio::WaitFor([&] { return stack.running() && capture() == GST_STATE_PAUSED; }, 10s));
    EXPECT_EQ(target.buffers, 0u);

    pulse.Kill();
    EXPECT_TRUE(HeadlessAudio::WaitFor([&] { return stack.devicesLost(); }, 5s));
    pulse.Start();
    EXPECT_TRUE(HeadlessAudio::WaitFor(
        [&] { return !stack.devicesLost() && stack.running() && capture() == GST_STATE_PAUSED; }, 15s));

    stack.setCaptureOpen(true);
    EXPECT_TRUE(HeadlessAudio::WaitFor([&] { return target.buffers > 10; }, 5s));
    stack.stop();
    loop.join();
}

TEST(DeviceRecovery, AnIdleStackUsesTheSoundServerThatCameBackWhileItWasIdle)
{
    HeadlessAudio::PulseAudio pulse(HeadlessAudio::PulseAudio::Transfer::SocketOnly);
    gst_init(nullptr, nullptr);
    CountingTarget target;
    RadioStack stack(&target);
    stack.playback().registerRadio(0, std::make_shared<Radio>(&stack.playback(), "VHF1"));
    stack.setRetryPeriods(100ms, 400ms);
    UseTheNullDevices(stack);
    std::thread loop([&] { stack.run(); });

    // Voice played once, then went idle; the sound server restarts while nothing plays.
    stack.setActive(true);
    ASSERT_TRUE(HeadlessAudio::WaitFor([&] { return target.buffers > 10; }, 10s));
    stack.setActive(false);
    ASSERT_TRUE(HeadlessAudio::WaitFor([&] { return !stack.running(); }, 5s));
    // A stack that says it stopped holds nothing of the sound server any more: a server that dies
    // while a capture source is still being taken down can hang its teardown for good.
    for (GstElement* pipeline : {stack.pipelineRx(), stack.pipelineTx()})
    {
        GstState state = GST_STATE_VOID_PENDING;
        GstState pending = GST_STATE_VOID_PENDING;
        gst_element_get_state(pipeline, &state, &pending, 0);
        EXPECT_EQ(state, GST_STATE_NULL);
        EXPECT_EQ(pending, GST_STATE_VOID_PENDING);
    }
    pulse.Kill();
    std::this_thread::sleep_for(500ms);
    pulse.Start();

    const size_t before = target.buffers;
    stack.setActive(true);
    EXPECT_TRUE(HeadlessAudio::WaitFor([&] { return target.buffers > before + 10; }, 10s))
        << target.buffers - before << " buffers, lost " << stack.devicesLost();
    GstState playback = GST_STATE_NULL;
    gst_element_get_state(stack.pipelineRx(), &playback, nullptr, 5 * GST_SECOND);
    EXPECT_EQ(playback, GST_STATE_PAUSED);  // on its device; quiet
    EXPECT_FALSE(stack.devicesLost());
    stack.stop();
    loop.join();
}

// The sound server restarts without the headset the pilot chose (unplugged while it was down):
// voice plays and captures on the server's default devices within a few seconds, the log names the
// missing headset once for each side, and voice goes back to the headset when it appears again.
// The headset's microphone is the monitor of its sink here.
TEST(DeviceRecovery, AChosenHeadsetMissingAfterARestartGivesWayToTheDefaultsUntilItIsBack)
{
    HeadlessAudio::PulseAudio pulse(HeadlessAudio::PulseAudio::Transfer::SocketOnly);
    gst_init(nullptr, nullptr);
    const auto logPath =
        std::filesystem::temp_directory_path() / ("tarvelin_missing_" + std::to_string(getpid()) + ".log");
    sLog->SetLogPath(logPath);
    const auto plugIn = [] {
        HeadlessAudio::Run("pactl load-module module-null-sink sink_name=vheadset >/dev/null 2>&1");
    };
    plugIn();

    CountingTarget target;
    RadioStack stack(&target);
    stack.playback().registerRadio(0, std::make_shared<Radio>(&stack.playback(), "VHF1"));
    const VoiceSettings settings;  // the pauses between tries that a pilot has
    stack.setRetryPeriods(settings.deviceRetryFirst, settings.deviceRetryLongest);
    AudioDevice input;
    input.id = "vheadset.monitor";
    input.input = true;
    stack.setInputDevice(input);
    AudioDevice output;
    output.id = "vheadset";
    output.output = true;
    stack.setOutputDevice(output);
    stack.setActive(true);
    std::thread loop([&] { stack.run(); });
    // Where each pipeline's stream is, as the sound server tells.
    const auto streamDevice = [](GstElement* pipeline, const char* element) {
        GstElement* found = gst_bin_get_by_name(GST_BIN(pipeline), element);
        gchar* device = nullptr;
        g_object_get(found, "current-device", &device, nullptr);
        const std::string name = device ? device : "";
        g_free(device);
        gst_object_unref(found);
        return name;
    };
    const auto on = [&](const std::string& sink, const std::string& source) {
        return streamDevice(stack.pipelineRx(), "audio-output") == sink &&
               streamDevice(stack.pipelineTx(), "input") == source;
    };
    const auto captures = [&] {
        const size_t before = target.buffers;
        return HeadlessAudio::WaitFor([&] { return target.buffers > before + 10; }, 10s);
    };
    ASSERT_TRUE(captures());
    ASSERT_TRUE(HeadlessAudio::WaitFor([&] { return on("vheadset", "vheadset.monitor"); }, 5s));

    pulse.Kill();
    ASSERT_TRUE(HeadlessAudio::WaitFor([&] { return stack.devicesLost(); }, 5s));
    std::this_thread::sleep_for(2s);  // the server is down a while
    pulse.Start();
    const auto trim = [](std::string text) { return text.substr(0, text.find_first_of("\r\n")); };
    const std::string defaultSink = trim(HeadlessAudio::Run("pactl get-default-sink"));
    const std::string defaultSource = trim(HeadlessAudio::Run("pactl get-default-source"));
    EXPECT_TRUE(HeadlessAudio::WaitFor([&] { return on(defaultSink, defaultSource); }, 5s))
        << "playback on \"" << streamDevice(stack.pipelineRx(), "audio-output") << "\", capture on \""
        << streamDevice(stack.pipelineTx(), "input") << "\", lost " << stack.devicesLost();
    EXPECT_TRUE(captures());

    plugIn();
    EXPECT_TRUE(HeadlessAudio::WaitFor([&] { return on("vheadset", "vheadset.monitor"); }, 5s))
        << "playback on \"" << streamDevice(stack.pipelineRx(), "audio-output") << "\", capture on \""
        << streamDevice(stack.pipelineTx(), "input") << "\"";
    EXPECT_TRUE(captures());
    EXPECT_FALSE(stack.devicesLost());
    EXPECT_EQ(stack.outputDevice().id, "vheadset");
    EXPECT_EQ(stack.inputDevice().id, "vheadset.monitor");

    stack.stop();
    loop.join();
    const std::string log = ReadFile(logPath);
    sLog->SetLogPath({});
    std::filesystem::remove(logPath);
    EXPECT_EQ(CountLines(log, "\"vheadset\" is missing"), 1u) << log;
    EXPECT_EQ(CountLines(log, "\"vheadset.monitor\" is missing"), 1u) << log;
    EXPECT_EQ(CountLines(log, "\"vheadset\" is back"), 1u) << log;
    EXPECT_EQ(CountLines(log, "\"vheadset.monitor\" is back"), 1u) << log;
}

// A sound server that dies as voice starts, after the speaker opened and before the microphone
// does: the start fails, and voice plays again once the server is back. The capture source whose
// opening failed keeps the sound library's loop thread (and its wake-up pipe) for good, the
// library's own leftover; the failed start's end did not leave it at that but opened the source
// once more, which failed as well and left a second loop behind with every such death.
TEST(DeviceRecovery, AServerThatDiesAsVoiceStartsLeavesNoSoundLoopOfTheStacksOwn)
{
    HeadlessAudio::PulseAudio pulse(HeadlessAudio::PulseAudio::Transfer::SocketOnly);
    gst_init(nullptr, nullptr);
    KillAsTheSpeakerOpens killer(pulse);
    CountingTarget target;
    RadioStack stack(&target);
    stack.playback().registerRadio(0, std::make_shared<Radio>(&stack.playback(), "VHF1"));
    stack.setRetryPeriods(100ms, 400ms);
    UseTheNullDevices(stack);
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(stack.pipelineRx()));
    gst_bus_set_sync_handler(bus, KillAsTheSpeakerOpens::OnMessage, &killer, nullptr);
    gst_object_unref(bus);
    std::thread loop([&] { stack.run(); });
    const auto playsAgain = [&] {
        const size_t before = target.buffers;
        return HeadlessAudio::WaitFor([&] { return !stack.devicesLost() && target.buffers > before + 10; }, 15s);
    };
    const auto goesIdle = [&] {
        stack.setActive(false);
        return HeadlessAudio::WaitFor([&] { return !stack.running(); }, 5s);
    };

    // Voice has played once and is idle: its pipelines and their loops are gone (a loop thread
    // just stopped can still be listed for a moment).
    stack.setActive(true);
    ASSERT_TRUE(playsAgain());
    ASSERT_TRUE(goesIdle());
    ASSERT_TRUE(HeadlessAudio::WaitFor([] { return SoundLoopThreads() == 0; }, 5s)) << SoundLoopThreads();
    const size_t filesBefore = OpenFiles();

    constexpr size_t kDeaths = 3;
    for (size_t death = 1; death <= kDeaths; ++death)
    {
        killer.killed = false;
        killer.armed = true;
        stack.setActive(true);
        ASSERT_TRUE(HeadlessAudio::WaitFor([&] { return killer.killed && stack.devicesLost(); }, 10s)) << death;
        pulse.Start();
        ASSERT_TRUE(playsAgain()) << death;
        ASSERT_TRUE(goesIdle()) << death;
    }
    // At most the library's own leftover per death, none of the stack's.
    EXPECT_TRUE(HeadlessAudio::WaitFor([] { return SoundLoopThreads() <= kDeaths; }, 5s))
        << SoundLoopThreads() << " sound loop threads left behind by " << kDeaths << " deaths";
    const size_t loopsLeft = SoundLoopThreads();
    EXPECT_LE(OpenFiles(), filesBefore + 2 * loopsLeft) << "files left behind by " << kDeaths << " deaths";
    stack.stop();
    loop.join();
}

// A pipeline change that waits for the sound server holds the stack's other changes, but not the
// threads that ask what the stack reports or choose a device: the device listing and the pilot's
// choice come from threads the simulator's stop waits for. A server that stops answering makes
// capture's pause wait every time; a server that dies during a capture can make the sound library
// wait for good.
TEST(DeviceRecovery, ReportsAndDeviceChoicesDoNotWaitForAPipelineChangeTheSoundServerHolds)
{
    HeadlessAudio::PulseAudio pulse(HeadlessAudio::PulseAudio::Transfer::SocketOnly);
    gst_init(nullptr, nullptr);
    CountingTarget target;
    RadioStack stack(&target);
    stack.playback().registerRadio(0, std::make_shared<Radio>(&stack.playback(), "VHF1"));
    UseTheNullDevices(stack);
    std::thread loop([&] { stack.run(); });
    stack.setActive(true);
    ASSERT_TRUE(HeadlessAudio::WaitFor([&] { return target.buffers > 10; }, 10s));

    pulse.Freeze();
    stack.setActive(false);  // the loop thread stops the pipelines: capture's pause waits for the server
    const auto changing = [&] {
        GstState state = GST_STATE_VOID_PENDING;
        GstState pending = GST_STATE_VOID_PENDING;
        gst_element_get_state(stack.pipelineTx(), &state, &pending, 0);
        return pending != GST_STATE_VOID_PENDING;
    };
    ASSERT_TRUE(HeadlessAudio::WaitFor(changing, 10s));
    auto reported = std::async(std::launch::async, [&] {
        const auto report = std::make_tuple(stack.devicesLost(), stack.inputDevice().id, stack.outputDevice().id);
        AudioDevice input;
        input.id = "vsink.monitor";
        input.input = true;
        stack.setInputDevice(input);
        return report;
    });
    // The sound library gives up on an unanswered question after its own time-out: a thread that
    // waited for the stop comes back only then, when the stop has ended.
    ASSERT_EQ(reported.wait_for(90s), std::future_status::ready);
    EXPECT_TRUE(changing()) << "the stack's report or the device choice waited for the pipelines' stop";
    EXPECT_EQ(reported.get(), std::make_tuple(false, std::string("vmic.monitor"), std::string("vsink")));
    EXPECT_EQ(stack.inputDevice().id, "vsink.monitor");
    pulse.Kill();  // the pause fails, the stop ends
    // The choice reaches the capture source once the stop let go of the stack.
    const auto sourceDevice = [&] {
        GstElement* input = gst_bin_get_by_name(GST_BIN(stack.pipelineTx()), "input");
        gchar* device = nullptr;
        g_object_get(input, "device", &device, nullptr);
        const std::string id = device ? device : "";
        g_free(device);
        gst_object_unref(input);
        return id;
    };
    EXPECT_TRUE(HeadlessAudio::WaitFor([&] { return sourceDevice() == "vsink.monitor"; }, 10s)) << sourceDevice();
    stack.stop();
    loop.join();
}

TEST(DeviceRecovery, IdleVoiceListsTheDevicesOfTheSoundServerThatCameBack)
{
    HeadlessAudio::PulseAudio pulse(HeadlessAudio::PulseAudio::Transfer::SocketOnly);
    VoiceSettings settings;
    settings.deviceRetryFirst = 100ms;
    settings.deviceRetryLongest = 400ms;
    Audio audio(settings);
    audio.registerRadio(0, "VHF1", true, 1.0);
    audio.start();
    const auto has = [&](const std::string& id) {
        for (const auto& device : audio.listAudioDevices())
            if (device->id == id)
                return true;
        return false;
    };
    ASSERT_TRUE(has("vsink"));
    pulse.Kill();
    pulse.Start();
    HeadlessAudio::Run("pactl load-module module-null-sink sink_name=vnew >/dev/null 2>&1");
    EXPECT_TRUE(HeadlessAudio::WaitFor([&] { return has("vnew"); }, 10s));
    audio.stop();
}

// The sound library can hang for good in its own teardown when its server goes away in the middle
// of a capture. A server that stops answering while voice plays does the same every time: the stop
// then gives up after its time-out, says so in the log, and the manager can still be deleted, so
// that the simulator's exit is never held by voice.
TEST(DeviceRecovery, AVoiceStopThatTheSoundLibraryHangsIsGivenUpAndLogged)
{
    HeadlessAudio::PulseAudio pulse;
    const auto logPath =
        std::filesystem::temp_directory_path() / ("tarvelin_hung_stop_" + std::to_string(getpid()) + ".log");
    sLog->SetLogPath(logPath);
    VoiceSettings settings;
    settings.stopTimeout = 1s;
    auto voice = std::make_unique<VoiceManager>(settings);
    voice->initialize("", "", "", true, 50, 50);
    voice->setAudioLocalTest(true);  // both pipelines play, with no voice server
    RadioStack& stack = voice->audio().radioStack();
    const auto playing = [&](GstElement* pipeline) {
        GstState state = GST_STATE_VOID_PENDING;
        gst_element_get_state(pipeline, &state, nullptr, 0);
        return state == GST_STATE_PLAYING;
    };
    ASSERT_TRUE(HeadlessAudio::WaitFor(
        [&] { return stack.running() && playing(stack.pipelineRx()) && playing(stack.pipelineTx()); }, 10s));
    // Playing pipelines are not yet playing to the server: the sink keeps its stream corked until it
    // holds enough audio, and a corked stream's stop needs no answer from the server. Only once the
    // server plays the stream does a stop wait for it.
    std::string streams;
    ASSERT_TRUE(HeadlessAudio::WaitFor(
        [&] {
            streams = HeadlessAudio::Run("pactl list sink-inputs 2>&1");
            return streams.find("Corked: no") != std::string::npos;
        },
        10s))
        << streams;

    pulse.Freeze();
    // Bounded, not timed: a stop that waited for the sound library would never return.
    auto ended = std::async(std::launch::async, [&] {
        voice->shutdown();
        voice.reset();
    });
    const bool returned = ended.wait_for(30s) == std::future_status::ready;
    pulse.Kill();  // lets the library go on, into the hub that was kept for it
    ASSERT_TRUE(returned) << "the voice stop waited for the sound library";
    const std::string log = ReadFile(logPath);
    sLog->SetLogPath({});
    std::filesystem::remove(logPath);
    EXPECT_EQ(CountLines(log, "Voice did not stop within 1000 ms"), 1u) << log << "\nstreams when frozen:\n" << streams;
}
