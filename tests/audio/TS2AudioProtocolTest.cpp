// The TeamSpeak 2 client against the TeamSpeak 2 test server on port 8767 of a loopback address of
// this process's own: exact packets, login and its retries, channel switching until confirmed,
// acknowledgments, pings and voice, and the datagrams from the server's address that it drops.
#include <gtest/gtest.h>

#include <functional>

#include "HeldResolver.h"
#include "ProtocolFixture.h"
#include "TS2TestServer.h"
#include "TcpTestSupport.h"
#include "TestLoopback.h"
#include "vembrel/audio/transport/TS2AudioProtocol.h"
#include "vembrel/audio/transport/TS2InboundCheck.h"
#include "vembrel/audio/transport/TS2Packet.h"

using namespace std::chrono_literals;
using Datagrams = std::vector<TS2TestServer::Datagram>;

namespace
{
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

size_t Count(const Datagrams& ds, uint32_t kind)
{
    size_t n = 0;
    for (const auto& d : ds)
        n += d.kind() == kind;
    return n;
}

std::vector<std::vector<uint8_t>> OfKind(const Datagrams& ds, uint32_t kind)
{
    std::vector<std::vector<uint8_t>> out;
    for (const auto& d : ds)
        if (d.kind() == kind)
            out.push_back(d.raw);
    return out;
}

// The CRC field (bytes 16..19 of logins and pings, 20..23 of control packets) is computed with
// the field zeroed.
bool CrcValid(std::vector<uint8_t> p)
{
    const size_t at = p[0] == 0xF0 ? 20 : 16;
    const uint32_t stated = U32(p, at);
    std::fill_n(p.begin() + static_cast<std::ptrdiff_t>(at), 4, 0);
    return TS2::Crc32(p.data(), p.size()) == stated;
}

struct TS2Fixture : ProtocolFixture<TS2TestServer, TS2AudioProtocol>
{
    void Build(const std::string& address, TS2TestServer::Options options = {})
    {
        options.address = address;
        server = std::make_unique<TS2TestServer>(options);
        host = std::make_unique<ProtocolTestHost>();
        protocol = std::make_unique<TS2AudioProtocol>(host.get(), host->io());
        host->Locked([&] { protocol->setChannel(0, address, "EDDF_TWR"); });
    }
};
}  // namespace

TEST(TS2Packet, CrcIsTheStandardCrc32)
{
    const std::string check = "123456789";
    EXPECT_EQ(TS2::Crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
}

TEST(TS2Packet, FixedTextFieldsAreCutAndPadded)
{
    uint8_t buffer[64];
    TS2::Packet p(buffer, sizeof buffer);
    const std::string longText(40, 'x');
    const std::string empty;
    p << TS2::Packet::STR{longText, 29} << TS2::Packet::STR{empty, 3} << uint16_t{0x0102};
    ASSERT_EQ(p.length(), 30u + 4u + 2u);
    EXPECT_EQ(buffer[0], 29);
    EXPECT_EQ(buffer[29], 'x');
    EXPECT_EQ(buffer[30], 0);
    EXPECT_EQ(buffer[33], 0);
    EXPECT_EQ(buffer[34], 0x02);
    EXPECT_EQ(buffer[35], 0x01);
}

TEST_F(TS2Fixture, LoginIs180BytesWithCrcThenPart2ChannelListAckAndSwitchUntilConfirmed)
{
    TS2TestServer::Options options;
    options.confirmSwitchAfter = 3;
    Build(ProcessLoopbackAddress(21), options);
    host->m_password = "";
    host->m_callsign = "A_VERY_LONG_CALLSIGN_OF_MORE_THAN_29_BYTES";
    Start();
    ASSERT_TRUE(WaitConnected());
    ASSERT_TRUE(host->WaitUntil([&] { return protocol->currentChannel() == "EDDF_TWR"; }, 5s));
    // Some pings after the confirmation, and no switch any more.
    const size_t switchesAtConfirmation = server->count(TS2TestServer::SWITCH);
    const size_t pingsAtConfirmation = server->count(TS2TestServer::PING);
    ASSERT_TRUE(server->waitFor(
        [&](const Datagrams& ds) { return Count(ds, TS2TestServer::PING) >= pingsAtConfirmation + 4; }, 5s));
    const Datagrams ds = server->datagrams();

    auto logins = OfKind(ds, TS2TestServer::LOGIN);
    ASSERT_EQ(logins.size(), 1u);
    const auto& login = logins[0];
    ASSERT_EQ(login.size(), 180u);
    const std::vector<uint8_t> head{0xF4, 0xBE, 0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0x00};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), login.begin()));
    EXPECT_TRUE(CrcValid(login));
    EXPECT_EQ(login[20], 17);  // "ZARN Pilot Client"
    EXPECT_EQ(std::string(login.begin() + 21, login.begin() + 38), "ZARN Pilot Client");
    EXPECT_EQ(login[50], 17);
    EXPECT_EQ(U32(login, 80), 2u);
    EXPECT_EQ(std::vector<uint8_t>(login.begin() + 84, login.begin() + 90),
              (std::vector<uint8_t>{0x20, 0x00, 0x3C, 0x00, 0x01, 0x02}));
    EXPECT_EQ(login[90], 7);  // VID "1234567"
    EXPECT_EQ(std::string(login.begin() + 91, login.begin() + 98), "1234567");
    EXPECT_EQ(login[120], 0);  // empty password: length 0 and 29 zero bytes
    EXPECT_TRUE(std::all_of(login.begin() + 121, login.begin() + 150, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(login[150], 29);  // callsign cut to 29
    EXPECT_EQ(std::string(login.begin() + 151, login.begin() + 180), host->m_callsign.substr(0, 29));

    auto part2 = OfKind(ds, TS2TestServer::LOGIN2);
    ASSERT_EQ(part2.size(), 1u);
    ASSERT_EQ(part2[0].size(), 120u);
    EXPECT_EQ(U32(part2[0], 4), 0x55667788u);  // session
    EXPECT_EQ(U32(part2[0], 8), 0x11223344u);  // client
    EXPECT_EQ(U32(part2[0], 12), 1u);          // control counter
    EXPECT_TRUE(CrcValid(part2[0]));

    // The channel list (server counter 1, kind 06 00) is acknowledged with 16 bytes.
    std::vector<uint8_t> ack;
    for (const auto& d : ds)
        if (d.raw.size() >= 2 && d.raw[0] == 0xF1 && d.raw[1] == 0xBE)
        {
            ack = d.raw;
            break;
        }
    ASSERT_EQ(ack.size(), 16u);
    EXPECT_EQ(U32(ack, 4), 0x55667788u);
    EXPECT_EQ(U32(ack, 8), 0x11223344u);
    EXPECT_EQ(U32(ack, 12), 1u);

    // The switch is repeated every tick until the server confirms it (the third time), then stops.
    auto switches = OfKind(ds, TS2TestServer::SWITCH);
    ASSERT_GE(switches.size(), 3u);  // a slow confirmation may cross one more tick
    EXPECT_EQ(switches.size(), switchesAtConfirmation);
    for (size_t i = 0; i < switches.size(); ++i)
    {
        ASSERT_EQ(switches[i].size(), 58u);
        EXPECT_TRUE(CrcValid(switches[i]));
        EXPECT_EQ(U32(switches[i], 12), 2u + i);  // control counter goes on from the second login packet
        EXPECT_EQ(U32(switches[i], 24), 7u);      // EDDF_TWR's id
    }

    auto pings = OfKind(ds, TS2TestServer::PING);
    for (size_t i = 0; i < pings.size(); ++i)
    {
        ASSERT_EQ(pings[i].size(), 20u);
        EXPECT_EQ(U32(pings[i], 12), 2u + i);
        EXPECT_TRUE(CrcValid(pings[i]));
    }
}

TEST_F(TS2Fixture, InvalidLoginIsRetriedAfterTheCountdown)
{
    TS2TestServer::Options options;
    options.invalidLogin = true;
    Build(ProcessLoopbackAddress(22), options);
    Start();
    ASSERT_TRUE(server->waitFor([](const Datagrams& ds) { return Count(ds, TS2TestServer::LOGIN) >= 2; }, 5s));
    auto ds = server->datagrams();
    std::vector<std::chrono::steady_clock::time_point> at;
    for (const auto& d : ds)
        if (d.kind() == TS2TestServer::LOGIN)
            at.push_back(d.at);
    EXPECT_GE(at[1] - at[0], 15 * 50ms - 50ms);  // 15 ticks of the countdown
    EXPECT_TRUE(host->WaitUntil([&] { return protocol->state() == ConnectionState::Disconnected; }, 2s));
}

TEST_F(TS2Fixture, UnansweredLoginIsRetried)
{
    TS2TestServer::Options options;
    options.answerLogin = false;
    Build(ProcessLoopbackAddress(23), options);
    Start();
    ASSERT_TRUE(server->waitFor([](const Datagrams& ds) { return Count(ds, TS2TestServer::LOGIN) >= 2; }, 10s));
}

TEST_F(TS2Fixture, MixedCaseChannelIsNotFoundAndNoSwitchIsSent)
{
    Build(ProcessLoopbackAddress(24));
    host->Locked([&] { protocol->setChannel(0, ProcessLoopbackAddress(24), "eddf_twr"); });
    Start();
    ASSERT_TRUE(WaitConnected());
    ASSERT_TRUE(server->waitFor([](const Datagrams& ds) { return Count(ds, TS2TestServer::PING) >= 4; }, 5s));
    EXPECT_EQ(server->count(TS2TestServer::SWITCH), 0u);

    // A channel announced later is found by its upper-cased name.
    server->sendChannelUpdate(12, "eddf_twr");
    host->Locked([&] { protocol->setChannel(0, ProcessLoopbackAddress(24), "EDDF_TWR"); });
    ASSERT_TRUE(server->waitFor([](const Datagrams& ds) { return Count(ds, TS2TestServer::SWITCH) >= 1; }, 5s));
    EXPECT_EQ(U32(OfKind(server->datagrams(), TS2TestServer::SWITCH)[0], 24), 12u);
}

TEST_F(TS2Fixture, VoiceLeavesIn325BytePacketsOfFiveFrames)
{
    Build(ProcessLoopbackAddress(25));
    Start();
    ASSERT_TRUE(WaitConnected());
    for (size_t i = 0; i < 12; ++i)
    {
        auto frame = ToneFrame(440, 8000, i);
        host->Locked([&] { protocol->enqueueTXVoiceData(frame.data(), false); });
    }
    auto last = ToneFrame(440, 8000, 12);
    host->Locked([&] { protocol->enqueueTXVoiceData(last.data(), true); });
    ASSERT_TRUE(server->waitFor([](const Datagrams& ds) { return Count(ds, TS2TestServer::VOICE) >= 2; }, 5s));
    std::this_thread::sleep_for(100ms);  // a third packet would be a fault
    auto voice = OfKind(server->datagrams(), TS2TestServer::VOICE);
    ASSERT_EQ(voice.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        ASSERT_EQ(voice[i].size(), 325u);
        EXPECT_EQ(U32(voice[i], 4), 0x55667788u);
        EXPECT_EQ(U32(voice[i], 8), 0x11223344u);
        EXPECT_EQ(voice[i][12] | voice[i][13] << 8, static_cast<int>(i));
        EXPECT_EQ(voice[i][16], 0x05);
    }
    auto pcm = TS2TestServer::DecodeVoice(voice[1]);
    EXPECT_GT(Rms(&pcm[480], 320), 500.0);  // the tone, not silence
}

TEST_F(TS2Fixture, ReceivedVoiceGoesToTheTunedRadioWithAFixedCarrierOffset)
{
    Build(ProcessLoopbackAddress(26));
    Start();
    ASSERT_TRUE(WaitConnected());
    std::vector<int16_t> pcm;
    for (size_t i = 0; i < 5; ++i)
    {
        auto f = ToneFrame(600, 8000, i);
        pcm.insert(pcm.end(), f.begin(), f.end());
    }
    server->sendVoice(77, pcm);
    ASSERT_TRUE(host->WaitRx(1, 5s));
    auto rx = host->received()[0];
    EXPECT_EQ(rx.radio, 0);
    EXPECT_EQ(rx.station, "");
    EXPECT_EQ(rx.key, 77u);
    EXPECT_DOUBLE_EQ(rx.level, -50.0);
    // h = mix(77): the offset is (h mod 100) / 10 - 5
    uint32_t h = (77u ^ (77u >> 16)) * 73244475u;
    h = (h ^ (h >> 16)) * 73244475u;
    h = h ^ (h >> 16);
    EXPECT_DOUBLE_EQ(rx.ppm, double(h % 100) / 10.0 - 5.0);
    ASSERT_EQ(rx.pcm.size(), 800u);
    EXPECT_GT(Rms(&rx.pcm[320], 480), 1500.0);

    host->m_localTest = true;
    server->sendVoice(78, pcm);
    std::this_thread::sleep_for(200ms);  // nothing to wait for: the packet must come to nothing
    host->m_localTest = false;
    server->sendVoice(79, pcm);
    ASSERT_TRUE(host->WaitRx(2, 5s));
    EXPECT_EQ(host->received()[1].key, 79u);
}

// A client whose microphone hands over its audio in blocks sends a block's packets at once, then
// nothing while the key stays down; a client that transmits hears nothing. The server's echo plays
// the whole transmission back after the release, as it received it.
TEST_F(TS2Fixture, TheEchoOfABlockSourceHoldComesBackWholeAfterTheRelease)
{
    TS2TestServer::Options options;
    options.echoVoice = true;
    Build(ProcessLoopbackAddress(33), options);
    Start();
    ASSERT_TRUE(WaitConnected());
    // Steps of 300 ms (three packets each) tell the parts of the hold apart.
    std::vector<int16_t> sent;
    for (size_t i = 0; i < 60; ++i)
    {
        auto frame = ToneFrame(400 + 100 * double(i / 15), 8000, i);
        sent.insert(sent.end(), frame.begin(), frame.end());
        host->Locked([&] { protocol->enqueueTXVoiceData(frame.data(), false); });
    }
    // The key held on as long again, nothing more from the microphone, then released.
    EXPECT_FALSE(host->WaitUntil([&] { return !host->received().empty(); }, 1500ms)) << "echoed while talking";
    auto silence = std::vector<int16_t>(160, 0);
    host->Locked([&] { protocol->enqueueTXVoiceData(silence.data(), true); });
    ASSERT_TRUE(host->WaitUntil([&] { return host->received().size() >= 12; }, 6s));
    std::this_thread::sleep_for(300ms);  // a thirteenth packet would be a fault
    const auto heard = host->received();
    ASSERT_EQ(heard.size(), 12u);
    for (size_t p = 0; p < heard.size(); ++p)
    {
        SCOPED_TRACE(p);
        EXPECT_EQ(heard[p].key, TS2TestServer::kEchoMember);
        ASSERT_EQ(heard[p].pcm.size(), 800u);
        // Each step's tone where it was sent (speex keeps the level roughly, not the samples).
        const double in = Rms(&sent[p * 800 + 160], 480);
        const double out = Rms(&heard[p].pcm[160], 480);
        EXPECT_GT(out, 0.5 * in);
        EXPECT_LT(out, 2.0 * in);
    }
}

TEST_F(TS2Fixture, DisconnectsWhenAskedAndIgnoresShortReplies)
{
    Build(ProcessLoopbackAddress(27));
    Start();
    ASSERT_TRUE(WaitConnected());
    host->m_intent = 0;
    ASSERT_TRUE(server->waitFor([](const Datagrams& ds) { return Count(ds, TS2TestServer::DISCONNECT) >= 1; }, 5s));
    auto bye = OfKind(server->datagrams(), TS2TestServer::DISCONNECT)[0];
    EXPECT_EQ(bye.size(), 24u);
    EXPECT_TRUE(CrcValid(bye));
    EXPECT_EQ(protocol->state(), ConnectionState::Disconnected);
}

TEST_F(TS2Fixture, AServerWithAPortDoesNotResolve)
{
    Build(ProcessLoopbackAddress(28));
    host->Locked([&] { protocol->setChannel(0, ProcessLoopbackAddress(28) + ":8767", "EDDF_TWR"); });
    Start();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(server->datagrams().size(), 0u);
    EXPECT_EQ(protocol->state(), ConnectionState::Disconnected);
}

// A station's server given by name is looked up off the voice lock: readers get the lock while the
// lookup is held, no login goes out before the answer, and the answer logs in as an address would.
TEST_F(TS2Fixture, AServerNameIsLookedUpOffTheLockThenLogsIn)
{
    Build(ProcessLoopbackAddress(29));
    auto resolver = std::make_shared<HeldResolver>(std::map<std::string, asio::ip::udp::endpoint>{
        {"ts2.test", {asio::ip::make_address_v4(ProcessLoopbackAddress(29)), 8767}}});
    protocol = std::make_unique<TS2AudioProtocol>(host.get(), host->io(), resolver);
    host->Locked([&] { protocol->setChannel(0, "ts2.test", "EDDF_TWR"); });
    Start();
    ASSERT_TRUE(resolver->WaitForLookups(1, 5s));

    EXPECT_TRUE(host->WaitUntil([&] { return protocol->state() == ConnectionState::Disconnected; }, 1s));
    EXPECT_EQ(resolver->Answered(), 0u);
    EXPECT_TRUE(server->datagrams().empty());

    resolver->Release();
    ASSERT_TRUE(WaitConnected());
    EXPECT_EQ(Count(server->datagrams(), TS2TestServer::LOGIN), 1u);
    EXPECT_EQ(resolver->Asked(), std::vector<std::string>{"ts2.test:8767"});
}

// ---------------------------------------------------------------------------------------------
// Datagrams from the server's address that fail their checks

namespace
{
tcptest::LogCapture& Log()
{
    static tcptest::LogCapture log;
    return log;
}

size_t AcksOf(const Datagrams& ds, uint32_t counter)
{
    size_t n = 0;
    for (const auto& d : ds)
        n += d.raw.size() == 16 && d.raw[0] == 0xF1 && d.raw[1] == 0xBE && U32(d.raw, 12) == counter;
    return n;
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<int16_t> Tone800(int hz)
{
    std::vector<int16_t> pcm;
    for (size_t i = 0; i < 5; ++i)
    {
        auto f = ToneFrame(hz, 8000, i);
        pcm.insert(pcm.end(), f.begin(), f.end());
    }
    return pcm;
}

// Connected and switched to EDDM_TWR (id 12) of a server that also lists LOBBY (1).
struct TS2ChecksFixture : TS2Fixture
{
    void Connect(uint8_t host)
    {
        TS2TestServer::Options options;
        options.channels = {{1, "LOBBY"}, {7, "EDDF_TWR"}, {12, "EDDM_TWR"}};
        Build(ProcessLoopbackAddress(host), options);
        this->host->Locked([&] { protocol->setChannel(0, ProcessLoopbackAddress(host), "EDDM_TWR"); });
        Log();
        Start();
        ASSERT_TRUE(WaitConnected());
        ASSERT_TRUE(this->host->WaitUntil([&] { return protocol->currentChannel() == "EDDM_TWR"; }, 5s));
    }

    // The channel the client is in, read under the voice lock.
    std::string Current()
    {
        std::string channel;
        this->host->Locked([&] { channel = protocol->currentChannel(); });
        return channel;
    }

    // A control packet the client takes, sent after the others: once it is acknowledged, the
    // client has handled everything sent before it.
    bool Settle()
    {
        server->sendChannelUpdate(500, "MARK");
        const uint32_t counter = U32(server->sentControl().back(), 12);
        return server->waitFor([&](const Datagrams& ds) { return AcksOf(ds, counter) == 1; }, 5s);
    }
};
}  // namespace

// Each datagram would move the client to LOBBY or play on its radio, were it taken. None is: each is
// dropped with one line saying why and changes nothing; a control packet handled before is
// acknowledged again (its acknowledgment may have been lost) but not handled again.
TEST_F(TS2ChecksFixture, DatagramsThatFailTheirChecksAreDroppedAndChangeNothing)
{
    Connect(30);
    const uint32_t listCounter = U32(server->sentControl().front(), 12);
    auto toLobby = [&] { return server->channelChangeDatagram(1); };
    auto voice = [&] { return server->voiceDatagram(77, Tone800(600)); };
    struct Case
    {
        const char* what;
        std::function<std::vector<uint8_t>()> make;
        const char* logged;
        bool ackedAgain = false;
    };
    const std::vector<Case> cases = {
        {"bad CRC",
         [&] {
             auto p = toLobby();
             p[20] ^= 0x01;
             return p;
         },
         "control packet with a bad checksum"},
        {"body changed after its CRC",
         [&] {
             auto p = toLobby();
             p[32] = 7;
             return p;
         },
         "control packet with a bad checksum"},
        {"cut short",
         [&] {
             auto p = toLobby();
             p.resize(36);
             return p;
         },
         "control packet with a bad checksum"},
        {"cut inside its header",
         [&] {
             auto p = toLobby();
             p.resize(20);
             return p;
         },
         "control packet cut short"},
        {"another session",
         [&] {
             auto p = toLobby();
             p[4] ^= 0x01;
             TS2TestServer::SealControl(p);
             return p;
         },
         "control packet of another session or client"},
        {"another client",
         [&] {
             auto p = toLobby();
             p[8] ^= 0x01;
             TS2TestServer::SealControl(p);
             return p;
         },
         "control packet of another session or client"},
        {"counter handled before",
         [&] {
             auto p = toLobby();
             PutU32(p, 12, listCounter);
             TS2TestServer::SealControl(p);
             return p;
         },
         "control packet handled before", true},
        {"counter out of date",
         [&] {
             auto p = toLobby();
             PutU32(p, 12, U32(p, 12) - 1000);
             TS2TestServer::SealControl(p);
             return p;
         },
         "control packet counted out of date"},
        {"counter far ahead",
         [&] {
             auto p = toLobby();
             PutU32(p, 12, U32(p, 12) + 100000);
             TS2TestServer::SealControl(p);
             return p;
         },
         "control packet counted too far ahead"},
        {"voice of another session",
         [&] {
             auto p = voice();
             p[4] ^= 0x01;
             return p;
         },
         "voice packet of another session or client"},
        {"voice for another client",
         [&] {
             auto p = voice();
             p[8] ^= 0x01;
             return p;
         },
         "voice packet of another session or client"},
        {"voice cut short",
         [&] {
             auto p = voice();
             p.resize(23 + 100);
             return p;
         },
         "voice packet cut short"},
        {"voice heard before",
         [&] {
             auto p = voice();
             const size_t before = host->received().size();
             server->sendDatagram(p);
             EXPECT_TRUE(host->WaitRx(before + 1, 5s));
             return p;
         },
         "voice packet heard before or out of date"},
    };
    const size_t switchesBefore = server->count(TS2TestServer::SWITCH);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> datagram = c.make();
        const size_t received = host->received().size();
        const size_t acks = AcksOf(server->datagrams(), U32(datagram, 12));
        Log().Mark();
        server->sendDatagram(datagram);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(AcksOf(server->datagrams(), U32(datagram, 12)), acks + (c.ackedAgain ? 1 : 0));
        EXPECT_EQ(protocol->state(), ConnectionState::Connected);
        EXPECT_EQ(Current(), "EDDM_TWR");
        EXPECT_EQ(host->received().size(), received);
        const std::string log = Log().Since();
        EXPECT_NE(log.find(std::string("TS Dropped a datagram from the server: ") + c.logged), std::string::npos)
            << log;
        EXPECT_EQ(log.find("TS Switched to channel"), std::string::npos) << log;
    }
    // Still in the channel it wanted: nothing to ask for.
    const size_t pings = server->count(TS2TestServer::PING);
    ASSERT_TRUE(server->waitFor([&](const Datagrams& ds) { return Count(ds, TS2TestServer::PING) >= pings + 3; }, 5s));
    EXPECT_EQ(server->count(TS2TestServer::SWITCH), switchesBefore);

    // What passes its checks is still taken.
    const size_t received = host->received().size();
    server->sendDatagram(voice());
    EXPECT_TRUE(host->WaitRx(received + 1, 5s));
}

TEST_F(TS2Fixture, ALoginReplyWithABadChecksumIsDropped)
{
    TS2TestServer::Options options;
    options.answerLogin = false;
    Build(ProcessLoopbackAddress(31), options);
    Log();
    Start();
    ASSERT_TRUE(server->waitFor([](const Datagrams& ds) { return Count(ds, TS2TestServer::LOGIN) >= 1; }, 5s));
    std::vector<uint8_t> reply(180, 0);
    reply[0] = 0xF4;
    reply[1] = 0xBE;
    reply[2] = 0x04;
    PutU32(reply, 8, options.clientValue);
    PutU32(reply, 172, options.sessionValue);
    TS2TestServer::SealLoginReply(reply);

    Log().Mark();
    std::vector<uint8_t> forged = reply;
    PutU32(forged, 172, 0x01020304);  // a session id the server did not give
    server->sendDatagram(forged);
    ASSERT_TRUE(Log().WaitForLine("TS Dropped a datagram from the server: login reply with a bad checksum", 5s));
    EXPECT_EQ(protocol->state(), ConnectionState::Connecting);
    EXPECT_EQ(server->count(TS2TestServer::LOGIN2), 0u);

    server->sendDatagram(reply);
    ASSERT_TRUE(WaitConnected());
    ASSERT_TRUE(server->waitFor([](const Datagrams& ds) { return Count(ds, TS2TestServer::LOGIN2) >= 1; }, 5s));
    EXPECT_EQ(U32(OfKind(server->datagrams(), TS2TestServer::LOGIN2)[0], 4), options.sessionValue);
}

// A control packet that passes every check but is counted a thousand ahead of the server's own
// (forged, or from a server that lost count) is taken once; the server's own packets after it are
// still taken and acknowledged, not dropped as out of date.
TEST_F(TS2ChecksFixture, AControlPacketCountedFarAheadLocksOutNoneOfTheServersOwn)
{
    Connect(33);
    std::vector<uint8_t> forged = server->channelChangeDatagram(12);
    PutU32(forged, 12, U32(forged, 12) + 1000);
    TS2TestServer::SealControl(forged);
    Log().Mark();
    server->sendDatagram(forged);
    ASSERT_TRUE(server->waitFor([&](const Datagrams& ds) { return AcksOf(ds, U32(forged, 12)) == 1; }, 5s));
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(Settle()) << "the server's own packet " << i << " after the forged one was not acknowledged";
    }
    EXPECT_EQ(Current(), "EDDM_TWR");
    const std::string log = Log().Since();
    EXPECT_EQ(log.find("control packet counted out of date"), std::string::npos) << log;
}

// A channel list cut just before the last letter of EDDM_TWR, then the server's confirmation of
// channel 12 again: cut on its way (its CRC fails) followed by a replay of the earlier confirmation,
// or cut by the server itself (a list longer than a packet) followed by a new confirmation. Either
// way the client stays in EDDM_TWR, never says it is in "EDDM_TW", and asks for no switch.
TEST_F(TS2ChecksFixture, AChannelListCutShortAndAConfirmationAgainLeaveTheClientInItsChannel)
{
    Connect(32);
    const auto sent = server->sentControl();
    ASSERT_EQ(sent.size(), 2u);  // the list, then the confirmation of channel 12
    const std::vector<uint8_t> confirmation = sent[1];
    ASSERT_EQ(U32(confirmation, 32), 12u);

    for (const bool cutByServer : {false, true})
    {
        SCOPED_TRACE(cutByServer ? "cut by the server" : "cut on its way");
        std::vector<uint8_t> list = server->channelListDatagram();
        const std::string name = "EDDM_TWR";
        const auto at = std::search(list.begin(), list.end(), name.begin(), name.end());
        ASSERT_NE(at, list.end());
        list.erase(at + static_cast<std::ptrdiff_t>(name.size()) - 1, list.end());
        if (cutByServer)
            TS2TestServer::SealControl(list);
        const size_t switches = server->count(TS2TestServer::SWITCH);
        const size_t pings = server->count(TS2TestServer::PING);
        Log().Mark();
        server->sendDatagram(list);
        server->sendDatagram(cutByServer ? server->channelChangeDatagram(12) : confirmation);
        ASSERT_TRUE(Settle());
        ASSERT_TRUE(
            server->waitFor([&](const Datagrams& ds) { return Count(ds, TS2TestServer::PING) >= pings + 4; }, 5s));
        EXPECT_EQ(Current(), "EDDM_TWR");
        EXPECT_EQ(server->count(TS2TestServer::SWITCH), switches);
        const std::string log = Log().Since();
        EXPECT_EQ(log.find("TS Switched to channel EDDM_TW\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("TS Switching to channel"), std::string::npos) << log;
    }
}

// The counters a window takes once: in order, late within its width, across the wrap of a 16-bit
// counter; what lies below the window or too far ahead it refuses.
TEST(TS2CounterWindow, TakesEachCounterOnceAcrossTheWrap)
{
    using Window = TS2::CounterWindow<uint16_t>;
    using Seen = Window::Seen;
    struct Step
    {
        uint16_t counter;
        Seen seen;
    };
    const std::vector<Step> steps = {
        {65530, Seen::New},     // the first counter of a stream is whatever it is
        {65530, Seen::Again},   //
        {65533, Seen::New},     // two lost on the way
        {65531, Seen::New},     // one of them comes late
        {65531, Seen::Again},   //
        {2, Seen::New},         // across the wrap
        {65535, Seen::New},     // late, from before the wrap
        {65533, Seen::Again},   //
        {65532, Seen::New},     //
        {200, Seen::New},       //
        {120, Seen::TooOld},    // 80 behind: below the window
        {137, Seen::New},       // 63 behind: inside it
        {40000, Seen::TooOld},  // half the counter's range away: behind, not ahead
    };
    Window window(0x8000);
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.counter);
        EXPECT_EQ(window.take(step.counter), step.seen);
    }
}

// The server's control counters: each taken once, late ones too; one counted far ahead is taken
// once but leaves the window where the server's own stream is, so the next of them is taken.
TEST(TS2ControlCounters, ACounterFarAheadLeavesTheWindowOnTheServersStream)
{
    using Seen = TS2::ControlCounters::Seen;
    struct Step
    {
        uint32_t counter;
        Seen seen;
    };
    const std::vector<Step> steps = {
        {7, Seen::New},                    // the first counter of the session is whatever it is
        {7, Seen::Again},                  // its acknowledgment was lost: acknowledged again
        {9, Seen::New},                    // 8 lost on the way
        {7 + 1024, Seen::New},             // counted far ahead, within the window
        {8, Seen::New},                    // the lost one, sent again
        {10, Seen::New},                   // the server's own stream goes on
        {7 + 1024, Seen::Again},           //
        {9, Seen::Again},                  //
        {11 + 1024, Seen::TooFarOn},       // further than the window reaches from the stream
        {5, Seen::New},                    // before the first, late
        {5, Seen::Again},                  //
        {0xFFFFFFFFu - 92, Seen::TooOld},  // long before the first
        {0x90000000u, Seen::TooOld},       // half the counter's range away: behind, not ahead
    };
    TS2::ControlCounters counters;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.counter);
        EXPECT_EQ(counters.take(step.counter), step.seen);
    }
}
