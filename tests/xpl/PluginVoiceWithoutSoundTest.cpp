// The SDK 4 plugin with the real voice on a simulator without a reachable sound server or display.
// (Its own process: voice keeps the process's one display connection once it has tried it.)

#include "PluginHost.h"
#include "TestUiClient.h"

#include "common/ASIOCore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace std::chrono_literals;
using xpltest::PluginHost;

namespace {

// A simulator without a reachable sound server or display: voice starts all the same (it has no
// devices and hears no key), the enable succeeds and the UI link serves.
TEST(PluginVoiceWithoutSound, WithoutSoundServerOrDisplayThePluginStillEnables)
{
    char runtime[] = "/tmp/tarvelin-nosound-XXXXXX";
    ASSERT_NE(::mkdtemp(runtime), nullptr);
    ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    ::setenv("PULSE_SERVER", (std::string("unix:") + runtime + "/no-such-socket").c_str(), 1);
    ::unsetenv("DISPLAY");

    ASIOCore_Initialize();
    xpltest::PluginHostOptions options;
    options.realVoice = true;
    {
        PluginHost host(VEMBREL_XPL_400_PATH, options);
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
    ::unsetenv("PULSE_SERVER");
    std::filesystem::remove_all(runtime);
    ASIOCore_Shutdown();
}

} // namespace
