// The own voice protocol against the voice test server on loopback: exact datagrams, the
// handshake, keep-alives and time-outs, voice both ways, transceivers and calls.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <map>
#include <fstream>
#include <sstream>

#include "HeldResolver.h"
#include "ProtocolFixture.h"
#include "VoiceTestServer.h"
#include "common/LogUtility.h"
#include "common/StringUtility.h"
#include "vembrel/audio/transport/MsgPackReader.h"
#include "vembrel/audio/transport/ZARNAudioProtocol.h"

using namespace std::chrono_literals;
using Datagrams = std::vector<VoiceTestServer::Datagram>;

namespace
{
bool HasType(const Datagrams& ds, uint64_t type, size_t n = 1)
{
    size_t found = 0;
    for (const auto& d : ds)
        found += d.wellFormed && d.type == type;
    return found >= n;
}

std::vector<VoiceTestServer::Datagram> OfType(const Datagrams& ds, uint64_t type)
{
    std::vector<VoiceTestServer::Datagram> out;
    for (const auto& d : ds)
        if (d.wellFormed && d.type == type)
            out.push_back(d);
    return out;
}

struct ZarnFixture : ProtocolFixture<VoiceTestServer, ZARNAudioProtocol>
{
    void SetUp() override { Build({}); }

    void Build(VoiceTestServer::Options options, VoiceSettings settings = ProtocolTestHost::FastSettings())
    {
        protocol.reset();
        host.reset();
        server = std::make_unique<VoiceTestServer>(options);
        settings.serverSignatureKey = server->signaturePublicKeyHex();
        host = std::make_unique<ProtocolTestHost>(settings);
        protocol = std::make_unique<ZARNAudioProtocol>(host.get(), host->io());
        host->Locked([&] { protocol->setServer("127.0.0.1:" + std::to_string(server->port())); });
    }
};
}  // namespace

TEST_F(ZarnFixture, HandshakeSendsExactHelloKeyAndSealedLogin)
{
    Start();
    ASSERT_TRUE(WaitConnected());
    const auto ds = server->datagrams();
    ASSERT_GE(ds.size(), 3u);

    // The first hello: array of 4, type 0, empty cookie, counter 0, empty payload.
    EXPECT_EQ(ds[0].raw, (std::vector<uint8_t>{0x94, 0x00, 0xC4, 0x00, 0x00, 0xC4, 0x00}));

    // Answer to hello-verify: the server's cookie, counter 1, [bin32 client key], not sealed.
    ASSERT_TRUE(ds[1].wellFormed);
    EXPECT_EQ(ds[1].type, 1u);
    EXPECT_EQ(ds[1].counter, 1u);
    EXPECT_EQ(ds[1].cookie, (std::vector<uint8_t>{0xC0, 0x0C, 0x1E, 0x42}));
    ASSERT_EQ(ds[1].payload.size(), 35u);
    EXPECT_EQ(ds[1].payload[0], 0x91);
    EXPECT_EQ(ds[1].payload[1], 0xC4);
    EXPECT_EQ(ds[1].payload[2], 0x20);

    // The login, sealed: [1234567, "s3cret-pw", "DLH123", 1, bin challenge].
    ASSERT_EQ(ds[2].type, 2u);
    EXPECT_EQ(ds[2].counter, 2u);
    ASSERT_TRUE(ds[2].opened);
    EXPECT_EQ(ds[2].payload.size(), ds[2].plain.size() + 16);
    std::vector<uint8_t> expectedStart{0x95, 0xCE, 0x00, 0x12, 0xD6, 0x87, 0xA9};
    for (char c : std::string("s3cret-pw"))
        expectedStart.push_back(static_cast<uint8_t>(c));
    expectedStart.push_back(0xA6);
    for (char c : std::string("DLH123"))
        expectedStart.push_back(static_cast<uint8_t>(c));
    expectedStart.push_back(0x01);
    expectedStart.push_back(0xC4);
    expectedStart.push_back(16);
    ASSERT_EQ(ds[2].plain.size(), expectedStart.size() + 16);
    EXPECT_TRUE(std::equal(expectedStart.begin(), expectedStart.end(), ds[2].plain.begin()));
}

TEST_F(ZarnFixture, KeepAlivesFollowTheirPeriodAndAcksKeepTheLinkUp)
{
    // The ack time-out is twenty keep-alive periods here (ten in the system's own settings): a busy
    // machine can hold this whole process for more than half a second, and a client that did not
    // run for longer than its ack time-out rightly gives up on the server.
    VoiceSettings settings = ProtocolTestHost::FastSettings();
    settings.ackTimeout = 2s;
    Build({}, settings);
    const auto beforeStart = std::chrono::steady_clock::now();
    Start();
    ASSERT_TRUE(WaitConnected());
    // Keep-alives for longer than the ack time-out.
    ASSERT_TRUE(server->waitFor([](const Datagrams& ds) { return HasType(ds, 3, 25); }, 10s));
    auto keepAlives = OfType(server->datagrams(), 3);
    // No more than one keep-alive per period (100 ms) since the start. Counted against the test's own
    // clock: a datagram leaves on the I/O thread, so on a busy machine two can go out closer together
    // than the period that separated the decisions to send them.
    const auto elapsed = std::chrono::steady_clock::now() - beforeStart;
    EXPECT_LE(keepAlives.size(), 1u + static_cast<size_t>(elapsed / 100ms));
    for (const auto& keepAlive : keepAlives)
    {
        EXPECT_EQ(keepAlive.payload.size(), 16u);  // empty sealed payload
        EXPECT_TRUE(keepAlive.opened);
    }
    // More than the ack time-out has passed; the server's acks kept the link.
    EXPECT_EQ(protocol->state(), ConnectionState::Connected);
    EXPECT_FALSE(HasType(server->datagrams(), 999));
}

TEST_F(ZarnFixture, AckTimeoutDisconnects)
{
    VoiceTestServer::Options options;
    options.ackKeepAlives = false;
    Build(options);
    Start();
    ASSERT_TRUE(WaitConnected());
    host->Locked([&] { host->m_vid.clear(); });  // no reconnection afterwards
    ASSERT_TRUE(server->waitFor([](const Datagrams& ds) { return HasType(ds, 999); }, 5s));
    EXPECT_TRUE(host->WaitUntil([&] { return protocol->state() == ConnectionState::Disconnected; }, 2s));
    auto close = OfType(server->datagrams(), 999);
    EXPECT_EQ(close[0].payload.size(), 16u);
    EXPECT_TRUE(close[0].opened);
}

TEST_F(ZarnFixture, AClientHeldUpLongerThanItsAckTimeOutKeepsAServerThatAnswers)
{
    // The whole process is stopped for longer than the ack time-out (a machine that slept, a
    // simulator swapped out): when it runs again, the server's ack to the next keep-alive is still
    // to come, and the client must wait for it instead of counting the stop as the server's silence.
    VoiceSettings settings = ProtocolTestHost::FastSettings();
    settings.ackTimeout = 2s;
    Build({}, settings);
    Start();
    ASSERT_TRUE(WaitConnected());
    ASSERT_TRUE(server->waitFor([](const Datagrams& ds) { return HasType(ds, 3, 3); }, 5s));
    const pid_t self = getpid();
    const pid_t stopper = fork();
    ASSERT_GE(stopper, 0);
    if (stopper == 0)
    {
        // Only async-signal-safe calls in the child of a threaded process.
        kill(self, SIGSTOP);
        const timespec hold{3, 0};
        nanosleep(&hold, nullptr);
        kill(self, SIGCONT);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(stopper, &status, 0), stopper);
    // Back from the hold: keep-alives go on and are answered.
    const size_t before = OfType(server->datagrams(), 3).size();
    ASSERT_TRUE(server->waitFor([&](const Datagrams& ds) { return HasType(ds, 3, before + 10); }, 10s));
    EXPECT_EQ(protocol->state(), ConnectionState::Connected);
    EXPECT_FALSE(HasType(server->datagrams(), 999));
}

TEST_F(ZarnFixture, BadSignatureSendsNoLoginAndTimesOut)
{
    VoiceTestServer::Options options;
    options.badSignature = true;
    VoiceSettings settings = ProtocolTestHost::FastSettings();
    settings.connectTimeout = 2000ms;
    Build(options, settings);
    Start();
    ASSERT_TRUE(server->waitFor([](const Datagrams& ds) { return HasType(ds, 999); }, 8s));
    EXPECT_FALSE(HasType(server->datagrams(), 2));
    auto ds = server->datagrams();
    auto hello = OfType(ds, 0);
    auto close = OfType(ds, 999);
    // At the connect time-out, not at once. It runs from just before the hello goes out: a client
    // thread preempted in between on a busy machine sends the hello late, hence the wide margin.
    EXPECT_GE(close[0].at - hello[0].at, 1000ms);
}

TEST_F(ZarnFixture, RefusedLoginReturnsToDisconnected)
{
    VoiceTestServer::Options options;
    options.acceptLogin = false;
    Build(options);
    Start();
    ASSERT_TRUE(server->waitFor([](const Datagrams& ds) { return HasType(ds, 2); }, 5s));
    host->Locked([&] { host->m_vid.clear(); });  // no reconnection afterwards
    EXPECT_TRUE(host->WaitUntil([&] { return protocol->state() == ConnectionState::Disconnected; }, 2s));
    EXPECT_FALSE(HasType(server->datagrams(), 999));  // nothing is sent on a refusal
}

TEST_F(ZarnFixture, UserAndThirdPartyDisconnectsAndReconnectKeepCookieAndCounter)
{
    Start();
    ASSERT_TRUE(WaitConnected());
    host->m_intent = 0;
    ASSERT_TRUE(server->waitFor([](const Datagrams& ds) { return HasType(ds, 999); }, 5s));
    EXPECT_EQ(protocol->state(), ConnectionState::Disconnected);
    const uint64_t lastCounter = server->datagrams().back().counter;

    host->m_intent = 2;
    ASSERT_TRUE(server->waitFor([](const Datagrams& ds) { return HasType(ds, 0, 2); }, 5s));
    auto hellos = OfType(server->datagrams(), 0);
    EXPECT_EQ(hellos[1].cookie, (std::vector<uint8_t>{0xC0, 0x0C, 0x1E, 0x42}));
    EXPECT_EQ(hellos[1].counter, lastCounter + 1);
    ASSERT_TRUE(WaitConnected());

    // Another server while connected: disconnect message at once.
    ConnectionState stateAfter = ConnectionState::Connected;
    host->Locked([&] {
        protocol->setServer("127.0.0.1:1");
        stateAfter = protocol->state();
    });
    EXPECT_EQ(stateAfter, ConnectionState::Disconnected);
    EXPECT_TRUE(server->waitFor([](const Datagrams& ds) { return HasType(ds, 999, 2); }, 5s));
}

TEST_F(ZarnFixture, TransmitsFiveFrameDatagramsAndEndsWithTheEndFlag)
{
    Start();
    ASSERT_TRUE(WaitConnected());
    host->Locked([&] { protocol->setTXRadio(1); });
    for (size_t i = 0; i < 12; ++i)
    {
        auto frame = ToneFrame(440, 8000, i);
        host->Locked([&] { protocol->enqueueTXVoiceData(frame.data(), false); });
    }
    auto last = ToneFrame(440, 8000, 12);
    host->Locked([&] { protocol->enqueueTXVoiceData(last.data(), true); });
    ASSERT_TRUE(server->waitFor([](const Datagrams& ds) { return HasType(ds, 4, 3); }, 5s));

    auto voice = OfType(server->datagrams(), 4);
    ASSERT_EQ(voice.size(), 3u);
    const size_t expectedFrames[] = {5, 5, 3};
    for (size_t i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(voice[i].opened);
        MsgPackReader::Unpacked m;
        ASSERT_TRUE(m.Parse(voice[i].plain.data(), voice[i].plain.size()));
        auto items = MsgPackReader::Array(m.Get());
        ASSERT_TRUE(items && items->size() == 3);
        EXPECT_EQ(MsgPackReader::Array(*(*items)[0])->size(), expectedFrames[i]);
        EXPECT_EQ(*MsgPackReader::Bool(*(*items)[1]), i == 2);
        auto radio = MsgPackReader::Array(*(*items)[2]);
        ASSERT_TRUE(radio && radio->size() == 1);
        EXPECT_EQ(*MsgPackReader::Unsigned(*(*radio)[0]), 1u);
    }
    // The tone comes out of the decoder with its energy (after the codec settles).
    auto frames = VoiceTestServer::DecodeVoiceFrames(voice[1].plain);
    EXPECT_GT(Rms(frames[4].data(), 160), 2000.0);
}

TEST_F(ZarnFixture, NothingIsSentWhileNotConnected)
{
    host->m_intent = 0;
    Start();
    auto frame = ToneFrame(440, 8000, 0);
    for (int i = 0; i < 6; ++i)
        host->Locked([&] { protocol->enqueueTXVoiceData(frame.data(), i == 5); });
    host->Locked([&] { protocol->updateTransceivers({AudioTransceiver{}}); });
    std::this_thread::sleep_for(200ms);  // give a wrong datagram the chance to arrive
    EXPECT_TRUE(server->datagrams().empty());
}

TEST_F(ZarnFixture, ReceivedVoiceIsDecodedAndGoesToTheBestTransceiver)
{
    Start();
    ASSERT_TRUE(WaitConnected());
    std::vector<std::vector<int16_t>> frames{ToneFrame(500, 8000, 0), ToneFrame(500, 8000, 1)};
    // Entries: (id, A, ppm, C); the level is A - C, the strongest wins.
    server->sendVoice(frames, false, {{0, -80.0, 1.5, 0.0}, {1, -40.0, -2.0, 5.0}, {0, -90.0, 3.0, 0.0}}, "EDDF_TWR");
    ASSERT_TRUE(host->WaitRx(1, 5s));
    auto rx = host->received()[0];
    EXPECT_EQ(rx.radio, 1);
    EXPECT_DOUBLE_EQ(rx.level, -45.0);
    EXPECT_DOUBLE_EQ(rx.ppm, -2.0);
    EXPECT_EQ(rx.station, "EDDF_TWR");
    EXPECT_EQ(rx.key, StringUtility::Hash("EDDF_TWR"));
    EXPECT_FALSE(rx.end);
    ASSERT_EQ(rx.pcm.size(), 800u);
    EXPECT_GT(Rms(&rx.pcm[160], 160), 1000.0);  // 40 ms of speech
    EXPECT_EQ(Rms(&rx.pcm[320], 480), 0.0);     // then 60 ms of silence

    // A choice with level exactly 0 is replaced by the next entry; end flag travels.
    server->sendVoice(frames, true, {{0, 10.0, 1.0, 10.0}, {1, -70.0, 2.5, 0.0}}, "X");
    ASSERT_TRUE(host->WaitRx(2, 5s));
    rx = host->received()[1];
    EXPECT_EQ(rx.radio, 1);
    EXPECT_DOUBLE_EQ(rx.level, -70.0);
    EXPECT_TRUE(rx.end);

    // Nothing for the radio tuned to a TeamSpeak channel, nor during the local test.
    host->Locked([&] { protocol->setTeamSpeakRadio(1); });
    server->sendVoice(frames, false, {{1, -40.0, 0.0, 0.0}}, "Y");
    host->m_localTest = true;
    server->sendVoice(frames, false, {{0, -40.0, 0.0, 0.0}}, "Y");
    std::this_thread::sleep_for(200ms);  // nothing to wait for: the datagram must come to nothing
    host->m_localTest = false;
    server->sendVoice(frames, false, {{0, -40.0, 0.0, 0.0}}, "Z");
    ASSERT_TRUE(host->WaitRx(3, 5s));
    EXPECT_EQ(host->received().size(), 3u);
    EXPECT_EQ(host->received()[2].station, "Z");

    // An entry whose level or carrier offset is no number is passed over: the radio gets the
    // station's real level, never a volume that is not a number.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    host->Locked([&] { protocol->setTeamSpeakRadio(99); });
    server->sendVoice(frames, false, {{0, nan, 1.0, 0.0}, {1, -60.0, 1.0, 0.0}, {0, -30.0, inf, 0.0}}, "W");
    server->sendVoice(frames, false, {{0, inf, 1.0, inf}, {1, -1e308, 0.5, 1e308}}, "W");
    ASSERT_TRUE(host->WaitRx(5, 5s));
    rx = host->received()[3];
    EXPECT_EQ(rx.radio, 1);
    EXPECT_DOUBLE_EQ(rx.level, -60.0);
    EXPECT_DOUBLE_EQ(rx.ppm, 1.0);
    rx = host->received()[4];  // no usable entry at all: radio 0, level and offset 0
    EXPECT_EQ(rx.radio, 0);
    EXPECT_DOUBLE_EQ(rx.level, 0.0);
    EXPECT_DOUBLE_EQ(rx.ppm, 0.0);
}

TEST_F(ZarnFixture, TransceiversAreAnnouncedAndWithdrawn)
{
    Start();
    ASSERT_TRUE(WaitConnected());
    AudioTransceiver com1{0, 122800, 50.0, 8.5, 1000.0, 43.0, 1.25f};
    AudioTransceiver com2{1, 118100, 50.0, 8.5, 1000.0, 43.0, -2.5f};
    host->Locked([&] { protocol->updateTransceivers({com1, com2}); });
    host->Locked([&] { protocol->updateTransceivers({com1}); });
    ASSERT_TRUE(server->waitFor([](const Datagrams& ds) { return HasType(ds, 5, 2) && HasType(ds, 6); }, 5s));
    auto ds = server->datagrams();
    auto announce = OfType(ds, 5);
    auto withdraw = OfType(ds, 6);
    // [[[0, 122800, 50.0, 8.5, 1000.0, 43.0, 1.25f], ...]]
    std::vector<uint8_t> first{0x91, 0x92, 0x97, 0x00, 0xCE, 0x00, 0x01, 0xDF, 0xB0,
                               0xCB, 0x40, 0x49, 0,    0,    0,    0,    0,    0};
    ASSERT_GE(announce[0].plain.size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), announce[0].plain.begin()));
    EXPECT_EQ(withdraw[0].plain, (std::vector<uint8_t>{0x91, 0x91, 0x01}));
    EXPECT_LT(withdraw[0].counter, announce[1].counter);  // withdrawn before the new list
    // The float32 carrier offset closes the entry: CA 3F A0 00 00.
    const auto& p = announce[1].plain;
    EXPECT_EQ(std::vector<uint8_t>(p.end() - 5, p.end()), (std::vector<uint8_t>{0xCA, 0x3F, 0xA0, 0x00, 0x00}));
}

TEST_F(ZarnFixture, CallsAreAcknowledgedAndRejected)
{
    Start();
    ASSERT_TRUE(WaitConnected());
    const uint64_t firstCounter = server->sendCallStatus(1, "DLH1", "call-a");
    ASSERT_TRUE(server->waitFor([](const Datagrams& ds) { return HasType(ds, 7); }, 5s));
    server->sendCallStatus(3, "DLH2", "call-b");
    ASSERT_TRUE(server->waitFor([](const Datagrams& ds) { return HasType(ds, 7, 2) && HasType(ds, 21); }, 5s));
    auto ds = server->datagrams();
    auto acks = OfType(ds, 7);
    std::vector<uint8_t> ack{0x93, static_cast<uint8_t>(firstCounter), 0xC3, 0xA0};
    EXPECT_EQ(acks[0].plain, ack);
    auto reject = OfType(ds, 21);
    ASSERT_EQ(reject.size(), 1u);
    EXPECT_EQ(reject[0].plain, (std::vector<uint8_t>{0x92, 0x02, 0xA6, 'c', 'a', 'l', 'l', '-', 'b'}));
}

TEST_F(ZarnFixture, ForeignShortBrokenAndClosingDatagrams)
{
    Start();
    ASSERT_TRUE(WaitConnected());
    // A voice datagram from another port, a 1-byte one and one that does not open: all ignored.
    server->sendFromOtherPort({0x93, 0x04, 0x10, 0xC4, 0x00});
    server->sendRaw({0x93});
    std::vector<uint8_t> garbage{0x93, 0x04, 0x50, 0xC4, 20};
    garbage.resize(garbage.size() + 20, 0xAB);
    server->sendRaw(garbage);
    server->sendVoice({ToneFrame(300, 5000, 0)}, false, {{0, -30, 0, 0}}, "AFTER");
    ASSERT_TRUE(host->WaitRx(1, 5s));
    EXPECT_EQ(host->received().size(), 1u);
    EXPECT_EQ(host->received()[0].station, "AFTER");
    EXPECT_EQ(protocol->state(), ConnectionState::Connected);

    host->Locked([&] { host->m_vid.clear(); });  // no reconnection after the close
    server->sendClose();
    EXPECT_TRUE(host->WaitUntil([&] { return protocol->state() == ConnectionState::Disconnected; }, 2s));
}

TEST_F(ZarnFixture, ThePasswordNeverReachesTheLog)
{
    auto path = std::filesystem::temp_directory_path() / ("zarn_voice_log_" + std::to_string(getpid()) + ".log");
    sLog->SetLogPath(path);
    Start();
    ASSERT_TRUE(WaitConnected());
    host->m_intent = 0;
    ASSERT_TRUE(server->waitFor([](const Datagrams& ds) { return HasType(ds, 999); }, 5s));
    sLog->SetLogPath("/nonexistent/dir/none.log");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(path);
    EXPECT_NE(text.str().find("ZARNVoice: Connected"), std::string::npos);
    EXPECT_EQ(text.str().find("s3cret-pw"), std::string::npos);
}

// ---------------------------------------------------------------- the server's name

namespace
{
asio::ip::udp::endpoint Loopback(uint16_t port) { return {asio::ip::make_address_v4("127.0.0.1"), port}; }

std::string ReadLog(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

struct ZarnNameFixture : ZarnFixture
{
    // The lookup is part of the connect: the fast connect time-out would end it, and start another
    // lookup, while a test still holds the answer on a loaded machine.
    void SetUp() override
    {
        VoiceSettings settings = ProtocolTestHost::FastSettings();
        settings.connectTimeout = std::chrono::seconds(15);
        Build({}, settings);
    }

    // The transport anew with a resolver that holds its lookups, aimed at host:port.
    void Aim(std::map<std::string, asio::ip::udp::endpoint> names, const std::string& server)
    {
        protocol.reset();
        resolver = std::make_shared<HeldResolver>(std::move(names));
        protocol = std::make_unique<ZARNAudioProtocol>(host.get(), host->io(), resolver);
        host->Locked([&] { protocol->setServer(server); });
    }

    std::shared_ptr<HeldResolver> resolver;
};

// A slow name server holds up nothing: while the lookup is pending the voice lock is free for the
// readers and nothing goes out; the answer then connects as an address would have.
TEST_F(ZarnNameFixture, WhileTheNameIsLookedUpTheLockIsFreeAndTheAnswerConnects)
{
    const std::string port = std::to_string(server->port());
    Aim({{"voice.test", Loopback(server->port())}}, "voice.test:" + port);
    Start();
    ASSERT_TRUE(resolver->WaitForLookups(1, 5s));

    // Readers get the lock while the lookup is held: had the tick waited for the answer under the
    // lock, they would only get it after the answer.
    EXPECT_TRUE(host->WaitUntil([&] { return protocol->state() == ConnectionState::Disconnected; }, 1s));
    EXPECT_EQ(resolver->Answered(), 0u);
    EXPECT_TRUE(server->datagrams().empty());

    resolver->Release();
    ASSERT_TRUE(WaitConnected());
    const auto ds = server->datagrams();
    ASSERT_FALSE(ds.empty());
    EXPECT_EQ(ds[0].type, 0u);  // the hello
    // One lookup: the ticks while it was pending did not start another.
    EXPECT_EQ(resolver->Asked(), std::vector<std::string>{"voice.test:" + port});
}

// The pilot picks another server while the first name is looked up: the newer wins, and the first
// answer, coming later, leads nowhere.
TEST_F(ZarnNameFixture, ANewerServerWinsOverALookupStillPending)
{
    VoiceTestServer first;
    Aim({{"first.test", Loopback(first.port())}, {"second.test", Loopback(server->port())}},
        "first.test:" + std::to_string(first.port()));
    Start();
    ASSERT_TRUE(resolver->WaitForLookups(1, 5s));
    host->Locked([&] { protocol->setServer("second.test:" + std::to_string(server->port())); });
    ASSERT_TRUE(resolver->WaitForLookups(2, 5s));

    resolver->Release();  // the first answer comes first
    ASSERT_TRUE(WaitConnected());
    EXPECT_TRUE(first.datagrams().empty());
    EXPECT_TRUE(HasType(server->datagrams(), 0));
}

// A name that gives no address is logged as an address would have been, and tried again.
TEST_F(ZarnNameFixture, ANameWithoutAddressIsLoggedAndTriedAgain)
{
    auto path = std::filesystem::temp_directory_path() / ("zarn_voice_name_" + std::to_string(getpid()) + ".log");
    sLog->SetLogPath(path);
    Aim({}, "nowhere.test:6900");
    resolver->Release();
    Start();
    ASSERT_TRUE(resolver->WaitForLookups(2, 5s));
    ASSERT_TRUE(resolver->WaitAnswered(5s));
    sLog->SetLogPath("/nonexistent/dir/none.log");
    const std::string log = ReadLog(path);
    std::filesystem::remove(path);
    EXPECT_NE(log.find("Unable to resolve address for nowhere.test:6900"), std::string::npos);
    EXPECT_EQ(protocol->state(), ConnectionState::Disconnected);
}

// The pilot leaves voice while the name is looked up: the answer sends nothing.
TEST_F(ZarnNameFixture, LeavingVoiceWhileTheNameIsLookedUpSendsNothing)
{
    Aim({{"voice.test", Loopback(server->port())}}, "voice.test:" + std::to_string(server->port()));
    Start();
    ASSERT_TRUE(resolver->WaitForLookups(1, 5s));
    host->m_intent = 0;
    resolver->Release();
    ASSERT_TRUE(resolver->WaitAnswered(5s));
    EXPECT_TRUE(server->datagrams().empty());
    EXPECT_TRUE(host->WaitUntil([&] { return protocol->state() == ConnectionState::Disconnected; }, 1s));
}
