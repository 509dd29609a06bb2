// The SDK 4 plugin with the real voice on a simulator without a reachable sound server or display.
// (Its own process: voice keeps the process's one display connection once it has tried it.)

#include "PluginHost.h"
#include "PluginUi.h"
#include "TestUiClient.h"

#include "common/ASIOCore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace std::chrono_literals;
using xpltest::CountEntries;
using xpltest::PluginHost;

namespace
{

class PluginVoiceWithoutSound : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NE(::mkdtemp(s_runtime), nullptr);
        ::setenv("XDG_RUNTIME_DIR", s_runtime, 1);
        ::setenv("PULSE_SERVER", (std::string("unix:") + s_runtime + "/no-such-socket").c_str(), 1);
        ::unsetenv("DISPLAY");
        ASIOCore_Initialize();
    }
    static void TearDownTestSuite()
    {
        ASIOCore_Shutdown();
        ::unsetenv("PULSE_SERVER");
        std::filesystem::remove_all(s_runtime);
    }

    xpltest::PluginHostOptions RealVoice()
    {
        xpltest::PluginHostOptions options;
        options.realVoice = true;
        return options;
    }

    static char s_runtime[];
};

char PluginVoiceWithoutSound::s_runtime[] = "/tmp/tarvelin-nosound-XXXXXX";

// Voice starts all the same (it has no devices and hears no key), the enable succeeds and the UI
// link serves.
TEST_F(PluginVoiceWithoutSound, WithoutSoundServerOrDisplayThePluginStillEnables)
{
    PluginHost host(VEMBREL_XPL_400_PATH, RealVoice());
    ASSERT_GE(host.id, 0) << host.loadError;
    ASSERT_TRUE(host.Enable());
    // The voice server key is a read-only setting: a fresh settings file does not get it.
    std::stringstream settings;
    settings << std::ifstream(host.simDir / "ZARN_Pilot_Client.conf").rdbuf();
    EXPECT_NE(settings.str().find("EFFECTS=1"), std::string::npos) << settings.str();
    EXPECT_EQ(settings.str().find("VOICESERVERKEY"), std::string::npos) << settings.str();
    auto ui = TestUiClient::Connect("127.0.0.1", host.uiPort);
    EXPECT_TRUE(host.RunUntil([&] { return ui->WaitFor([](const auto& r) { return r.kind == "auth"; }, 0ms); }));
    host.Frames(50);
    ui.reset();
    host.Disable();
}

// Each enable makes a new voice, which looks for the sound server and lists the devices for the
// user interface: none of that may leave a thread or a file behind when the server is not there.
TEST_F(PluginVoiceWithoutSound, EnableCyclesLeaveNoThreadOrFileBehind)
{
    PluginHost host(VEMBREL_XPL_400_PATH, RealVoice());
    ASSERT_GE(host.id, 0) << host.loadError;
    const auto cycle = [&] {
        ASSERT_TRUE(host.Enable());
        auto ui = TestUiClient::Connect("127.0.0.1", host.uiPort);
        // The snapshot after authentication lists the devices.
        ASSERT_TRUE(host.RunUntil([&] { return ui->WaitFor([](const auto& r) { return r.kind == "devices"; }, 0ms); }));
        ui.reset();
        host.Disable();
    };
    // The first enables load what stays for the process (GStreamer's registry and clock).
    for (int i = 0; i < 2; ++i)
        cycle();
    const size_t threads = CountEntries("/proc/self/task");
    const size_t files = CountEntries("/proc/self/fd");
    const std::string threadsBefore = xpltest::ThreadNames();
    for (int i = 0; i < 20; ++i)
        cycle();
    // A thread the disable has just joined can still be listed for a moment.
    EXPECT_TRUE(xpltest::WaitForThreadCount(threads))
        << "before: " << threadsBefore << "\nafter:  " << xpltest::ThreadNames();
    EXPECT_EQ(CountEntries("/proc/self/fd"), files);
}

}  // namespace
