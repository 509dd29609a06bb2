// The plugin borrows the host's Xlib for push-to-talk (its X I/O error handler keeps a lost X
// server from ending the simulator). Once the host has stopped and unloaded the plugin, the host's
// own handler is the one Xlib holds and calls: nothing of the plugin is left in it. (A library
// whose voice has run stays mapped, for GStreamer's sake; one that goes must leave nothing behind
// either.) Its own process: it sets the process's X I/O error handler and loads the plugin with
// the real voice.
// GoogleTest comes before the X11 headers, whose macros clash with its names.
#include <gtest/gtest.h>

#include "HeadlessAudio.h"
#include "PluginHost.h"
#include "PluginUi.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>

// Xlib's handler as it holds it (Xlibint.h declares it; that header does not go with the others).
extern "C" int (*_XIOErrorFunction)(Display*);

using namespace std::chrono_literals;
using namespace xpltest;

namespace
{

std::atomic<int> sHostHandlerCalls{0};

int HostIOErrorHandler(Display*)
{
    ++sHostHandlerCalls;
    return 0;
}

// The host's own connection is lost with its X server; the host lives on.
void HostConnectionLost(Display*, void*) {}

// Read without setting it: the plugin's threads may be setting it at the same moment.
XIOErrorHandler CurrentIOErrorHandler() { return _XIOErrorFunction; }

class PluginUnloadXHandlerTest : public IOThreadSuite
{
protected:
    static void SetUpTestSuite()
    {
        IOThreadSuite::SetUpTestSuite();
        // No sound server: voice starts all the same, and push-to-talk watches the keyboard.
        ASSERT_NE(::mkdtemp(s_runtime), nullptr);
        ::setenv("XDG_RUNTIME_DIR", s_runtime, 1);
        ::setenv("PULSE_SERVER", (std::string("unix:") + s_runtime + "/no-such-socket").c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        ::unsetenv("PULSE_SERVER");
        std::filesystem::remove_all(s_runtime);
        IOThreadSuite::TearDownTestSuite();
    }

    static char s_runtime[];
};

char PluginUnloadXHandlerTest::s_runtime[] = "/tmp/tarvelin-unload-x-XXXXXX";

TEST_F(PluginUnloadXHandlerTest, AfterTheUnloadALostXServerReachesTheHostsOwnHandler)
{
    std::optional<HeadlessAudio::Xvfb> server;
    server.emplace();
    XSetIOErrorHandler(HostIOErrorHandler);
    Display* hostDisplay = XOpenDisplay(nullptr);
    ASSERT_NE(hostDisplay, nullptr);
    XSetIOErrorExitHandler(hostDisplay, HostConnectionLost, nullptr);
    {
        PluginHostOptions options;
        options.realVoice = true;
        PluginHost host(VEMBREL_XPL_400_PATH, options);
        ASSERT_GE(host.id, 0) << host.loadError;
        ASSERT_TRUE(host.Enable());
        // Push-to-talk has its connections to the X server and its handler in place.
        ASSERT_TRUE(host.RunUntil([] { return CurrentIOErrorHandler() != &HostIOErrorHandler; }));
        host.Frames(10);
        host.Disable();
        standin::StopPlugin(host.id, true);
        host.id = -1;
    }
    EXPECT_EQ(CurrentIOErrorHandler(), &HostIOErrorHandler);

    // The host's X server goes away under its connection: Xlib calls the handler it holds.
    server.reset();
    XNoOp(hostDisplay);
    XSync(hostDisplay, False);
    EXPECT_EQ(sHostHandlerCalls.load(), 1);
}

}  // namespace
