// Keys cannot be guessed at speed and strangers cannot fill the log: a wrong key closes the
// connection, an address that keeps trying is refused for a back-off that doubles, a right key
// forgives it, other addresses go on, the refusals reach the log as a few summary lines, and the
// link stays on loopback unless its key is long and not the built-in one.
#include "CoreHarness.h"
#include "common/TarvelinVersion.h"
#include "TextPattern.h"

#include "common/Buffer.h"
#include "common/LogUtility.h"
#include "vembrel/network/UILinkGate.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <fstream>
#include <sstream>

namespace
{
// What a wrong key is answered.
const std::string kRefusedAnswer = std::string("SV_AUTHENTICATION_RESPONSE 0 ") + TarvelinVersion + " 6";

std::vector<std::string> LinesWith(const std::string& text, const std::string& part)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos)
            out.push_back(line);
    return out;
}

// The number the summary lines give before `what` ("4,213 refused keys"), added up.
uint64_t Counted(const std::vector<std::string>& lines, const std::string& what)
{
    const TextPattern count("([0-9][0-9,]*) " + what);
    uint64_t sum = 0;
    for (const auto& line : lines)
        for (const auto& match : count.All(line))
        {
            std::string digits = match[1];
            digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
            sum += std::stoull(digits);
        }
    return sum;
}

enum class Answer
{
    Accepted,
    Refused,
    ClosedUnanswered,  // turned away at the door
};

// One try of a key as a stranger makes it: a connection from `from` to the link at `to`, the key,
// and the plugin's first answer (or its close; a refused connect counts as a close too).
Answer TryKey(const char* from, const char* to, uint16_t port, const std::string& key)
{
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.open(asio::ip::tcp::v4());
    socket.bind({asio::ip::make_address_v4(from), 0});
    std::error_code error;
    socket.connect({asio::ip::make_address_v4(to), port}, error);
    if (error)
        return Answer::ClosedUnanswered;
    timeval timeout{5, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    Buffer payload;
    payload.WriteUInt16(VembrelUIProtocol::CL_AUTHENTICATION);
    payload.WriteString(key);
    const uint32_t n = payload.GetSize();
    std::vector<uint8_t> frame = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                                  static_cast<uint8_t>(n >> 24)};
    frame.insert(frame.end(), payload.GetBuffer(), payload.GetBuffer() + n);
    asio::write(socket, asio::buffer(frame), error);

    // The answer's header: length, message id, accepted flag.
    uint8_t head[7];
    asio::read(socket, asio::buffer(head), error);
    if (error)
        return Answer::ClosedUnanswered;
    EXPECT_EQ(head[4] | (head[5] << 8), VembrelUIProtocol::SV_AUTHENTICATION_RESPONSE);
    return head[6] == 1 ? Answer::Accepted : Answer::Refused;
}

const char* Name(Answer a)
{
    return a == Answer::Accepted ? "accepted" : a == Answer::Refused ? "refused" : "closed unanswered";
}
}  // namespace

// ---------------------------------------------------------------- the gate on a driven clock

class UiLinkGateClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_log = FreshDirectory("tarvelin_gate") / "gate.log";
        sLog->SetLogPath(m_log);
        limits.backOff = 60s;
        limits.maxBackOff = 600s;
        limits.loopbackBackOff = 5s;
        limits.loopbackMaxBackOff = 60s;
    }
    void TearDown() override
    {
        sLog->Close();
        std::error_code ec;
        std::filesystem::remove_all(m_log.parent_path(), ec);
    }
    std::shared_ptr<UILinkGate> MakeGate()
    {
        return std::make_shared<UILinkGate>(limits, [this] { return now; });
    }
    // Wrong keys until the address is refused; how long it stays refused, to the second.
    std::chrono::seconds BackOffAfterWrongKeys(UILinkGate& gate, const std::string& address)
    {
        for (uint32_t i = 0; i < limits.wrongKeysBeforeBackOff; ++i)
        {
            EXPECT_TRUE(gate.Admit(address));
            gate.Refuse(address, UILinkGate::Refusal::WrongKey);
        }
        std::chrono::seconds refused{0};
        while (!gate.Admit(address) && refused < 3600s)
        {
            now += 1s;
            refused += 1s;
        }
        return refused;
    }
    std::string Log() { return ReadFile(m_log); }

    UILinkLimits limits;
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    std::filesystem::path m_log;
};

TEST_F(UiLinkGateClockTest, TheBackOffDoublesUpToItsLimitAndIsShorterOnLoopback)
{
    auto gate = MakeGate();
    std::vector<std::chrono::seconds> remote, loopback;
    for (int round = 0; round < 6; ++round)
    {
        remote.push_back(BackOffAfterWrongKeys(*gate, "192.0.2.7"));
        loopback.push_back(BackOffAfterWrongKeys(*gate, "127.0.0.1"));
    }
    using S = std::vector<std::chrono::seconds>;
    EXPECT_EQ(remote, (S{60s, 120s, 240s, 480s, 600s, 600s}));
    EXPECT_EQ(loopback, (S{5s, 10s, 20s, 40s, 60s, 60s}));

    // Four wrong keys, however often, start nothing while the window turns over in between; a
    // right key forgives the rounds so far.
    now += 3600s;
    for (int i = 0; i < 3; ++i)
    {
        for (int k = 0; k < 4; ++k)
            gate->Refuse("192.0.2.7", UILinkGate::Refusal::WrongKey);
        EXPECT_TRUE(gate->Admit("192.0.2.7"));
        now += limits.failureWindow;
    }
    gate->KeyAccepted("192.0.2.7");
    EXPECT_EQ(BackOffAfterWrongKeys(*gate, "192.0.2.7"), 60s);
}

TEST_F(UiLinkGateClockTest, RefusalsAreLoggedOncePerWindowWithTheirCounts)
{
    auto gate = MakeGate();
    limits.wrongKeysBeforeBackOff = 1000000;  // no back-off: every try is a wrong key
    gate = MakeGate();
    // The first refusal is told at once; the rest of the minute in one line at its end.
    for (int i = 0; i < 4213; ++i)
    {
        gate->Refuse("192.0.2.7", UILinkGate::Refusal::WrongKey);
        now += 10ms;  // 42 s in all
    }
    gate->Refuse("192.0.2.7", UILinkGate::Refusal::MessageBeforeKey);
    gate->Refuse("198.51.100.1", UILinkGate::Refusal::WrongKey);
    gate->LogDue();
    auto lines = LinesWith(Log(), "UI link:");
    EXPECT_EQ(lines.size(), 2u) << Log();

    now += 18s;
    gate->LogDue();
    gate->LogDue();
    lines = LinesWith(Log(), "UI link:");
    ASSERT_EQ(lines.size(), 3u) << Log();
    EXPECT_NE(lines[0].find("[WRN] UI link: 1 refused key from 192.0.2.7 in the last minute"), std::string::npos);
    EXPECT_NE(lines[1].find("UI link: 1 refused key from 198.51.100.1 in the last minute"), std::string::npos);
    EXPECT_NE(lines[2].find("UI link: 4,212 refused keys, 1 message before a key from 192.0.2.7 in the last minute"),
              std::string::npos);

    // Nothing more to tell: no line; a quiet address is forgotten and told at once again.
    now += 3600s;
    gate->LogDue();
    gate->Refuse("192.0.2.7", UILinkGate::Refusal::TimedOut);
    lines = LinesWith(Log(), "UI link:");
    ASSERT_EQ(lines.size(), 4u) << Log();
    EXPECT_NE(lines[3].find("1 connection without a key in time from 192.0.2.7"), std::string::npos);
}

TEST_F(UiLinkGateClockTest, BeyondAFullTableEveryFurtherAddressSharesOneBackOff)
{
    auto gate = MakeGate();
    // The pilot's interface gave its key before the strangers came.
    ASSERT_TRUE(gate->Admit("127.0.0.1"));
    gate->KeyAccepted("127.0.0.1");
    // One wrong key each from more addresses than the table holds.
    const auto address = [](int i) {
        return "10." + std::to_string(i >> 16 & 255) + "." + std::to_string(i >> 8 & 255) + "." +
               std::to_string(i & 255);
    };
    for (int i = 0; i < 4200; ++i)
    {
        if (gate->Admit(address(i)))
            gate->Refuse(address(i), UILinkGate::Refusal::WrongKey);
        now += 1ms;
    }
    // Addresses beyond the table share one record: after its few wrong keys they are refused.
    int admitted = 0;
    for (int i = 5000; i < 7000; ++i)
        if (gate->Admit(address(i)))
        {
            ++admitted;
            gate->Refuse(address(i), UILinkGate::Refusal::WrongKey);
        }
    EXPECT_EQ(admitted, 0) << "the shared record's back-off began among the first 4,200";
    // An address with a record of its own and the pilot's go on.
    EXPECT_TRUE(gate->Admit(address(0)));
    EXPECT_TRUE(gate->Admit("127.0.0.1"));
    // The shared back-off ends like any other.
    now += limits.maxBackOff + 1s;
    gate->LogDue();
    EXPECT_TRUE(gate->Admit(address(9000)));
    EXPECT_FALSE(LinesWith(Log(), "from other addresses").empty());
}

// Which waiting connection makes room for a newcomer when every place is taken.
TEST(UiLinkGateRoom, ANewcomerPushesOutTheOldestOfTheBusiestAddressThatHadItsChance)
{
    struct Case
    {
        const char* what;
        std::vector<UILinkGate::Waiting> waiting;  // in the order they connected
        bool trusted;                              // the newcomer brings its key or its address gave it
        std::optional<size_t> chosen;
    };
    const Case cases[] = {
        {"equal shares: the longest waiting", {{"10.0.0.1", false, true}, {"10.0.0.2", false, true}}, false, 0},
        {"the address holding most places",
         {{"127.0.0.1", false, true}, {"127.0.0.2", false, true}, {"127.0.0.3", false, true}, {"127.0.0.3", false, true}},
         false,
         2},
        {"bytes unread are never pushed out", {{"127.0.0.1", true, true}, {"127.0.0.2", false, true}}, true, 1},
        {"nor when their address holds most",
         {{"127.0.0.2", true, true}, {"127.0.0.2", true, true}, {"127.0.0.1", false, true}},
         false,
         2},
        {"within its grace: kept from a stranger",
         {{"127.0.0.1", false, false}, {"127.0.0.2", false, true}, {"127.0.0.2", false, false}},
         false,
         1},
        {"within its grace: pushed out for a trusted newcomer",
         {{"127.0.0.1", false, false}, {"127.0.0.2", false, false}, {"127.0.0.2", false, false}},
         true,
         1},
        {"all within their grace: none for a stranger", {{"127.0.0.2"}, {"127.0.0.3"}}, false, {}},
        {"all with bytes unread: none", {{"127.0.0.2", true, true}, {"127.0.0.3", true, true}}, true, {}},
        {"nobody waiting", {}, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UILinkGate::ChooseToMakeRoom(c.waiting, c.trusted), c.chosen) << c.what;
}

// ---------------------------------------------------------------- the real link on loopback

class UiLinkGateTest : public CoreHarness
{
protected:
    static constexpr auto kWindow = 1000ms;
    static constexpr auto kBackOff = 400ms;

    VembrelOptions Options() override
    {
        auto o = CoreHarness::Options();
        o.tick = std::chrono::hours(1);  // nothing but answers reaches the peers
        return o;
    }
    void PrepareSettings() override
    {
        std::ofstream(m_dir / "ZARN_Pilot_Client.conf")
            << "[Network]\nUILinkFailureWindowMs=" << kWindow.count()
            << "\nUILinkLoopbackBackOffMs=" << kBackOff.count()
            << "\nUILinkLoopbackMaxBackOffMs=" << (4 * kBackOff).count() << "\n";
    }
    void SetUp() override
    {
        VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_XPLANE);
        CoreHarness::SetUp();
    }
    void TearDown() override
    {
        CoreHarness::TearDown();
        sLog->Close();
    }
    Answer Try(const char* from, const std::string& key, const char* to = "127.0.0.1")
    {
        return TryKey(from, to, UiLinkPort(), key);
    }
};

TEST_F(UiLinkGateTest, AWrongKeyIsAnsweredAndClosesTheConnection)
{
    for (std::string key : {std::string("kW9"), std::string("kW9mx"), std::string(""), std::string("KW9M")})
    {
        auto peer = ConnectUi(false);
        peer->Send_CL_AUTHENTICATION(key);
        EXPECT_TRUE(peer->WaitClosed()) << key;
        EXPECT_EQ(peer->Lines(), std::vector<std::string>{kRefusedAnswer}) << key;
    }
    // Keys that follow a wrong one on the same connection are not tried.
    auto peer = ConnectUi(false);
    peer->Send_CL_AUTHENTICATION("nope");
    peer->Send_CL_AUTHENTICATION(kKey);
    EXPECT_TRUE(peer->WaitClosed());
    EXPECT_EQ(peer->LinesWith("SV_AUTHENTICATION_RESPONSE"),
              std::vector<std::string>{kRefusedAnswer});
}

TEST_F(UiLinkGateTest, AnAddressIsRefusedAfterWrongKeysUntilItsBackOffEndsAndARightKeyForgivesIt)
{
    // A right key in between resets the count: eight wrong keys are all answered.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(Try("127.0.0.2", "wrong"), Answer::Refused) << i;
    ASSERT_EQ(Try("127.0.0.2", kKey), Answer::Accepted);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(Try("127.0.0.2", "wrong"), Answer::Refused) << i;
    ASSERT_EQ(Try("127.0.0.2", kKey), Answer::Accepted);

    // Five in a row: the address is turned away at the door, even with the right key...
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(Try("127.0.0.2", "wrong"), Answer::Refused) << i;
    const Answer during = Try("127.0.0.2", kKey);
    EXPECT_EQ(during, Answer::ClosedUnanswered) << Name(during);
    // ... while another address goes on as before.
    EXPECT_EQ(Try("127.0.0.1", "wrong"), Answer::Refused);
    EXPECT_EQ(Try("127.0.0.1", kKey), Answer::Accepted);
    ConnectUi();

    // Once the back-off is over the address is heard again.
    Answer after = Answer::ClosedUnanswered;
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         after == Answer::ClosedUnanswered && std::chrono::steady_clock::now() < deadline;)
        after = Try("127.0.0.2", kKey);
    EXPECT_EQ(after, Answer::Accepted) << Name(after);
}

TEST_F(UiLinkGateTest, TenThousandTriesAddAFewLinesAMinuteToTheLog)
{
    const auto log = m_dir / "plugin.log";
    sLog->SetLogPath(log);
    constexpr int kTries = 10000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTries; ++i)
        Try("127.0.0.2", "guess" + std::to_string(i));
    const auto elapsed = std::chrono::steady_clock::now() - start;

    // Every try is counted once the last window's line is out, as a refused key or a refused
    // connection.
    const auto counted = [&] {
        const auto lines = LinesWith(ReadFile(log), "from 127.0.0.2");
        return Counted(lines, "refused keys?") + Counted(lines, "refused connections?");
    };
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         counted() < kTries && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(counted(), static_cast<uint64_t>(kTries));

    // At most one line per window and address (and one for the first try), nothing per try.
    const std::string text = ReadFile(log);
    const size_t windows = static_cast<size_t>(elapsed / kWindow) + 2;
    const auto lines = LinesWith(text, "from 127.0.0.2");
    EXPECT_LE(lines.size(), windows + 1) << text.substr(0, 4000);
    EXPECT_LE(LinesWith(text, "").size(), lines.size() + 5) << text.substr(0, 4000);
}

// ---------------------------------------------------------------- beyond loopback

struct ListenCase
{
    const char* what;
    std::string keySetting;  // empty: no setting, the built-in key
    bool listensBeyondLoopback;
};

class UiLinkListenTest : public UiLinkGateTest, public ::testing::WithParamInterface<ListenCase>
{
protected:
    void PrepareSettings() override
    {
        std::ofstream settings(m_dir / "ZARN_Pilot_Client.conf");
        // Every interface: the only address beyond loopback a test may ask for; the ephemeral
        // port and the checks below use loopback only.
        settings << "[Network]\nUILinkAddress=0.0.0.0\n";
        if (!GetParam().keySetting.empty())
            settings << "UILinkKey=" << GetParam().keySetting << "\n";
        m_key = GetParam().keySetting.empty() ? std::string(UILinkDefaults::AuthenticationKey) : GetParam().keySetting;
    }
    void SetUp() override
    {
        m_log = FreshDirectory("tarvelin_listen") / "plugin.log";
        sLog->SetLogPath(m_log);
        UiLinkGateTest::SetUp();
    }
    void TearDown() override
    {
        UiLinkGateTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(m_log.parent_path(), ec);
    }
    std::filesystem::path m_log;
};

TEST_P(UiLinkListenTest, TheLinkListensBeyondLoopbackOnlyWithALongKeyOfItsOwn)
{
    const ListenCase& c = GetParam();
    // 127.0.0.2 is reached only by a listener on every interface.
    const Answer second = Try("127.0.0.2", m_key, "127.0.0.2");
    EXPECT_EQ(second == Answer::Accepted, c.listensBeyondLoopback) << Name(second);
    const auto errors =
        LinesWith(ReadFile(m_log), "[ERR] UI link: not listening on 0.0.0.0: the setting UILinkKey (section Network)");
    EXPECT_EQ(errors.size(), c.listensBeyondLoopback ? 0u : 1u);
    EXPECT_EQ(core().UILinkServer()->ListeningAddress(), c.listensBeyondLoopback ? "0.0.0.0" : "127.0.0.1");

    // The user interface on this machine is told why after its key.
    auto local = ConnectUi(false);
    ASSERT_TRUE(local->Authenticate(m_key));
    const std::string notice = UILinkText::Join(
        {"SV_ERROR_MESSAGE", NetworkManager::kLoopbackOnlyNotice, std::string(UILinkDefaults::LinkNoticeSender)});
    EXPECT_EQ(local->WaitForLine(notice, c.listensBeyondLoopback ? 300ms : 5s), !c.listensBeyondLoopback);
}

INSTANTIATE_TEST_SUITE_P(Keys, UiLinkListenTest,
                         ::testing::Values(ListenCase{"built-in", "", false},
                                           ListenCase{"built-in written out", "kW9m", false},
                                           ListenCase{"15 characters", "abcdefghijklmno", false},
                                           ListenCase{"16 characters", "abcdefghijklmnop", true}),
                         [](const auto& info) {
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });
