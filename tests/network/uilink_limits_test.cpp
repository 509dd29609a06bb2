// Who may reach the UI link and for how long: the address it listens on, how many connections may
// wait unauthenticated, how long their frames may be and how long they may wait, each set through
// the settings file.
#include "CoreHarness.h"
#include "TestLoopback.h"
#include "UILinkStrangers.h"

#include "common/Buffer.h"
#include "common/LogUtility.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <fstream>
#include <sstream>

namespace
{
// A frame header announcing `announced` payload bytes, followed by `payload` bytes of an id no
// message has (so a complete frame is dropped, not handled).
std::vector<uint8_t> Frame(uint32_t announced, size_t payload)
{
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(announced), static_cast<uint8_t>(announced >> 8),
                                  static_cast<uint8_t>(announced >> 16), static_cast<uint8_t>(announced >> 24)};
    bytes.resize(4 + payload, 0xEE);
    return bytes;
}

void SendBytes(UiTestClient& peer, const std::vector<uint8_t>& bytes)
{
    peer.ITCPConnection::Send(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The connection is still served: a ping is answered.
bool Answers(UiTestClient& peer)
{
    const size_t before = peer.LinesWith("CL_PONG").size();
    peer.Send_CL_PING();
    return peer.WaitForPrefix("CL_PONG", before + 1);
}

std::vector<uint8_t> MessageFrame(uint16_t id, const std::string* text = nullptr)
{
    Buffer payload;
    payload.WriteUInt16(id);
    if (text)
        payload.WriteString(*text);
    const uint32_t n = payload.GetSize();
    std::vector<uint8_t> frame = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                                  static_cast<uint8_t>(n >> 24)};
    frame.insert(frame.end(), payload.GetBuffer(), payload.GetBuffer() + n);
    return frame;
}

// A connection from a chosen loopback address, spoken to with blocking calls.
class Stranger
{
public:
    Stranger(const char* from, uint16_t port) : m_socket(m_io)
    {
        m_socket.open(asio::ip::tcp::v4());
        m_socket.bind({asio::ip::make_address_v4(from), 0});
        m_socket.connect({asio::ip::make_address_v4("127.0.0.1"), port}, m_error);
        timeval timeout{2, 0};
        setsockopt(m_socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    bool Write(const std::vector<uint8_t>& bytes)
    {
        asio::write(m_socket, asio::buffer(bytes), m_error);
        return !m_error;
    }
    // A ping answered: the connection is served. False when it was closed (or no answer came).
    bool Answers()
    {
        if (m_error || !Write(MessageFrame(VembrelUIProtocol::CL_PING)))
            return false;
        uint8_t head[6];
        asio::read(m_socket, asio::buffer(head), m_error);
        if (m_error)
            return false;
        std::vector<uint8_t> rest(head[0] - 2u);
        asio::read(m_socket, asio::buffer(rest), m_error);
        return !m_error && (head[4] | head[5] << 8) == VembrelUIProtocol::CL_PONG;
    }
    // The plugin closed the connection (within the receive time-out).
    bool Closed()
    {
        uint8_t byte;
        std::error_code error;
        m_socket.read_some(asio::buffer(&byte, 1), error);
        return error == asio::error::eof || error == asio::error::connection_reset;
    }

private:
    asio::io_context m_io;
    asio::ip::tcp::socket m_socket;
    std::error_code m_error;
};
}

class UiLinkLimitsTest : public CoreHarness
{
protected:
    static constexpr int kMaxWaiting = 3;
    static constexpr uint32_t kMaxFrame = 64;
    // Long enough that no connection of a test is closed for being slow, unless the test wants it.
    virtual std::chrono::milliseconds AuthTimeout() const { return 30s; }
    virtual int MaxPerAddress() const { return 2; }

    VembrelOptions Options() override
    {
        auto o = CoreHarness::Options();
        o.tick = std::chrono::hours(1);  // nothing but answers reaches the peers
        return o;
    }
    // A connection that may be refused at once (so it need not be seen open); closed at tear-down.
    std::shared_ptr<UiTestClient> Knock()
    {
        auto client = UiTestClient::Connect(UiLinkPort());
        m_extraUis.push_back(client);
        return client;
    }
    void PrepareSettings() override
    {
        std::ofstream(m_dir / "ZARN_Pilot_Client.conf")
            << "[Network]\nUILinkMaxUnauthenticated=" << kMaxWaiting << "\nUILinkMaxUnauthenticatedFrame=" << kMaxFrame
            << "\nUILinkAuthTimeoutMs=" << AuthTimeout().count() << "\nUILinkMaxUnauthenticatedPerAddress="
            << MaxPerAddress()
            // Any connection that has answered a ping has had its chance to give its key.
            << "\nUILinkKeyGraceMs=1\n";
    }
};

TEST_F(UiLinkLimitsTest, OnlySoManyConnectionsMayWaitForTheKeyAndTheLongestWaitingMakesRoom)
{
    const uint16_t port = UiLinkPort();
    // Two may wait from one address; a third from there, which has shown no more of the key than
    // they have, is closed at the door.
    Stranger first("127.0.0.2", port), second("127.0.0.2", port);
    ASSERT_TRUE(first.Answers());
    ASSERT_TRUE(second.Answers());
    Stranger third("127.0.0.2", port);
    third.Write(MessageFrame(VembrelUIProtocol::CL_PING));
    EXPECT_TRUE(third.Closed());

    // All places taken (three): a newcomer from elsewhere is let in and the connection that has
    // waited longest, of the address holding most places, is closed; the authenticated interface
    // is not affected.
    Stranger other("127.0.0.3", port);
    ASSERT_TRUE(other.Answers());
    Stranger newcomer("127.0.0.4", port);
    EXPECT_TRUE(newcomer.Answers());
    EXPECT_TRUE(first.Closed());
    EXPECT_TRUE(second.Answers());
    EXPECT_TRUE(Answers(*ui));

    // An interface that brings its key takes no place: nobody makes room for it.
    auto local = ConnectUi(false);
    ASSERT_TRUE(local->Authenticate(kKey));
    EXPECT_TRUE(second.Answers());
    EXPECT_TRUE(other.Answers());
    EXPECT_TRUE(newcomer.Answers());
    // The next newcomer pushes out the longest waiting, all addresses holding a place each.
    Stranger late("127.0.0.5", port);
    EXPECT_TRUE(late.Answers());
    EXPECT_TRUE(second.Closed());
    EXPECT_TRUE(other.Answers());
    EXPECT_TRUE(newcomer.Answers());
    EXPECT_TRUE(Answers(*local));
}

// Eight strangers on other addresses hold connections open, dribbling a byte at a time and never
// a key; the pilot's interface on 127.0.0.1 still gets in, every time.
class UiLinkSlowStrangersTest : public UiLinkLimitsTest
{
protected:
    void PrepareSettings() override
    {
        std::ofstream(m_dir / "ZARN_Pilot_Client.conf") << "[Network]\nUILinkAuthTimeoutMs=30000\n";
    }
};

TEST_F(UiLinkSlowStrangersTest, SlowStrangersCannotKeepThePilotOut)
{
    const uint16_t port = UiLinkPort();
    std::atomic<bool> stop{false};
    std::vector<std::thread> strangers;
    for (int i = 2; i <= 9; ++i)
        strangers.emplace_back([&stop, port, from = "127.0.0." + std::to_string(i)] {
            // A frame of 4,000 bytes, sent a byte at a time; closed, it comes back at once.
            std::vector<uint8_t> header = {0xA0, 0x0F, 0, 0};
            while (!stop)
            {
                Stranger s(from.c_str(), port);
                bool open = s.Write(header);
                while (open && !stop)
                {
                    open = s.Write({0x01});
                    std::this_thread::sleep_for(20ms);
                }
            }
        });
    std::this_thread::sleep_for(300ms);  // the strangers hold every place for waiting connections

    int accepted = 0;
    for (int i = 0; i < 20; ++i)
    {
        auto pilot = ConnectUi(false);
        accepted += pilot->Authenticate(kKey) ? 1 : 0;
        pilot->Close();
    }
    stop = true;
    for (auto& t : strangers)
        t.join();
    EXPECT_EQ(accepted, 20);
}

TEST_F(UiLinkLimitsTest, LongFramesCloseAConnectionOnlyBeforeTheKey)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"a frame at the limit", Frame(kMaxFrame, kMaxFrame), false},
        {"one byte over, header alone", Frame(kMaxFrame + 1, 0), true},
        {"15 MiB announced, a first chunk sent", Frame(15u << 20, 4000), true},
    };
    for (const Case& c : cases)
    {
        auto stranger = ConnectUi(false);
        ASSERT_FALSE(stranger->WaitClosed(0ms)) << c.what;
        SendBytes(*stranger, c.bytes);
        if (c.closes)
            EXPECT_TRUE(stranger->WaitClosed()) << c.what;
        else
            EXPECT_TRUE(Answers(*stranger)) << c.what;
        stranger->Close();
    }

    // After the key, the link's own frame limit holds: a long text message is handled.
    const std::string text(200 * 1024, 'x');
    ui->Send_CL_TEXT_MESSAGE("ABC", text);
    EXPECT_TRUE(Answers(*ui));
}

class UiLinkAuthTimeoutTest : public UiLinkLimitsTest
{
protected:
    static constexpr auto kAuthTimeout = 600ms;
    std::chrono::milliseconds AuthTimeout() const override { return kAuthTimeout; }
    int MaxPerAddress() const override { return kMaxWaiting; }
};

TEST_F(UiLinkAuthTimeoutTest, AConnectionThatDoesNotAuthenticateInTimeIsClosed)
{
    auto authenticating = ConnectUi(false);
    ASSERT_TRUE(authenticating->Authenticate(kKey));
    const auto start = std::chrono::steady_clock::now();
    auto silent = ConnectUi(false);
    auto pinging = ConnectUi(false);   // pings keep no connection open
    auto wrongKey = ConnectUi(false);  // nor does a wrong key
    wrongKey->Send_CL_AUTHENTICATION("nope");
    ASSERT_TRUE(Answers(*pinging));

    EXPECT_TRUE(silent->WaitClosed(5s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, kAuthTimeout - 50ms);
    EXPECT_TRUE(pinging->WaitClosed(5s));
    EXPECT_TRUE(wrongKey->WaitClosed(5s));
    // Well past the limit, the authenticated ones are still served.
    EXPECT_FALSE(authenticating->WaitClosed(kAuthTimeout));
    EXPECT_TRUE(Answers(*authenticating));
    EXPECT_TRUE(Answers(*ui));
}

// The settings choose the interface the link listens on (here a loopback address of this process's own).
// The address dialled beside it is this process's own too: on a shared address such as 127.0.0.1 the
// link's port is free for any other program's server, which would answer there.
class UiLinkAddressTest : public UiLinkLimitsTest
{
protected:
    const std::string m_linkAddress = ProcessLoopbackAddress(2);
    const std::string m_otherAddress = ProcessLoopbackAddress(1);
    void PrepareSettings() override
    {
        std::ofstream(m_dir / "ZARN_Pilot_Client.conf") << "[Network]\nUILinkAddress=" << m_linkAddress << "\n";
    }
    std::shared_ptr<UiTestClient> Dial(const std::string& address)
    {
        auto client = std::make_shared<UiTestClient>();
        client->onLine = [raw = client.get()](const std::string& line) { raw->Record(line); };
        client->SetClient(std::make_shared<TCPClient>(client));
        client->GetClient()->ConnectTo(address, UiLinkPort());
        m_extraUis.push_back(client);
        return client;
    }
    void SetUp() override
    {
        m_dir = FreshDirectory("tarvelin_core");
        PrepareSettings();
        MakeCore();
        PlaceTestAircraft(sim());
        session = core().Session();
        hub().SetOptions(Options());
        core().Start();
    }
};

TEST_F(UiLinkAddressTest, TheLinkListensWhereTheSettingsSay)
{
    auto elsewhere = Dial(m_otherAddress);
    EXPECT_FALSE(elsewhere->WaitConnected(1s));
    auto there = Dial(m_linkAddress);
    ASSERT_TRUE(there->WaitConnected());
    EXPECT_TRUE(there->Authenticate(kKey));
}

// Strangers on thirty addresses, two at a time from each, crowd the door: silent ones come back the
// moment they are closed, others send a byte that is no key at once and more every so often. The
// pilot's interface sends its key a moment after it is connected, as on a busy machine; it gets in
// (29 of 30 times at least) whether its address is new or gave the key before the plugin's link
// was stopped and started again, and no more connections wait than the limits allow.
// The same settings as for the slow strangers: the default limits, and time enough for the key.
class UiLinkCrowdTest : public UiLinkSlowStrangersTest
{
};

TEST_F(UiLinkCrowdTest, ThePilotGetsInAmongStrangersWhateverTheyDo)
{
    struct Case
    {
        const char* what;
        const char* pilot;
        bool restart;  // the core is stopped and started (a disable and enable) before the strangers come
        std::chrono::milliseconds byteEvery;
    };
    const Case cases[] = {
        {"a new address among silent strangers", "127.0.0.101", false, 0ms},
        {"a new address among strangers sending a byte every 2 ms", "127.0.0.102", false, 2ms},
        {"a new address among strangers sending a byte every 0.5 s", "127.0.0.103", false, 500ms},
        {"the address that gave the key, after a stop and start, among silent strangers", "127.0.0.1", true, 0ms},
    };
    const UILinkLimits limits;  // the defaults the settings leave
    for (const Case& c : cases)
    {
        if (c.restart)
        {
            core().Stop();
            core().Start();
        }
        const uint16_t port = UiLinkPort();
        UILinkStrangers::Crowd crowd;
        crowd.byteEvery = c.byteEvery;
        UILinkStrangers strangers(port, crowd);
        // Every stranger has come, and those let in have waited out their key grace.
        strangers.WaitForConnections(60, std::chrono::steady_clock::now() + 10s);
        std::this_thread::sleep_for(limits.keyGrace + 500ms);

        std::atomic<bool> done{false};
        std::atomic<size_t> mostOpen{0};
        std::thread watch([&] {
            while (!done)
            {
                mostOpen = std::max(mostOpen.load(), core().UILinks().Count());
                std::this_thread::sleep_for(1ms);
            }
        });
        const int in = PilotTries(c.pilot, port, kKey, 30);
        done = true;
        watch.join();
        strangers.Stop();
        std::printf("%s: the pilot got in %d of 30 times; %llu strangers' connections\n", c.what, in,
                    static_cast<unsigned long long>(strangers.Connections()));
        EXPECT_GE(in, 29) << c.what;
        // Waiting connections, the harness's interface and the pilot's (one more while one closes).
        EXPECT_LE(mostOpen.load(), limits.maxUnauthenticatedConnections + 3u) << c.what;
    }
}

// An authenticated interface flooding messages whose handling logs a line each: the plugin's log file
// grows by the flood guard's burst and rate, and what it held back is counted in its summaries.
TEST_F(UiLinkLimitsTest, AFloodOfMessagesAddsLittleToTheLog)
{
    const auto log = m_dir / "plugin.log";
    sLog->SetLogPath(log);
    constexpr int kMessages = 6000;
    for (int i = 0; i < kMessages; ++i)
        ui->Send_CL_PING();
    ASSERT_TRUE(ui->WaitForPrefix("CL_PONG", kMessages, 60s));
    sLog->Close();  // writes the summaries still due

    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("%d messages: %zu bytes in the log\n", kMessages, text.size());
    EXPECT_LT(text.size(), 200u * 1024) << text.substr(0, 2000);
    // Every message's line is either written or counted.
    const std::string perMessage = "received data size";
    uint64_t written = 0, held = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find(perMessage) == std::string::npos)
            continue;
        const size_t more = line.find(" more like this held back in ");
        if (more == std::string::npos)
            ++written;
        else
        {
            const size_t count = line.find("] ") + 2;
            held += std::stoull(line.substr(count, more - count));
        }
    }
    if (written > 0)
    {
        EXPECT_LT(written, static_cast<uint64_t>(kMessages / 2));
        EXPECT_EQ(written + held, static_cast<uint64_t>(kMessages));
    }
}
