// Who may reach the UI link and for how long: the address it listens on, how many connections may
// wait unauthenticated, how long their frames may be and how long they may wait, each set through
// the settings file.
#include "CoreHarness.h"

#include <fstream>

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
}

class UiLinkLimitsTest : public CoreHarness
{
protected:
    static constexpr int kMaxWaiting = 3;
    static constexpr uint32_t kMaxFrame = 64;
    // Long enough that no connection of a test is closed for being slow, unless the test wants it.
    virtual std::chrono::milliseconds AuthTimeout() const { return 30s; }

    VembrelOptions Options() override
    {
        auto o = CoreHarness::Options();
        o.tick = std::chrono::hours(1);  // nothing but answers reaches the peers
        return o;
    }
    // A connection that may be refused at once (so it need not be seen open); closed at tear-down.
    std::shared_ptr<UiTestClient> Knock()
    {
        auto client = UiTestClient::Connect(sNetworkManager->GetLocalPort());
        m_extraUis.push_back(client);
        return client;
    }
    void PrepareSettings() override
    {
        std::ofstream(m_dir / "ZARN_Pilot_Client.conf")
            << "[Network]\nUILinkMaxUnauthenticated=" << kMaxWaiting << "\nUILinkMaxUnauthenticatedFrame=" << kMaxFrame
            << "\nUILinkAuthTimeoutMs=" << AuthTimeout().count() << "\n";
    }
};

TEST_F(UiLinkLimitsTest, OnlySoManyConnectionsMayWaitForTheKey)
{
    std::vector<std::shared_ptr<UiTestClient>> waiting;
    for (int i = 0; i < kMaxWaiting; ++i)
    {
        waiting.push_back(ConnectUi(false));
        ASSERT_TRUE(Answers(*waiting.back())) << i;
    }
    // One more stranger is closed at the door; the authenticated interface is not affected.
    auto refused = Knock();
    EXPECT_TRUE(refused->WaitClosed());
    EXPECT_TRUE(Answers(*ui));

    // A waiting connection that authenticates frees its place for the next one.
    ASSERT_TRUE(waiting[0]->Authenticate(kKey));
    auto next = ConnectUi(false);
    EXPECT_TRUE(Answers(*next));
    auto another = Knock();
    EXPECT_TRUE(another->WaitClosed());

    // A stranger that leaves frees its place too.
    waiting[1]->Close();
    bool admitted = false;
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         !admitted && std::chrono::steady_clock::now() < deadline;)
    {
        auto late = Knock();
        admitted = !late->WaitClosed(100ms) && Answers(*late);
        late->Close();
    }
    EXPECT_TRUE(admitted);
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

// The settings choose the interface the link listens on (here a second loopback address).
class UiLinkAddressTest : public UiLinkLimitsTest
{
protected:
    void PrepareSettings() override
    {
        std::ofstream(m_dir / "ZARN_Pilot_Client.conf") << "[Network]\nUILinkAddress=127.0.0.2\n";
    }
    std::shared_ptr<UiTestClient> Dial(const char* address)
    {
        auto client = std::make_shared<UiTestClient>();
        client->onLine = [raw = client.get()](const std::string& line) { raw->Record(line); };
        client->SetClient(std::make_shared<TCPClient>(client));
        client->GetClient()->ConnectTo(address, sNetworkManager->GetLocalPort());
        m_extraUis.push_back(client);
        return client;
    }
    void SetUp() override
    {
        ResetSimulatorData();
        m_dir = FreshDirectory("tarvelin_core");
        PrepareSettings();
        ASIOCore_Initialize();
        session = ZARNConnection::CreateWithClient(PluginCore::Get().SessionServices());
        SetZarnConnection(session);
        sVembrel->SetOptions(Options());
        sVembrel->Initialize();
    }
};

TEST_F(UiLinkAddressTest, TheLinkListensWhereTheSettingsSay)
{
    auto elsewhere = Dial("127.0.0.1");
    EXPECT_FALSE(elsewhere->WaitConnected(1s));
    auto there = Dial("127.0.0.2");
    ASSERT_TRUE(there->WaitConnected());
    EXPECT_TRUE(there->Authenticate(kKey));
}
