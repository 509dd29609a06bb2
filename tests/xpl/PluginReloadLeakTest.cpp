// Load, enable, disable, unload, and the same again in one process: the second load starts from a
// clean library, and nothing the plugin made (its core, threads, sessions, windows) outlives the
// unload. In the address-sanitizer build the leak checker looks once both unloads are done.

#include "PluginUi.h"

#include <gtest/gtest.h>

#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace std::chrono_literals;
using namespace xpltest;

namespace
{

// The unload really takes the library out of the process (nothing pins it), so that a leak
// checker would see whatever only the library's globals still held.
bool Mapped(const std::filesystem::path& library)
{
    std::ifstream maps("/proc/self/maps");
    const std::string path = std::filesystem::canonical(library).string();
    for (std::string line; std::getline(maps, line);)
        if (line.find(path) != std::string::npos)
            return true;
    return false;
}

// One life of the library: loaded, enabled with a user interface that adds a preview aircraft,
// disabled, stopped and unloaded.
void RunOneLoad(int round)
{
    PluginHost host(VEMBREL_XPL_400_PATH);
    ASSERT_GE(host.id, 0) << host.loadError;
    ASSERT_TRUE(host.Enable()) << "round " << round;
    auto ui = TestUiClient::Connect("127.0.0.1", host.uiPort);
    ASSERT_TRUE(WaitForAuthentication(host, *ui)) << "round " << round;
    ASSERT_TRUE(AddPreviewAircraft(host, *ui, "TEST" + std::to_string(round))) << "round " << round;
    host.Disable();
    host.Frames(2);
    EXPECT_EQ(host.AircraftCount(), 0) << "round " << round;
    ui->Close();
    standin::StopPlugin(host.id, true);
    host.id = -1;
    EXPECT_FALSE(Mapped(VEMBREL_XPL_400_PATH)) << "round " << round;
}

class PluginReloadLeakTest : public IOThreadSuite
{
};

TEST_F(PluginReloadLeakTest, LoadEnableDisableUnloadTwiceLeavesNothingBehind)
{
    const size_t before = ThreadCount();
    RunOneLoad(1);
    EXPECT_TRUE(WaitForThreadCount(before));
    RunOneLoad(2);
    EXPECT_TRUE(WaitForThreadCount(before));
#if defined(__SANITIZE_ADDRESS__)
    // Whatever the two loads allocated and nothing holds any more is reported here, with its stack.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
