// A speaker chosen over the UI link, as the settings popup sends it, while playback rests: the
// plugin core with its real voice connected to the test voice server, and a transmission of two
// seconds received a while after the choice (as an echo comes after the pilot's own hold) is heard
// on the chosen sink's monitor. The output was given its device paused, and its new stream stayed
// corked through every later transmission.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>

#include "TestCore.h"
#include "UiTestClient.h"
#include "VoiceTalker.h"
#include "VoiceTestServer.h"
#include "protocol/UILinkDefaults.h"
#include "vembrel/audio/VoiceManagerAs.h"
#include "vembrel/core/IVoiceManager.h"
#include "vembrel/core/Vembrel.h"
#include "vembrel/core/VoiceRequests.h"
// Last: Xlib's macros clash with the headers above.
#include "HeadlessAudio.h"

using namespace std::chrono_literals;
using namespace HeadlessAudio;

namespace
{
class SpeakerOverUiLinkTest : public ::testing::Test, protected HoldsTestCore
{
protected:
    void SetUp() override
    {
        gst_init(nullptr, nullptr);
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("tarvelin_speaker_over_ui_link_" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        MakeCore();
    }
    void TearDown() override
    {
        FreeCore();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    PulseAudio sound;
    Xvfb display;
    std::filesystem::path dir;
};

// Playback holds its stream paused (nothing received for a while).
bool PlaybackRests()
{
    const std::string streams = Run("timeout -k 1 5 pactl list sink-inputs 2>/dev/null");
    return streams.find("Corked: yes") != std::string::npos && streams.find("Corked: no") == std::string::npos;
}
}  // namespace

TEST_F(SpeakerOverUiLinkTest, ASpeakerChosenOverTheUiLinkIsHeardWithTheNextVoice)
{
    VoiceTestServer voiceServer;
    VembrelOptions options;
    options.uiLinkAddress = "127.0.0.1";
    options.uiLinkPort = 0;
    options.settingsDirectory = dir;
    options.voiceFactory = [&]() -> std::unique_ptr<IVoiceManager> {
        VoiceSettings settings;
        settings.serverSignatureKey = voiceServer.signaturePublicKeyHex();
        settings.protocolTickEvery = 5;
        return std::make_unique<VoiceManagerAs<IVoiceManager>>(settings);
    };
    hub().SetOptions(options);
    core().Start();
    IVoiceManager* voice = voiceRequests().Current();
    ASSERT_NE(voice, nullptr);
    Recorder onVmic("vmic.monitor");
    ASSERT_TRUE(onVmic.WaitRunning());

    auto ui = UiTestClient::Connect(UiLinkPort());
    ASSERT_TRUE(ui->WaitConnected());
    ASSERT_TRUE(ui->Authenticate(std::string(UILinkDefaults::AuthenticationKey)));
    voice->setCredentials("1234567", "s3cret-pw", "DLH123");
    voiceRequests().SessionOnline();
    ui->Send_CL_VOICE_SERVER("127.0.0.1:" + std::to_string(voiceServer.port()));
    ASSERT_TRUE(WaitFor(PlaybackRests, 15s)) << HeadlessAudio::Run("pactl list sink-inputs 2>&1");

    // Another sink, then the default (as the popup sends it: no name).
    Recorder onVsink;
    ASSERT_TRUE(onVsink.WaitRunning());
    struct Choice
    {
        const char* chosen;
        Recorder& heardOn;
    } choices[] = {{"vmic", onVmic}, {"", onVsink}};
    for (const auto& choice : choices)
    {
        ASSERT_TRUE(WaitFor(PlaybackRests, 15s)) << choice.chosen;
        ui->Send_DATUM_AUDIO_OUTPUT(choice.chosen);
        const size_t sounding = StretchesHeardOfATransmission(voiceServer, choice.heardOn);
        EXPECT_GE(sounding, 20u) << "on the speaker chosen as \"" << choice.chosen << "\" 2 s of voice sounded in "
                                 << sounding << " stretches of 50 ms";
    }
    ui->Close();
}
