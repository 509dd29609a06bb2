// The plugin core with its real voice while the voice server's name takes long to look up: the
// simulator thread's voice reads and the UI link go on answering, and once the name is answered
// voice connects to the test voice server on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <thread>

#include "HeldResolver.h"
#include "TestCore.h"
#include "UiTestClient.h"
#include "VoiceTestServer.h"
#include "protocol/UILinkDefaults.h"
#include "vembrel/audio/VoiceManagerAs.h"
#include "vembrel/core/IVoiceManager.h"
#include "vembrel/core/Vembrel.h"
#include "vembrel/core/VoiceRequests.h"
#include "vembrel/network/NetworkManager.h"

// Last: Xlib's macros clash with the headers above.
#include "HeadlessAudio.h"

using namespace std::chrono_literals;

namespace
{
// What the voice datarefs' callbacks ask of voice on the simulator thread.
int ReadVoiceDatarefs(IVoiceManager& voice)
{
    int value = voice.isTransmittingVoice() ? 1 : 0;
    for (bool receiving : voice.isReceivingVoice())
        value += receiving ? 1 : 0;
    return value;
}

// Runs f on a thread of its own; true when it finished within the deadline. A call blocked behind
// the voice lock does not finish before the held lookup is answered.
template <typename F>
bool FinishesWithin(std::chrono::milliseconds deadline, F f)
{
    auto done = std::async(std::launch::async, std::move(f));
    return done.wait_for(deadline) == std::future_status::ready;
}

class SlowVoiceNameTest : public ::testing::Test, protected HoldsTestCore
{
protected:
    void SetUp() override
    {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("tarvelin_slow_voice_name_" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        MakeCore();
    }
    void TearDown() override
    {
        FreeCore();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    HeadlessAudio::PulseAudio sound;
    HeadlessAudio::Xvfb display;
    std::filesystem::path dir;
};
}  // namespace

TEST_F(SlowVoiceNameTest, TheSimulatorAndTheUiLinkAreNotHeldUpByALookupAndVoiceConnectsAfterIt)
{
    VoiceTestServer voiceServer;
    auto resolver = std::make_shared<HeldResolver>(std::map<std::string, asio::ip::udp::endpoint>{
        {"voice.test", {asio::ip::make_address_v4("127.0.0.1"), voiceServer.port()}}});

    VembrelOptions options;
    options.uiLinkAddress = "127.0.0.1";
    options.uiLinkPort = 0;
    options.settingsDirectory = dir;
    options.voiceFactory = [&]() -> std::unique_ptr<IVoiceManager> {
        VoiceSettings settings;
        settings.serverSignatureKey = voiceServer.signaturePublicKeyHex();
        settings.protocolTickEvery = 5;  // the transports tick every 100 ms
        return std::make_unique<VoiceManagerAs<IVoiceManager>>(settings, resolver);
    };
    hub().SetOptions(options);
    core().Start();
    IVoiceManager* voice = voiceRequests().Current();
    ASSERT_NE(voice, nullptr);

    auto ui = UiTestClient::Connect(UiLinkPort());
    ASSERT_TRUE(ui->WaitConnected());
    ASSERT_TRUE(ui->Authenticate(std::string(UILinkDefaults::AuthenticationKey)));
    voice->setCredentials("1234567", "s3cret-pw", "DLH123");  // what the session does at its login
    voiceRequests().SessionOnline();                          // and voice joins its server once it holds
    ui->Send_CL_VOICE_SERVER("voice.test:" + std::to_string(voiceServer.port()));
    ASSERT_TRUE(resolver->WaitForLookups(1, 5s));

    // Ten simulator frames while the lookup is held, over several ticks of the transports: every
    // frame the simulator thread reads the voice datarefs and a user interface sets a volume (under
    // the voice lock) and pings; each finishes within a deadline well under the lookup's.
    ui->ClearLines();
    for (int frame = 0; frame < 10; ++frame)
    {
        const auto next = std::chrono::steady_clock::now() + 50ms;
        ASSERT_TRUE(FinishesWithin(1s, [&] { ReadVoiceDatarefs(*voice); })) << "frame " << frame;
        ui->Send_DATUM_RADIO_VOLUME(1, static_cast<uint8_t>(40 + frame));
        ui->Send_CL_PING();  // answered after the request before it
        ASSERT_TRUE(ui->WaitForPrefix("CL_PONG", static_cast<size_t>(frame + 1), 1s)) << "frame " << frame;
        std::this_thread::sleep_until(next);  // the simulator's frame pacing, not a wait for an event
    }
    auto second = UiTestClient::Connect(UiLinkPort());
    ASSERT_TRUE(second->WaitConnected());
    EXPECT_TRUE(FinishesWithin(1s, [&] {  // its snapshot reads the effects under the voice lock
        return second->Authenticate(std::string(UILinkDefaults::AuthenticationKey));
    }));
    EXPECT_TRUE(second->WaitForPrefix("DATUM DATUM_AUDIO_EFFECTS", 1, 0ms));
    // All of that came before the answer: nothing of it waited for the lookup.
    EXPECT_EQ(resolver->Answered(), 0u);
    EXPECT_TRUE(voiceServer.datagrams().empty());

    resolver->Release();
    EXPECT_TRUE(voiceServer.waitFor(
        [](const std::vector<VoiceTestServer::Datagram>& ds) {
            for (const auto& d : ds)
                if (d.wellFormed && d.type == 2 && d.opened)  // the sealed login
                    return true;
            return false;
        },
        10s));
    EXPECT_EQ(resolver->Asked(), std::vector<std::string>{"voice.test:" + std::to_string(voiceServer.port())});

    second->Close();
    ui->Close();
}
