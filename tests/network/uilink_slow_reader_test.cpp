// A user interface that gives its key and then reads slowly or not at all: what waits for it in the
// plugin stays within the bound set in the settings, values that only state the latest of
// something replace their waiting copies, and past the bound its link is closed with one line
// while the other interfaces are served.
#include "CoreHarness.h"
#include "UILinkStrangers.h"

#include "common/ASIOCore.h"
#include "common/LogUtility.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <fstream>
#include <future>
#include <map>

namespace
{
constexpr size_t kBound = 256 * 1024;

// One frame the slow reader read: the message id, and for a datum its id and value text.
struct Received
{
    uint16_t id = 0;
    uint16_t datum = 0;
    std::string text;
};

// An interface that gives its key and reads nothing until a test reads for it, over a socket that
// takes little into its receive buffer: what the plugin sends it piles up on the plugin's side.
class SlowReader
{
public:
    SlowReader(uint16_t port, const std::string& key) : m_socket(m_io)
    {
        m_socket.open(asio::ip::tcp::v4());
        const int small = 4096;
        setsockopt(m_socket.native_handle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        timeval timeout{5, 0};
        setsockopt(m_socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        m_socket.connect({asio::ip::make_address_v4("127.0.0.1"), port}, m_error);
        const auto frame = UILinkKeyFrame(key);
        if (!m_error)
            asio::write(m_socket, asio::buffer(frame), m_error);
    }
    // The next frame; nullopt once closed or after the receive time-out.
    std::optional<Received> Next()
    {
        uint8_t head[4];
        asio::read(m_socket, asio::buffer(head), m_error);
        if (m_error)
            return std::nullopt;
        const uint32_t length = head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
        std::vector<uint8_t> payload(length);
        asio::read(m_socket, asio::buffer(payload), m_error);
        if (m_error || length < 2)
            return std::nullopt;
        Received r;
        r.id = static_cast<uint16_t>(payload[0] | payload[1] << 8);
        if (r.id == VembrelUIProtocol::DATUM && length >= 8)
        {
            r.datum = static_cast<uint16_t>(payload[2] | payload[3] << 8);
            r.text.assign(payload.begin() + 8, payload.end());
        }
        else if (r.id == VembrelUIProtocol::SV_ATIS_MESSAGE && length >= 6)
            r.text.assign(payload.begin() + 6, payload.end());
        return r;
    }
    // Reads on until the plugin closes the link; false when it stays open.
    bool Closed()
    {
        while (Next())
        {
        }
        return m_error == asio::error::eof || m_error == asio::error::connection_reset;
    }

private:
    asio::io_context m_io;
    asio::ip::tcp::socket m_socket;
    std::error_code m_error;
};

size_t LinesHolding(const std::string& text, const std::string& part)
{
    size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        count += line.find(part) != std::string::npos;
    return count;
}
}

class UiLinkSlowReaderTest : public CoreHarness
{
protected:
    VembrelOptions Options() override
    {
        auto o = CoreHarness::Options();
        o.tick = std::chrono::hours(1);  // nothing but the test's broadcasts reaches the peers
        return o;
    }
    void PrepareSettings() override
    {
        std::ofstream(m_dir / "ZARN_Pilot_Client.conf") << "[Network]\nUILinkMaxQueuedBytes=" << kBound << "\n";
    }
    void SetUp() override
    {
        m_log = FreshDirectory("tarvelin_slow_reader") / "plugin.log";
        sLog->SetLogPath(m_log);
        VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_XPLANE);
        CoreHarness::SetUp();
    }
    void TearDown() override
    {
        CoreHarness::TearDown();
        sLog->Close();
        std::error_code ec;
        std::filesystem::remove_all(m_log.parent_path(), ec);
    }

    // Waits until `count` interfaces hear broadcasts.
    bool Listening(size_t count)
    {
        for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(5ms))
        {
            size_t hearing = 0;
            core().UILinks().ForEach([&](UIClientConnection* c) { hearing += c->HearsBroadcasts(); });
            if (hearing >= count)
                return true;
        }
        return false;
    }
    // The most that waits for any one interface now.
    size_t MostQueued()
    {
        size_t most = 0;
        core().UILinks().ForEach([&](UIClientConnection* c) {
            if (auto client = c->GetClient())
                most = std::max(most, client->GetQueuedBytes());
        });
        return most;
    }
    // The log once it holds `part`, or as it is when that takes too long.
    std::string LogOnceItHolds(const std::string& part)
    {
        std::string log;
        for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(10ms))
            if ((log = ReadFile(m_log)).find(part) != std::string::npos)
                break;
        return log;
    }

    std::filesystem::path m_log;
};

TEST_F(UiLinkSlowReaderTest, AReaderPastTheBoundIsClosedWithOneLineAndTheOthersAreServed)
{
    SlowReader slow(UiLinkPort(), kKey);
    ASSERT_TRUE(Listening(2));
    ui->ClearLines();

    // Four megabytes of ATIS text, each line of which every interface must get; the interface that
    // reads is waited for now and then, as a pilot's would keep up.
    const std::string text(1000, 'a');
    constexpr int kLines = 4000;
    size_t mostQueued = 0;
    for (int i = 0; i < kLines; ++i)
    {
        core().Ui().Broadcast_SV_ATIS_MESSAGE(std::to_string(i) + text);
        mostQueued = std::max(mostQueued, MostQueued());
        if (i % 50 == 49)
        {
            ASSERT_TRUE(ui->WaitForPrefix("SV_ATIS_MESSAGE", static_cast<size_t>(i + 1)));
        }
    }
    EXPECT_LE(mostQueued, kBound);
    EXPECT_TRUE(slow.Closed());

    const std::string log = LogOnceItHolds("reads too slowly");
    EXPECT_EQ(LinesHolding(log, "reads too slowly"), 1u) << log.substr(0, 4000);
    EXPECT_NE(log.find("UI Client from 127.0.0.1:"), std::string::npos) << log.substr(0, 4000);
    EXPECT_NE(log.find("more than the 262144 allowed (setting UILinkMaxQueuedBytes); closing the link"),
              std::string::npos)
        << log.substr(0, 4000);

    // The interface that reads got every line, in order, and is answered.
    const auto lines = ui->LinesWith("SV_ATIS_MESSAGE");
    ASSERT_EQ(lines.size(), static_cast<size_t>(kLines));
    for (int i = 0; i < kLines; i += 997)
        EXPECT_EQ(lines[i], UILinkText::Join({"SV_ATIS_MESSAGE", std::to_string(i) + text}));
    ui->Send_CL_PING();
    EXPECT_TRUE(ui->WaitForPrefix("CL_PONG"));
    EXPECT_EQ(core().UILinks().Count(), 1u);
}

TEST_F(UiLinkSlowReaderTest, LatestValuesReplaceTheirWaitingCopiesSoASlowReaderStaysWithinTheBound)
{
    SlowReader slow(UiLinkPort(), kKey);
    ASSERT_TRUE(Listening(2));
    ui->ClearLines();

    // The own aircraft's position and twenty aircraft's traffic, far more than the bound would
    // hold, with a message now and then that must arrive.
    constexpr int kRounds = 20000;
    constexpr int kAircraft = 20;
    std::map<std::string, double> lastTraffic;
    size_t mostQueued = 0;
    int messages = 0;
    for (int i = 0; i < kRounds; ++i)
    {
        const double latitude = 10.0 + i / 1000.0;
        core().Ui().Broadcast_DATUM_POSITION_ATTITUDE(latitude, 20.0, 3000.0, 1.0, 2.0, 90.0, false, 2990.0);
        const std::string callsign = "TFC" + std::to_string(i % kAircraft);
        core().Ui().Broadcast_DATUM_TCAS_TRAFFIC(callsign, latitude, 21.0, 3500, 250, 180, 0, "1", "0");
        lastTraffic[callsign] = latitude;
        if (i % 250 == 249)
        {
            // The interface that reads keeps up; what it has read is let go.
            const std::string message = "message " + std::to_string(messages++);
            core().Ui().Broadcast_SV_ATIS_MESSAGE(message);
            ASSERT_TRUE(ui->WaitForLine(UILinkText::Join({"SV_ATIS_MESSAGE", message})));
            ui->ClearLines();
        }
        mostQueued = std::max(mostQueued, MostQueued());
    }
    core().Ui().Broadcast_SV_ATIS_MESSAGE("end");
    EXPECT_LE(mostQueued, kBound);
    EXPECT_EQ(core().UILinks().Count(), 2u) << "the slow reader was not closed";

    // What it reads at last: every message in order, and each value's newest copy after them.
    std::vector<std::string> atis;
    std::optional<double> lastPosition;
    std::map<std::string, double> traffic;
    while (atis.empty() || atis.back() != "end")
    {
        const auto r = slow.Next();
        ASSERT_TRUE(r) << "the slow reader's link ended early";
        if (r->id == VembrelUIProtocol::SV_ATIS_MESSAGE)
            atis.push_back(r->text);
        else if (r->datum == VembrelUIProtocol::DATUM_POSITION_ATTITUDE)
            lastPosition = std::stod(r->text.substr(0, r->text.find('|')));
        else if (r->datum == VembrelUIProtocol::DATUM_TCAS_TRAFFIC)
        {
            const auto bar = r->text.find('|');
            traffic[r->text.substr(0, bar)] = std::stod(r->text.substr(bar + 1));
        }
    }
    ASSERT_EQ(atis.size(), static_cast<size_t>(messages + 1));
    for (int m = 0; m < messages; ++m)
        EXPECT_EQ(atis[m], "message " + std::to_string(m));
    ASSERT_TRUE(lastPosition);
    EXPECT_NEAR(*lastPosition, 10.0 + (kRounds - 1) / 1000.0, 1e-6);
    for (const auto& [callsign, latitude] : lastTraffic)
        EXPECT_NEAR(traffic[callsign], latitude, 1e-6) << callsign;
    EXPECT_EQ(LinesHolding(ReadFile(m_log), "reads too slowly"), 0u);
}

// An interface that reads as fast as it can under a flood of traffic positions, pinging all the
// while, is late for a moment (the plugin's I/O thread held, as on a loaded machine): far more
// positions are sent than the bound would hold, with an aural alert after each round. Only what
// will be written counts, and positions are replaced across the alerts, which read none of them:
// the link stays open, every alert and answer arrives, and each aircraft's newest position.
TEST_F(UiLinkSlowReaderTest, AReaderThatKeepsUpIsNotClosedUnderAPositionFloodWhilePinging)
{
    ASSERT_TRUE(Listening(1));
    ui->ClearLines();
    std::promise<void> held;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    asio::post(ASIOCore_IOContext(), [&held, released] {
        held.set_value();
        released.wait();
    });
    held.get_future().wait();

    constexpr int kRounds = 40;
    constexpr int kAircraft = 300;
    size_t mostQueued = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        for (int a = 0; a < kAircraft; ++a)
            core().Ui().Broadcast_DATUM_TCAS_TRAFFIC("TFC" + std::to_string(a), 50.0 + round / 1000.0, 8.0, 3500, 250,
                                                     180, 0, "1", "0");
        core().Ui().Broadcast_DATUM_TCAS_ALERT(round % 3 + 1);
        ui->Send_CL_PING();
        mostQueued = std::max(mostQueued, MostQueued());
    }
    release.set_value();
    // Every copy kept would have passed the bound many times over.
    ASSERT_GT(size_t{kRounds} * kAircraft * 200, 4 * kBound);

    ASSERT_TRUE(ui->WaitForPrefix("CL_PONG", kRounds)) << "the reading interface's link was closed";
    EXPECT_LE(mostQueued, kBound);
    EXPECT_EQ(core().UILinks().Count(), 1u);
    EXPECT_EQ(ui->LinesWith("DATUM DATUM_TCAS_ALERT").size(), static_cast<size_t>(kRounds));
    const std::string newest = "|" + std::to_string(50.0 + (kRounds - 1) / 1000.0).substr(0, 6);
    for (int a = 0; a < kAircraft; a += 37)
    {
        const auto positions = ui->LinesWith("DATUM DATUM_TCAS_TRAFFIC TFC" + std::to_string(a) + "|");
        ASSERT_FALSE(positions.empty()) << a;
        EXPECT_NE(positions.back().find(newest), std::string::npos) << positions.back();
    }
    EXPECT_EQ(LinesHolding(ReadFile(m_log), "reads too slowly"), 0u);
}

// The only interface, closed by the plugin for reading too slowly, is not the pilot leaving: the
// network session waits for an interface to link again. One that links within the grace finds it
// going on; without one, the session ends once the grace has passed, as when the last interface
// leaves.
class UiLinkSlowCloseTest : public UiLinkSlowReaderTest, public ::testing::WithParamInterface<bool>
{
protected:
    static constexpr auto kGrace = 2s;
    VembrelOptions Options() override
    {
        auto o = UiLinkSlowReaderTest::Options();
        o.uiLinkRelinkGrace = kGrace;
        return o;
    }
};

TEST_P(UiLinkSlowCloseTest, TheSessionWaitsTheGraceForTheInterfaceToLinkAgain)
{
    const bool linksAgain = GetParam();
    SlowReader slow(UiLinkPort(), kKey);
    ASSERT_TRUE(Listening(2));
    LogIn();
    ui->Close();  // the slow one stays: the session goes on
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         core().UILinks().Count() > 1 && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(core().UILinks().Count(), 1u);

    const std::string text(1000, 'a');
    for (int i = 0; i < 4000 && core().UILinks().Count() > 0; ++i)
        core().Ui().Broadcast_SV_ATIS_MESSAGE(std::to_string(i) + text);
    LogOnceItHolds("reads too slowly");
    ASSERT_TRUE(slow.Closed());
    const auto closedAt = std::chrono::steady_clock::now();
    std::shared_ptr<UiTestClient> again;
    if (linksAgain)
    {
        again = ConnectUi();
        EXPECT_EQ(session->GetState(), ConnectionState::Connected) << "the session ended at once";
    }

    const auto ended = [&] {
        for (auto deadline = closedAt + kGrace + 2s; std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(10ms))
            if (session->GetState() != ConnectionState::Connected)
                return true;
        return false;
    };
    EXPECT_EQ(ended(), !linksAgain);
    if (!linksAgain)
    {
        EXPECT_TRUE(display.WaitFor("red|Lost communication with UI. Closing ZARN connection."));
    }
}

INSTANTIATE_TEST_SUITE_P(Relink, UiLinkSlowCloseTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithinTheGrace" : "NoneWithinTheGrace"; });
