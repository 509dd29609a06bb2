// Two plugin cores side by side in one process: each core's UI link has connections of its own,
// its broadcasts reach only them, the settings they change are that core's, and stopping one core
// closes only its own user interfaces.
#include "CoreHarness.h"

namespace
{
std::string Notice(const std::string& text)
{
    return UILinkText::Join({"SV_ACTIVE_FREQ_TEXT_MESSAGE", text, "ZARN_SERVER"});
}

// Waits until the interface has received everything sent to it before a ping of its own.
void Settle(UiTestClient& ui)
{
    const size_t pongs = ui.LinesWith("CL_PONG").size();
    ui.Send_CL_PING();
    ASSERT_TRUE(ui.WaitForPrefix("CL_PONG", pongs + 1));
}
}  // namespace

class TwoCoresTest : public CoreHarness
{
};

TEST_F(TwoCoresTest, EachCoreServesBroadcastsToAndClosesOnlyItsOwnUserInterfaces)
{
    // The harness's core is the first; the second lives beside it, with settings of its own.
    const auto secondDir = FreshDirectory("tarvelin_second_core");
    {
        PluginCore second;
        VembrelOptions options = Options();
        options.settingsDirectory = secondDir;
        options.voiceFactory = [] { return std::make_unique<RecordingVoiceManager>(); };
        second.Hub().SetOptions(options);
        second.Start();
        auto theirs = UiTestClient::Connect(second.UILinkServer()->GetLocalPort());
        ASSERT_TRUE(theirs->WaitConnected());
        ASSERT_TRUE(theirs->Authenticate(kKey));
        EXPECT_EQ(core().UILinks().Count(), 1u);
        EXPECT_EQ(second.UILinks().Count(), 1u);

        ui->ClearLines();
        theirs->ClearLines();
        core().Ui().Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE("first", "ZARN_SERVER");
        second.Ui().Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE("second", "ZARN_SERVER");
        Settle(*ui);
        Settle(*theirs);
        EXPECT_EQ(ui->LinesWith("SV_ACTIVE_FREQ_TEXT_MESSAGE"), std::vector<std::string>{Notice("first")});
        EXPECT_EQ(theirs->LinesWith("SV_ACTIVE_FREQ_TEXT_MESSAGE"), std::vector<std::string>{Notice("second")});

        // A choice made on one core's link is that core's.
        theirs->Send_DATUM_RADIO_VOLUME(1, 33);
        Settle(*theirs);
        EXPECT_EQ(second.Simulator().m_requestRadioCom1Volume.load(), 33);
        EXPECT_NE(sim().m_requestRadioCom1Volume.load(), 33);
        EXPECT_EQ(Settings::kVolumeCom1.Read(second.Hub().GetConfig()), 33);
        EXPECT_NE(Settings::kVolumeCom1.Read(hub().GetConfig()), 33);

        // Stopping the first core closes its interface; the second core's goes on being served.
        core().Stop();
        EXPECT_TRUE(ui->WaitClosed());
        Settle(*theirs);
        EXPECT_EQ(second.UILinks().Count(), 1u);
        theirs->Close();
        second.Stop();
    }
    std::error_code ec;
    std::filesystem::remove_all(secondDir, ec);
}
