// Stop and unload: once the host has stopped the plugin and unloaded its library, no thread of the
// plugin is left running. (One load per process: the library's process-wide objects go with it.)

#include "PluginHost.h"
#include "TestUiClient.h"

#include "common/ASIOCore.h"

#include <gtest/gtest.h>


using namespace std::chrono_literals;
using xpltest::PluginHost;
using xpltest::ThreadCount;

namespace
{

class PluginUnloadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASIOCore_Initialize(); }
    static void TearDownTestSuite() { ASIOCore_Shutdown(); }
};

TEST_F(PluginUnloadTest, StopAndUnloadLeaveNoThreadOfThePluginRunning)
{
    const size_t before = ThreadCount();
    {
        PluginHost host(VEMBREL_XPL_400_PATH);
        ASSERT_TRUE(host.Enable());
        auto ui = TestUiClient::Connect("127.0.0.1", host.uiPort);
        ASSERT_TRUE(host.RunUntil([&] { return ui->WaitFor([](const auto& r) { return r.kind == "auth"; }, 0ms); }));
        ui->Send_CL_REQUEST_ADD_TEST_AIRCRAFT("TEST1", "A320DLH", 8.01, 50.01, 90);
        ASSERT_TRUE(host.RunUntil([&] { return host.AircraftCount() == 1; }));
        EXPECT_GT(ThreadCount(), before);
        standin::StopPlugin(host.id, true);
        host.id = -1;
        ui->Close();
        host.Frames(2);
        EXPECT_EQ(host.AircraftCount(), 0);
    }
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (ThreadCount() > before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ThreadCount(), before);
}

}  // namespace
