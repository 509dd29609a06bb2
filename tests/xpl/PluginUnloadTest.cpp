// Stop and unload: once the host has stopped the plugin and unloaded its library, no thread of the
// plugin is left running. (One load per process: the library's process-wide objects go with it.)

#include "PluginUi.h"

using namespace std::chrono_literals;
using namespace xpltest;

namespace
{

class PluginUnloadTest : public IOThreadSuite
{
};

TEST_F(PluginUnloadTest, StopAndUnloadLeaveNoThreadOfThePluginRunning)
{
    const size_t before = ThreadCount();
    {
        PluginHost host(VEMBREL_XPL_400_PATH);
        ASSERT_TRUE(host.Enable());
        auto ui = TestUiClient::Connect("127.0.0.1", host.uiPort);
        ASSERT_TRUE(WaitForAuthentication(host, *ui));
        ASSERT_TRUE(AddPreviewAircraft(host, *ui, "TEST1"));
        EXPECT_GT(ThreadCount(), before);
        standin::StopPlugin(host.id, true);
        host.id = -1;
        ui->Close();
        host.Frames(2);
        EXPECT_EQ(host.AircraftCount(), 0);
    }
    EXPECT_TRUE(WaitForThreadCount(before));
}

}  // namespace
