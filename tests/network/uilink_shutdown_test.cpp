// Closing the UI link while a user interface floods it: the hub stops after the message in hand,
// never with a handler still running, and the settings the flood changed are saved once a second
// and at shutdown instead of once per message.
#include "CoreHarness.h"
#include "common/ASIOCore.h"

#include "common/Buffer.h"
#include "common/LogUtility.h"

#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <limits>
#include <thread>

namespace
{
// One UI link frame: length, then the payload.
void AppendFrame(std::vector<uint8_t>& out, const Buffer& payload)
{
    const uint32_t n = payload.GetSize();
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(n >> shift));
    out.insert(out.end(), payload.GetBuffer(), payload.GetBuffer() + n);
}

// The key, then `count` volume changes, as one stream of bytes.
std::vector<uint8_t> KeyThenVolumes(const std::string& key, int count)
{
    std::vector<uint8_t> bytes;
    Buffer auth;
    auth.WriteUInt16(VembrelUIProtocol::CL_AUTHENTICATION);
    auth.WriteString(key);
    AppendFrame(bytes, auth);
    for (int i = 0; i < count; ++i)
    {
        Buffer volume;
        volume.WriteUInt16(VembrelUIProtocol::DATUM);
        volume.WriteUInt16(VembrelUIProtocol::DATUM_RADIO_VOLUME);
        volume.WriteString("1|" + std::to_string(i % 101));
        AppendFrame(bytes, volume);
    }
    return bytes;
}

// A voice whose volume calls take a while, as a busy sound server's may; it notes every call that
// ends after voice was shut down (statics: the object itself is gone by then).
std::atomic<int> gVolumeCalls{0};
std::atomic<bool> gVoiceShutDown{false};
std::atomic<int> gCallsAfterShutdown{0};

class SlowVoice : public RecordingVoiceManager
{
public:
    void setVolume(uint16_t, int) override
    {
        ++gVolumeCalls;
        std::this_thread::sleep_for(40ms);
        if (gVoiceShutDown)
            ++gCallsAfterShutdown;
    }
    void shutdown() override
    {
        gVoiceShutDown = true;
        RecordingVoiceManager::shutdown();
    }
};
}  // namespace

class UiLinkShutdownTest : public CoreHarness
{
protected:
    VembrelOptions Options() override
    {
        auto o = CoreHarness::Options();
        o.tick = std::chrono::hours(1);  // only the user interface changes the settings
        return o;
    }
    void SetUp() override
    {
        VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_XPLANE);
        gVolumeCalls = 0;
        gVoiceShutDown = false;
        gCallsAfterShutdown = 0;
        m_log = FreshDirectory("tarvelin_shutdown") / "plugin.log";
        sLog->SetLogPath(m_log);
        CoreHarness::SetUp();
    }
    void TearDown() override
    {
        CoreHarness::TearDown();
        sLog->Close();
        std::error_code ec;
        std::filesystem::remove_all(m_log.parent_path(), ec);
    }
    std::filesystem::path m_log;
};

TEST_F(UiLinkShutdownTest, TheHubStopsAfterTheMessageInHandNeverDuringOne)
{
    // Replaces the recording voice before the core starts (SetUp has started it: start it again).
    core().Stop();
    auto options = Options();
    options.voiceFactory = [] { return std::make_unique<SlowVoice>(); };
    hub().SetOptions(options);
    core().Start();

    // Thousands of volume changes queued at once: each read of the plugin holds hundreds of them.
    asio::io_context io;
    asio::ip::tcp::socket flood(io);
    flood.connect({asio::ip::make_address_v4("127.0.0.1"), UiLinkPort()});
    const std::vector<uint8_t> bytes = KeyThenVolumes(kKey, 3000);
    std::thread writer([&] {
        std::error_code error;
        asio::write(flood, asio::buffer(bytes), error);  // ends when the plugin closes
    });
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         gVolumeCalls < 3 && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(5ms);
    ASSERT_GE(gVolumeCalls.load(), 3);

    core().Stop();  // frees voice once the link is closed
    const int callsAtShutdown = gVolumeCalls;
    // Whatever the I/O thread still had queued has run.
    ASIOCore_WaitForRunningHandlers();
    EXPECT_EQ(gCallsAfterShutdown.load(), 0) << "a handler ran on after the hub freed voice";
    EXPECT_EQ(gVolumeCalls.load(), callsAtShutdown) << "the closed connection went on with its read";
    EXPECT_EQ(ReadFile(m_log).find("did not finish its handlers"), std::string::npos) << "the wait gave up";
    std::error_code ignored;
    flood.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    flood.close(ignored);
    writer.join();
}

TEST_F(UiLinkShutdownTest, SettingsFromAFloodAreSavedWithinASecondAndAtShutdown)
{
    ConfigFile& config = hub().GetConfig();
    const uint64_t savesBefore = config.SavesWritten();
    const auto floodStart = std::chrono::steady_clock::now();
    for (int i = 0; i < 500; ++i)
        ui->Send_DATUM_RADIO_VOLUME(1, static_cast<uint8_t>(i % 100));
    ui->Send_DATUM_RADIO_VOLUME(1, 77);
    ui->Send_CL_PING();
    ASSERT_TRUE(ui->WaitForPrefix("CL_PONG"));
    // The value is in memory at once and on disk within a second (waited for with room to spare).
    EXPECT_EQ(Settings::kVolumeCom1.Read(config), 77);
    std::string file;
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         (file = ReadFile(hub().GetConfigPath())).find("VOLUMECOM1=77\n") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(20ms);
    EXPECT_NE(file.find("VOLUMECOM1=77\n"), std::string::npos) << file;
    // Saved at most once a second, the first at once: a handful for the 501 messages however long a
    // busy machine took over them, where saving per message would write hundreds.
    const auto floodSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - floodStart).count();
    EXPECT_LE(config.SavesWritten() - savesBefore, uint64_t(floodSeconds) + 2) << "saved per message";

    // A change just before the plugin stops is saved by the stop, on the settings' own thread.
    ui->Send_DATUM_RADIO_VOLUME(2, 33);
    ui->Send_CL_PING();
    ASSERT_TRUE(ui->WaitForPrefix("CL_PONG", 2));
    core().Stop();
    EXPECT_NE(SettingsOnceTheyHold(hub().GetConfigPath(), "VOLUMECOM2=33\n").find("VOLUMECOM2=33\n"),
              std::string::npos);
}

namespace
{
// A disk that hangs every save until it answers; the save it held then fails, as a write that
// hung does, and the saves after it succeed. Shared with the settings' fault, which may outlive the
// test's own frame.
struct HangingDisk
{
    std::mutex mutex;
    std::condition_variable answered;
    bool answers = false;
    std::atomic<bool> holding{false};

    SettingsDisk::Fault Fault(const std::shared_ptr<HangingDisk>& self)
    {
        return [self](SettingsDisk::Step step) {
            if (step != SettingsDisk::Step::Write)
                return 0;
            std::unique_lock<std::mutex> lock(self->mutex);
            if (self->answers)
                return 0;
            self->holding = true;
            self->answered.wait(lock, [&] { return self->answers; });
            return EIO;
        };
    }
    void Answer()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            answers = true;
        }
        answered.notify_all();
    }
};
}  // namespace

// A save that hangs on the disk holds up neither the UI link nor a stop: every user interface is
// answered and its changes are taken, and the plugin stops, while the save waits. Once the disk
// answers, the newest settings are saved.
TEST_F(UiLinkShutdownTest, ASaveHangingOnTheDiskHoldsUpNoUserInterfaceAndNoStop)
{
    const std::string path = hub().GetConfigPath().string();
    const auto disk = std::make_shared<HangingDisk>();
    hub().GetConfig().SetDiskFault(disk->Fault(disk));
    ui->Send_DATUM_RADIO_VOLUME(1, 40);
    ui->Send_CL_PING();
    ASSERT_TRUE(ui->WaitForPrefix("CL_PONG"));
    // A save (the test's own, or the settings' thread's a second after the change) waits on the disk.
    std::thread saver([&] { hub().GetConfig().Flush(); });
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         !disk->holding && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms))
    {
    }
    ASSERT_TRUE(disk->holding) << "the save never reached the disk";

    auto other = ConnectUi();
    for (int i = 0; i < 20; ++i)
        ui->Send_DATUM_RADIO_VOLUME(1, static_cast<uint8_t>(60 + i));
    ui->Send_DATUM_AUDIO_EFFECTS(false);
    other->Send_CL_PING();
    EXPECT_TRUE(other->WaitForPrefix("CL_PONG")) << "a user interface waited for the disk";
    ui->Send_CL_PING();
    EXPECT_TRUE(ui->WaitForPrefix("CL_PONG", 2)) << "the interface that changed settings waited for the disk";
    EXPECT_EQ(Settings::kVolumeCom1.Read(hub().GetConfig()), 79);
    EXPECT_EQ(sim().m_requestRadioCom1Volume.load(), 79);
    core().Stop();

    // The disk answers: the hanging save fails and the next one writes the newest settings.
    disk->Answer();
    saver.join();
    const std::string file = SettingsOnceTheyHold(path, "VOLUMECOM1=79\n");
    EXPECT_NE(file.find("VOLUMECOM1=79\n"), std::string::npos) << file;
    EXPECT_NE(file.find("EFFECTS=0\n"), std::string::npos) << file;
}
