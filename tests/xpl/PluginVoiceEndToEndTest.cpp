// The SDK 4 plugin in the headless host with the real voice: its own sound server (null sinks) and
// display, the test voice server with its own signing key (given to the plugin through the
// settings file), the test network server, and a user interface on the UI link that logs in with
// voice on.

#include "PluginHost.h"
#include "TestNetworkServer.h"
#include "TestUiClient.h"
#include "VoiceTestServer.h"

#include "common/ASIOCore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

// Last: Xlib's macros clash with the headers above.
#include "HeadlessAudio.h"

using namespace std::chrono_literals;
using xpltest::PluginHost;

namespace
{

constexpr uint64_t kHello = 0;
constexpr uint64_t kLogin = 2;
constexpr uint64_t kVoice = 4;
constexpr int kControlR = 105;  // the default push-to-talk key on Xvfb

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool HasType(const std::vector<VoiceTestServer::Datagram>& ds, uint64_t type)
{
    for (const auto& d : ds)
        if (d.wellFormed && d.type == type)
            return true;
    return false;
}

class PluginVoiceEndToEndTest : public ::testing::Test
{
protected:
    // The plugin's voice plays on this sound server; its windows open on this display. One of each
    // for the suite: each takes seconds to start on a busy machine.
    static void SetUpTestSuite()
    {
        ASIOCore_Initialize();
        sSound = std::make_unique<HeadlessAudio::PulseAudio>();
        sDisplay = std::make_unique<HeadlessAudio::Xvfb>();
    }
    static void TearDownTestSuite()
    {
        sDisplay.reset();
        sSound.reset();
        ASIOCore_Shutdown();
    }
    void SetUp() override { network.Start(); }

    // The plugin trusts the test's voice server and speaks through the sound server's null devices.
    void UseTheTestVoice(const PluginHost& host)
    {
        xpltest::WriteFile(host.simDir / "ZARN_Pilot_Client.conf",
                           "[AUDIO]\nVOICESERVERKEY=" + voiceServer.signaturePublicKeyHex() +
                               "\nINPUT=vmic.monitor\nOUTPUT=vsink\n");
    }

    static inline std::unique_ptr<HeadlessAudio::PulseAudio> sSound;
    static inline std::unique_ptr<HeadlessAudio::Xvfb> sDisplay;
    TestNetworkServer network;
    VoiceTestServer voiceServer;
};

TEST_F(PluginVoiceEndToEndTest, UiLinkLoginWithVoiceBringsTheVoiceServerASealedLogin)
{
    xpltest::PluginHostOptions options;
    options.realVoice = true;
    PluginHost host(VEMBREL_XPL_400_PATH, options);
    ASSERT_GE(host.id, 0) << host.loadError;
    // The voice server's own key, not the built-in one: the login is sent only after the server's
    // session key is verified with it.
    const auto settingsPath = host.simDir / "ZARN_Pilot_Client.conf";
    xpltest::WriteFile(settingsPath, "[AUDIO]\nVOICESERVERKEY=" + voiceServer.signaturePublicKeyHex() + "\n");
    ASSERT_TRUE(host.Enable());
    // Read only: the key stays as it was and is not written anywhere else.
    EXPECT_NE(ReadFile(settingsPath).find("VOICESERVERKEY=" + voiceServer.signaturePublicKeyHex()), std::string::npos);

    auto ui = TestUiClient::Connect("127.0.0.1", host.uiPort);
    ASSERT_TRUE(host.RunUntil([&] { return ui->WaitFor([](const auto& r) { return r.kind == "auth"; }, 0ms); }));
    // The devices the user interface offers are the sound server's: the real voice lists them.
    EXPECT_TRUE(host.RunUntil(
        [&] {
            return ui->WaitFor(
                [](const auto& r) { return r.kind == "devices" && r.text.find(" out:vsink") != std::string::npos; },
                0ms);
        },
        15s));
    ui->Send_DATUM_ZARN_CREDENTIALS("DLH123", "1234567", "s3cret-pw", "Test Pilot", "B738", false, false, false,
                                    "127.0.0.1", network.Port());
    ui->Send_DATUM_ZARN_USE_VOICE(1);
    ui->Send_CL_NETWORK_CONTROL(true);
    ASSERT_TRUE(host.RunUntil([&] { return network.Login(1).proofSent || network.Login(0).proofSent; }, 15s));
    ui->Send_CL_VOICE_SERVER("127.0.0.1:" + std::to_string(voiceServer.port()));

    ASSERT_TRUE(host.RunUntil([&] { return HasType(voiceServer.datagrams(), kLogin); }, 20s));
    const auto ds = voiceServer.datagrams();
    ASSERT_TRUE(ds[0].wellFormed);
    EXPECT_EQ(ds[0].type, kHello);
    const VoiceTestServer::Datagram* login = nullptr;
    for (const auto& d : ds)
        if (d.wellFormed && d.type == kLogin && !login)
            login = &d;
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(login->opened);
    // Sealed [VID as a number, password, callsign, 1, challenge].
    std::vector<uint8_t> expectedStart{0x95, 0xCE, 0x00, 0x12, 0xD6, 0x87, 0xA9};
    for (char c : std::string("s3cret-pw"))
        expectedStart.push_back(static_cast<uint8_t>(c));
    expectedStart.push_back(0xA6);
    for (char c : std::string("DLH123"))
        expectedStart.push_back(static_cast<uint8_t>(c));
    ASSERT_GE(login->plain.size(), expectedStart.size());
    EXPECT_TRUE(std::equal(expectedStart.begin(), expectedStart.end(), login->plain.begin()));
    EXPECT_TRUE(host.RunUntil([&] { return voiceServer.sessionReady(); }, 10s));

    ui.reset();
}

// The network connect fails (nothing listens): the pilot is told why, and voice stays away from
// its server, so a held push-to-talk key reaches nobody. Once the login succeeds voice joins.
TEST_F(PluginVoiceEndToEndTest, OfflineVoiceStaysAwayFromItsServerUntilTheLogin)
{
    uint16_t closedPort = 0;
    {
        TestNetworkServer nobody;
        nobody.Start();
        closedPort = nobody.Port();
    }

    xpltest::PluginHostOptions options;
    options.realVoice = true;
    PluginHost host(VEMBREL_XPL_400_PATH, options);
    ASSERT_GE(host.id, 0) << host.loadError;
    UseTheTestVoice(host);
    standin::SimSetNumber("sim/cockpit2/radios/actuators/com1_frequency_hz_833", 122800);
    ASSERT_TRUE(host.Enable());
    auto ui = TestUiClient::Connect("127.0.0.1", host.uiPort);
    ASSERT_TRUE(host.RunUntil([&] { return ui->WaitFor([](const auto& r) { return r.kind == "auth"; }, 0ms); }));

    ui->Send_DATUM_ZARN_CREDENTIALS("DLH123", "1234567", "s3cret-pw", "Test Pilot", "B738", false, false, false,
                                    "127.0.0.1", closedPort);
    ui->Send_DATUM_ZARN_USE_VOICE(1);
    ui->Send_CL_VOICE_SERVER("127.0.0.1:" + std::to_string(voiceServer.port()));
    ui->Send_CL_NETWORK_CONTROL(true);
    ASSERT_TRUE(host.RunUntil([&] {
        return ui->WaitFor(
            [](const auto& r) {
                return r.kind == "error" && r.text == "Failed to connect to the network: Connection refused";
            },
            0ms);
    }));
    {
        HeadlessAudio::KeyHolder keys;
        keys.Press(kControlR);
        EXPECT_FALSE(host.RunUntil([&] { return !voiceServer.datagrams().empty(); }, 1500ms));
    }

    ui->Send_DATUM_ZARN_CREDENTIALS("DLH123", "1234567", "s3cret-pw", "Test Pilot", "B738", false, false, false,
                                    "127.0.0.1", network.Port());
    ui->Send_CL_NETWORK_CONTROL(true);
    ASSERT_TRUE(host.RunUntil([&] { return network.Login().proofSent; }, 15s));
    ASSERT_TRUE(host.RunUntil([&] { return voiceServer.sessionReady(); }, 20s));
    HeadlessAudio::KeyHolder keys;
    keys.Press(kControlR);
    EXPECT_TRUE(host.RunUntil([&] { return voiceServer.count(kVoice) >= 5; }, 15s));
    ui.reset();
    host.Disable();
}

// Voice from the own protocol goes out on 122.800 only, which voice learns from the radios the
// core tells it of. After a disable and enable the radios have not changed: the new voice must be
// told of them all the same, or the pilot is not heard until he retunes.
TEST_F(PluginVoiceEndToEndTest, AfterDisableAndEnableThePilotIsHeardWithoutRetuning)
{
    xpltest::PluginHostOptions options;
    options.realVoice = true;
    PluginHost host(VEMBREL_XPL_400_PATH, options);
    ASSERT_GE(host.id, 0) << host.loadError;
    UseTheTestVoice(host);
    standin::SimSetNumber("sim/cockpit2/radios/actuators/com1_frequency_hz_833", 122800);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE("enable " + std::to_string(round + 1));
        ASSERT_TRUE(host.Enable());
        auto ui = TestUiClient::Connect("127.0.0.1", host.uiPort);
        ASSERT_TRUE(host.RunUntil([&] { return ui->WaitFor([](const auto& r) { return r.kind == "auth"; }, 0ms); }));
        ui->Send_DATUM_ZARN_CREDENTIALS("DLH123", "1234567", "s3cret-pw", "Test Pilot", "B738", false, false, false,
                                        "127.0.0.1", network.Port());
        ui->Send_DATUM_ZARN_USE_VOICE(1);
        ui->Send_CL_NETWORK_CONTROL(true);
        ASSERT_TRUE(host.RunUntil([&] { return network.Login(round).proofSent; }, 15s));
        const size_t logins = voiceServer.count(kLogin);
        ui->Send_CL_VOICE_SERVER("127.0.0.1:" + std::to_string(voiceServer.port()));
        ASSERT_TRUE(
            host.RunUntil([&] { return voiceServer.count(kLogin) > logins && voiceServer.sessionReady(); }, 20s));

        const size_t voiceBefore = voiceServer.count(kVoice);
        {
            HeadlessAudio::KeyHolder keys;
            keys.Press(kControlR);
            EXPECT_TRUE(host.RunUntil([&] { return voiceServer.count(kVoice) >= voiceBefore + 5; }, 15s))
                << voiceServer.count(kVoice) - voiceBefore << " voice datagrams";
        }
        ui.reset();
        host.Disable();
    }
}

}  // namespace
