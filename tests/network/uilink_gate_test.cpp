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
        return std::make_shared<UILinkGate>(limits, nullptr, [this] { return now; });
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

// A disable and enable makes a new gate: the addresses that gave the key are kept beside it.
TEST_F(UiLinkGateClockTest, TheNextGateKnowsWhereTheKeyCameFrom)
{
    auto known = std::make_shared<UILinkKnownAddresses>();
    {
        UILinkGate first(limits, known, [this] { return now; });
        ASSERT_TRUE(first.Admit("127.0.0.1"));
        first.KeyAccepted("127.0.0.1");
    }
    UILinkGate next(limits, known, [this] { return now; });
    EXPECT_TRUE(next.KeyGivenFrom("127.0.0.1"));
    EXPECT_FALSE(next.KeyGivenFrom("127.0.0.2"));
    // With its table full and the shared record held off, the known address is still let in.
    for (int i = 0; i < 4200; ++i)
    {
        const std::string address = "10.0." + std::to_string(i >> 8) + "." + std::to_string(i & 255);
        if (next.Admit(address))
            next.Refuse(address, UILinkGate::Refusal::WrongKey);
    }
    EXPECT_FALSE(next.Admit("10.99.0.1"));
    EXPECT_TRUE(next.Admit("127.0.0.1"));
}

// Who may wait for the key beside the others, and whom a newcomer pushes out, by what each has sent.
TEST(UiLinkGateRoom, ANewcomerPushesOutOnlyWhatHasShownLessOfTheKeyAndFairlyAmongAddresses)
{
    using P = UILinkKeyFrameWatch::Progress;
    using W = UILinkGate::Waiting;
    const W wrong{"10.0.0.9", P::WrongBytes}, stale{"10.0.0.9", P::Nothing, true}, silent{"10.0.0.9", P::Nothing};
    const auto from = [](W w, const char* address) {
        w.address = address;
        return w;
    };
    const auto known = [](W w) {
        w.knownAddress = true;
        return w;
    };
    UILinkLimits limits;
    limits.maxUnauthenticatedConnections = 3;
    limits.maxUnauthenticatedPerAddress = 2;
    struct Case
    {
        const char* what;
        std::vector<W> waiting;  // in the order they connected
        W newcomer;
        bool admitted;
        std::optional<size_t> closes;
    };
    const Case cases[] = {
        {"room: nobody pushed out", {from(silent, "a")}, from(silent, "b"), true, {}},
        {"bytes that are not the key go first, however new",
         {from(stale, "a"), from(silent, "b"), from(wrong, "c")},
         from(silent, "d"),
         true,
         2},
        {"a byte that is not the key earns nothing",
         {from(silent, "a"), from(silent, "b"), from(silent, "c")},
         from(wrong, "d"),
         false,
         {}},
        {"silent within the grace: kept from a silent stranger",
         {from(silent, "a"), from(silent, "b"), from(silent, "c")},
         from(silent, "d"),
         false,
         {}},
        {"silent after the grace: pushed out",
         {from(silent, "a"), from(stale, "b"), from(silent, "c")},
         from(silent, "d"),
         true,
         1},
        {"stale ones of equal rank: the address holding most places",
         {from(stale, "a"), from(stale, "b"), from(stale, "b")},
         from(stale, "c"),
         true,
         1},
        {"equal rank and equal shares: nobody",
         {from(wrong, "a"), from(wrong, "b"), from(wrong, "c")},
         from(wrong, "a"),
         false,
         {}},
        {"some of the key beats silence within the grace",
         {from(silent, "a"), from(silent, "b"), from(silent, "c")},
         W{"d", P::KeyBytes},
         true,
         0},
        {"an address that gave the key beats silence within the grace",
         {from(silent, "a"), from(silent, "b"), from(silent, "c")},
         known(from(silent, "d")),
         true,
         0},
        {"but not some of the key",
         {W{"a", P::KeyBytes}, W{"b", P::KeyBytes}, W{"c", P::KeyBytes}},
         known(from(silent, "d")),
         false,
         {}},
        {"the whole key gets in beyond the limits",
         {W{"a", P::KeyBytes}, W{"b", P::KeyBytes}, W{"c", P::KeyBytes}},
         W{"d", P::Complete},
         true,
         {}},
        {"its address's places taken: one of its own makes room",
         {from(stale, "a"), from(silent, "b"), from(silent, "b")},
         W{"b", P::KeyBytes},
         true,
         1},
        {"its address's places taken: not for a stranger elsewhere",
         {from(wrong, "a"), from(silent, "b"), from(silent, "b")},
         from(silent, "b"),
         false,
         {}},
        {"its address's stale ones: the longest waiting",
         {from(stale, "b"), from(stale, "b")},
         from(silent, "b"),
         true,
         0},
        {"nobody waiting", {}, from(silent, "a"), true, {}},
    };
    for (const Case& c : cases)
    {
        const auto admission = UILinkGate::Admit(c.waiting, c.newcomer, limits);
        EXPECT_EQ(admission.admitted, c.admitted) << c.what;
        EXPECT_EQ(admission.closes, c.closes) << c.what;
    }
}

// What a connection's bytes amount to, against the frame of the key "kW9m".
TEST(UiLinkKeyFrameWatch, OnlyTheKeysOwnBytesCount)
{
    using P = UILinkKeyFrameWatch::Progress;
    const std::vector<uint8_t> frame = UILinkKeyFrameWatch::KeyFrame("kW9m");
    ASSERT_EQ(frame, (std::vector<uint8_t>{10, 0, 0, 0, static_cast<uint8_t>(VembrelUIProtocol::CL_AUTHENTICATION),
                                           static_cast<uint8_t>(VembrelUIProtocol::CL_AUTHENTICATION >> 8), 4, 0, 0, 0,
                                           'k', 'W', '9', 'm'}));
    struct Case
    {
        const char* what;
        size_t fed;                 // the frame's first bytes handed on
        std::vector<uint8_t> more;  // then these, unread
        P progress;
    };
    const auto part = [&](size_t from, size_t to) {
        return std::vector<uint8_t>(frame.begin() + from, frame.begin() + to);
    };
    const Case cases[] = {
        {"nothing", 0, {}, P::Nothing},
        {"the header, which anyone can write", 10, {}, P::Nothing},
        {"the header read, a key byte unread", 10, part(10, 11), P::KeyBytes},
        {"all of it, part unread", 6, part(6, 14), P::Complete},
        {"a ping's first byte", 0, {6}, P::WrongBytes},
        {"a key byte in another case", 10, {'K'}, P::WrongBytes},
        {"right, then wrong", 11, {'w'}, P::WrongBytes},
    };
    for (const Case& c : cases)
    {
        UILinkKeyFrameWatch watch("kW9m");
        watch.Feed(frame.data(), c.fed);
        EXPECT_EQ(watch.Judge(c.more.data(), c.more.size()), c.progress) << c.what;
    }
    UILinkKeyFrameWatch watch("kW9m");
    watch.Feed(part(0, 3).data(), 3);
    watch.Feed(std::vector<uint8_t>{0x55}.data(), 1);
    EXPECT_EQ(watch.Judge(), P::WrongBytes) << "a wrong byte handed on stays wrong";
    EXPECT_EQ(UILinkKeyFrameWatch("").Judge(frame.data(), frame.size()), P::WrongBytes) << "no key: nothing is right";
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
    EXPECT_EQ(peer->LinesWith("SV_AUTHENTICATION_RESPONSE"), std::vector<std::string>{kRefusedAnswer});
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
    // The pilot asked for every interface; otherwise neither the settings nor the test name an
    // address, as in a fresh install.
    bool everyInterface = true;
};

class UiLinkListenTest : public UiLinkGateTest, public ::testing::WithParamInterface<ListenCase>
{
protected:
    VembrelOptions Options() override
    {
        auto o = UiLinkGateTest::Options();
        if (!GetParam().everyInterface)
            o.uiLinkAddress = VembrelOptions{}.uiLinkAddress;
        return o;
    }
    void PrepareSettings() override
    {
        std::ofstream settings(m_dir / "ZARN_Pilot_Client.conf");
        // Every interface: the only address beyond loopback a test may ask for; the ephemeral
        // port and the checks below use loopback only.
        settings << "[Network]\n";
        if (GetParam().everyInterface)
            settings << "UILinkAddress=0.0.0.0\n";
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
    // Only a pilot who asked for every interface and cannot have it is told, in the log and
    // after the key.
    const bool refused = c.everyInterface && !c.listensBeyondLoopback;
    const auto errors = LinesWith(ReadFile(m_log), "[ERR] UI link: not listening on");
    EXPECT_EQ(errors.size(), refused ? 1u : 0u);
    if (refused)
    {
        EXPECT_EQ(errors.size(), LinesWith(ReadFile(m_log), "[ERR] UI link: not listening on 0.0.0.0: the setting "
                                                            "UILinkKey (section Network)")
                                     .size());
    }
    EXPECT_EQ(core().UILinkServer()->ListeningAddress(), c.listensBeyondLoopback ? "0.0.0.0" : "127.0.0.1");

    auto local = ConnectUi(false);
    ASSERT_TRUE(local->Authenticate(m_key));
    const std::string notice = UILinkText::Join(
        {"SV_ERROR_MESSAGE", NetworkManager::kLoopbackOnlyNotice, std::string(UILinkDefaults::LinkNoticeSender)});
    if (refused)
    {
        EXPECT_TRUE(local->WaitForLine(notice));
    }
    else
    {
        // The notice would come before the answer to a ping sent after the key.
        local->Send_CL_PING();
        ASSERT_TRUE(local->WaitForPrefix("CL_PONG"));
        EXPECT_TRUE(local->LinesWith("SV_ERROR_MESSAGE").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, UiLinkListenTest,
                         ::testing::Values(ListenCase{"no address, built-in key", "", false, false},
                                           ListenCase{"built-in", "", false},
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
