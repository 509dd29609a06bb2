// The process-wide I/O thread: start, stop, restart, and the UDP resolver.
#include "common/ASIOCore.h"
#include "common/TCPClient.h"

#include "TcpTestSupport.h"

#include <gtest/gtest.h>

#include <future>

using namespace tcptest;

namespace
{
// The I/O thread and its context are process-wide, so the tests share them. SetUp marks the log so
// that a test looks only at its own lines, and TearDown stops the thread so that the next test
// starts from a stopped core, even when an ASSERT ended this one early.
class ASIOCoreTest : public testing::Test
{
protected:
    void SetUp() override { log.Mark(); }
    void TearDown() override { ASIOCore_Shutdown(); }

    // Runs a task on the I/O context and tells whether it ran on the I/O thread.
    static bool RunsOnIOThread()
    {
        std::promise<bool> result;
        auto future = result.get_future();
        // The check has to run inside the posted task, because its answer depends on the calling
        // thread. A false result means either the wrong thread or no run within kWait.
        asio::post(ASIOCore_IOContext(), [&result] { result.set_value(ASIOCore_IsIOThread()); });
        if (future.wait_for(kWait) != std::future_status::ready)
            return false;
        return future.get();
    }

    static size_t Occurrences(const std::string& text, const std::string& what)
    {
        size_t count = 0;
        // The search resumes one character after each hit, so overlapping matches count too: "aa"
        // is found twice in "aaa".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++count;
        return count;
    }

    LogCapture log;
};
}  // namespace

TEST_F(ASIOCoreTest, InitializeRunsTheContextAndShutdownJoins)
{
    EXPECT_FALSE(ASIOCore_IsRunning());
    ASIOCore_Initialize();
    EXPECT_TRUE(ASIOCore_IsRunning());
    EXPECT_TRUE(log.WaitForLine("[INF] ASIOCore: Initializing ...\n"));
    EXPECT_TRUE(RunsOnIOThread());
    EXPECT_FALSE(ASIOCore_IsIOThread());
    ASIOCore_Shutdown();
    EXPECT_FALSE(ASIOCore_IsRunning());
    EXPECT_NE(log.Since().find("[INF] ASIOCore: Terminated.\n"), std::string::npos);
    ASIOCore_Shutdown();  // second call returns at once
    EXPECT_EQ(Occurrences(log.Since(), "ASIOCore: Terminated."), 1u);
}

TEST_F(ASIOCoreTest, SecondInitializeStartsNoSecondThread)
{
    ASIOCore_Initialize();
    ASIOCore_Initialize();
    // The line is logged for each call, so it says nothing about threads; the single "Terminated."
    // after one shutdown does.
    EXPECT_EQ(Occurrences(log.Since(), "ASIOCore: Initializing ..."), 2u);
    EXPECT_TRUE(RunsOnIOThread());
    ASIOCore_Shutdown();
    EXPECT_EQ(Occurrences(log.Since(), "ASIOCore: Terminated."), 1u);
}

TEST_F(ASIOCoreTest, RestartAfterShutdownRunsWorkQueuedMeanwhileAndConnects)
{
    ASIOCore_Initialize();
    ASIOCore_Shutdown();

    std::promise<void> ran;
    // The context keeps the task while no thread runs it. An io_context left in its stopped state
    // would return from run() at once, and the wait below would time out.
    asio::post(ASIOCore_IOContext(), [&ran] { ran.set_value(); });  // queued while stopped
    ASIOCore_Initialize();
    EXPECT_EQ(ran.get_future().wait_for(kWait), std::future_status::ready);

    auto events = std::make_shared<EventLog>();
    auto connection = std::make_shared<RecordingConnection>(events);
    auto client = std::make_shared<TCPClient>(connection);
    // The client is built around the connection, so the link back can only be set now, and it must
    // be there before ConnectTo lets events arrive on the I/O thread.
    connection->SetClient(client);
    RawListener listener;
    client->ConnectTo("127.0.0.1", listener.Port());
    RawSocket peer = listener.Accept();
    EXPECT_TRUE(events->WaitFor("connected"));
    peer.SendAll(Frame("after restart"));
    EXPECT_TRUE(events->WaitFor("frame:after restart"));
    client->Disconnect();
    BreakPair(client, connection);
}

TEST_F(ASIOCoreTest, ShutdownOnTheIOThreadIsRefused)
{
    ASIOCore_Initialize();
    std::promise<void> done;
    // A thread cannot join itself. The promise is set after the call, so the wait below also
    // proves that Shutdown returned.
    asio::post(ASIOCore_IOContext(), [&done] {
        ASIOCore_Shutdown();
        done.set_value();
    });
    ASSERT_EQ(done.get_future().wait_for(kWait), std::future_status::ready);
    EXPECT_TRUE(log.WaitForLine("[ERR] ASIOCore: Shutdown called on the I/O thread; ignored\n"));
    EXPECT_TRUE(ASIOCore_IsRunning());
    EXPECT_TRUE(RunsOnIOThread());
}

TEST(GetUDPEndpoint, LiteralAndFirstIPv4)
{
    // Nothing runs this context, so the lookup must complete within the call itself.
    asio::io_context context;
    asio::ip::udp::resolver resolver(context.get_executor());
    const auto endpoint = getUDPEndpoint(resolver, "127.0.0.1", "8767");
    EXPECT_EQ(endpoint.address().to_string(), "127.0.0.1");
    EXPECT_EQ(endpoint.port(), 8767);

    const auto local = getUDPEndpoint(resolver, "localhost", "6900");  // from the hosts file
    // localhost may also map to ::1; the IPv4 address has to be picked.
    EXPECT_TRUE(local.address().is_v4());
    EXPECT_EQ(local.port(), 6900);
}

TEST(GetUDPEndpoint, FailuresRaiseResolverExceptionWithHostAndPort)
{
    asio::io_context context;
    asio::ip::udp::resolver resolver(context.get_executor());
    struct Case
    {
        const char* host;
        const char* port;
    };
    for (const Case c : {Case{"::1", "8767"}, Case{"127.0.0.1", "no-such-service-xyz"}, Case{"", ""}})
    {
        try
        {
            getUDPEndpoint(resolver, c.host, c.port);
            // Reached only when nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "no exception for " << c.host << ":" << c.port;
        }
        catch (const ResolverException& e)
        {
            // For the first case the text is "Unable to resolve address for ::1:8767".
            EXPECT_EQ(std::string(e.what()), std::string("Unable to resolve address for ") + c.host + ":" + c.port);
        }
    }
}
