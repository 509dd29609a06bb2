// The TCP server against raw loopback clients: prototypes, accepted pairs, stop and release.
#include "common/ASIOCore.h"
#include "common/TCPServer.h"

#include "IOThreadEnvironment.h"
#include "TcpTestSupport.h"
#include "TextPattern.h"

#include <gtest/gtest.h>

#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tcptest;
using Events = std::vector<std::string>;

namespace
{
// Drives a TCPServer over loopback with raw sockets and with a TCPClient, and checks the recorded
// events, the log text and the bytes that come back. The fixture gives each test a new server,
// prototype and event log; a test then sets the prototype, calls Start, connects to GetLocalPort
// and waits for an event such as "conn#0 connected", numbered from 0 in accept order. Events
// arrive asynchronously, so tests wait for them before they look at the objects behind them.
// Created() hands out weak pointers, which lets a test see when an accepted pair has been freed.
[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new IOThreadEnvironment);

// Server-side connections echo every frame back, prefixed with "echo:".
class TCPServerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Since() must not return lines of earlier tests, or the count of accepted clients taken
        // from it would be too high.
        IOThreadEnvironment::Log().Mark();
        events = std::make_shared<EventLog>();
        prototype = std::make_shared<RecordingConnection>(events);
        // The handler gets the connection as an argument and captures nothing, so one function can
        // serve any number of accepted connections. The payload "bye" closes from the server side
        // without a reply.
        prototype->onFrame = [](RecordingConnection& self, const std::string& payload) {
            if (payload == "bye")
            {
                self.GetClient()->Disconnect();
                return;
            }
            // The payload goes in bare; SendBuffer adds the framing, which is why clients compare
            // against Frame("echo:...").
            const std::string reply = "echo:" + payload;
            self.SendBuffer(reinterpret_cast<const uint8_t*>(reply.data()), static_cast<uint32_t>(reply.size()));
        };
        // Port 0 lets the system pick a free port, which tests read back with GetLocalPort.
        server = std::make_unique<TCPServer>("127.0.0.1", 0);
    }
    // Stopping the server leaves accepted pairs open, so they are disconnected here one by one.
    // The server goes first, so that the walk over Created() comes after accepting has ended.
    // Pairs already freed fail to lock and are skipped.
    void TearDown() override
    {
        // Null when a test has already destroyed the server itself.
        if (server)
            server->Stop();
        server.reset();
        // Close the pairs still open so that none outlives the test.
        for (auto* source : {prototype.get(), probe.get()})
            if (source)
                for (const auto& weak : source->Created())
                    if (auto created = weak.lock())
                        if (auto client = created->GetClient())
                            client->Disconnect();
    }

    std::shared_ptr<EventLog> events;
    std::shared_ptr<RecordingConnection> prototype;
    // Set only by the test that wants a connection without the echo handler; null elsewhere, which
    // TearDown allows for.
    std::shared_ptr<RecordingConnection> probe;
    std::unique_ptr<TCPServer> server;
};

// Reads exactly as many bytes as the expected reply has, so the next call on the same socket
// starts at a frame boundary.
std::string Echo(RawSocket& socket, const std::string& payload)
{
    socket.SendAll(Frame(payload));
    return socket.Receive(Frame("echo:" + payload).size());
}
}  // namespace

TEST_F(TCPServerTest, StartNeedsAPrototype)
{
    EXPECT_EQ(server->GetState(), TCPServer::Stopped);
    server->Start();
    EXPECT_EQ(server->GetState(), TCPServer::Stopped);
    EXPECT_TRUE(IOThreadEnvironment::Log().WaitForLine(
        "[ERR] Failed to start TCP Server: no connection prototype specified\n"));

    server->SetConnectionPrototype(prototype);
    server->Start();
    EXPECT_EQ(server->GetState(), TCPServer::Running);
    server->Start();  // no effect
    EXPECT_EQ(server->GetState(), TCPServer::Running);
    RawSocket socket = RawSocket::Connect(server->GetLocalPort());
    EXPECT_EQ(Echo(socket, "x"), Frame("echo:x"));
    // One object for one client: the prototype itself is not counted, and the repeated Start added
    // none.
    EXPECT_EQ(prototype->Created().size(), 1u);
}

TEST_F(TCPServerTest, EachAcceptedSocketGetsItsOwnConnectionObject)
{
    server->SetConnectionPrototype(prototype);
    server->Start();
    std::vector<RawSocket> sockets;
    for (int i = 0; i < 3; ++i)
    {
        sockets.push_back(RawSocket::Connect(server->GetLocalPort()));
        // Waiting before the next connect ties sockets[i] to conn#i, which the per-connection
        // check below relies on.
        ASSERT_TRUE(events->WaitFor("conn#" + std::to_string(i) + " connected"));
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Echo(sockets[i], "n" + std::to_string(i)), Frame("echo:n" + std::to_string(i)));

    for (int i = 0; i < 3; ++i)
    {
        // The trailing space keeps "conn#1 " from also matching a number such as conn#10. With the
        // prefix cut, "conn#1 frame:n1" becomes "frame:n1".
        const std::string prefix = "conn#" + std::to_string(i) + " ";
        Events own;
        for (const auto& event : events->Snapshot())
            if (event.rfind(prefix, 0) == 0)
                own.push_back(event.substr(prefix.size()));
        // An accepted client is Connected from the start: no state change before OnConnected.
        EXPECT_EQ(own, (Events{"connected", "frame:n" + std::to_string(i)}));
    }
    const std::string log = IOThreadEnvironment::Log().Since();
    const TextPattern accepted("\\[DBG\\] TCPServer: Accepted client, ID [0-9]+\\.\n");
    EXPECT_EQ(accepted.All(log).size(), 3u) << log;
}

TEST_F(TCPServerTest, AcceptedClientIsConnectedBeforeAnyCallback)
{
    std::atomic<int> stateAtConnect{-1};
    std::atomic<int> modeAtConnect{-1};
    prototype->onFrame = nullptr;
    probe = std::make_shared<RecordingConnection>(events);
    server->SetConnectionPrototype(probe);
    server->Start();
    RawSocket socket = RawSocket::Connect(server->GetLocalPort());
    ASSERT_TRUE(events->WaitFor("conn#0 connected"));
    auto created = probe->Created().at(0).lock();
    ASSERT_NE(created, nullptr);
    auto client = created->GetClient();
    ASSERT_NE(client, nullptr);
    stateAtConnect = WireValue(client->GetState());
    modeAtConnect = client->GetMode();
    EXPECT_EQ(stateAtConnect.load(), WireValue(TCPClient::Connected));
    EXPECT_EQ(modeAtConnect.load(), TCPClient::Accepted);
    // The pair is linked both ways: the connection leads to its client and the client back to the
    // same object.
    EXPECT_EQ(client->GetConnectionObject(), created);
}

TEST_F(TCPServerTest, ClosedAcceptedPairIsReleased)
{
    server->SetConnectionPrototype(prototype);
    server->Start();
    RawSocket byPeer = RawSocket::Connect(server->GetLocalPort());
    ASSERT_TRUE(events->WaitFor("conn#0 connected"));
    RawSocket byServer = RawSocket::Connect(server->GetLocalPort());
    ASSERT_TRUE(events->WaitFor("conn#1 connected"));
    // A copy of weak pointers, so holding the list does not keep the pairs alive.
    auto created = prototype->Created();
    ASSERT_EQ(created.size(), 2u);

    byPeer.Close();  // the peer closes
    ASSERT_TRUE(events->WaitFor("conn#0 disconnected"));
    byServer.SendAll(Frame("bye"));  // the server side closes
    ASSERT_TRUE(events->WaitFor("conn#1 disconnected"));
    EXPECT_TRUE(byServer.WaitForClose());

    for (const auto& weak : created)
    {
        // The release may come slightly after the "disconnected" event, so expiry is polled, with
        // a fresh deadline for each pair.
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (!weak.expired() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        EXPECT_TRUE(weak.expired()) << "an accepted pair outlived its connection";
    }
}

TEST_F(TCPServerTest, StopRefusesNewClientsAndKeepsExistingOnes)
{
    server->SetConnectionPrototype(prototype);
    server->Start();
    RawSocket existing = RawSocket::Connect(server->GetLocalPort());
    ASSERT_TRUE(events->WaitFor("conn#0 connected"));
    server->Stop();
    EXPECT_EQ(server->GetState(), TCPServer::Stopped);
    // A second Stop has to be harmless; TearDown also relies on this.
    server->Stop();
    EXPECT_FALSE(RawSocket::Connect(server->GetLocalPort()).Valid());
    EXPECT_EQ(Echo(existing, "still"), Frame("echo:still"));
    server.reset();  // destroyed right after Stop; the pair lives on
    EXPECT_EQ(Echo(existing, "alive"), Frame("echo:alive"));
    existing.Close();
    EXPECT_TRUE(events->WaitFor("conn#0 disconnected"));
}

TEST_F(TCPServerTest, DestroyWithoutStopAndBadSetUpsThrow)
{
    server->SetConnectionPrototype(prototype);
    server->Start();
    // Saved now because the server is gone when the port is tried again at the end.
    const uint16_t port = server->GetLocalPort();
    EXPECT_THROW(TCPServer("127.0.0.1", port), asio::system_error);  // address in use
    // The address must be a literal IP: a host name makes the constructor throw.
    EXPECT_THROW(TCPServer("localhost", 0), asio::system_error);
    EXPECT_THROW(TCPServer("", 0), asio::system_error);
    server.reset();  // the pending accept completes later on a released server
    // Gives the cancelled accept time to complete while no server object exists.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(RawSocket::Connect(port).Valid());
}

TEST_F(TCPServerTest, ServerAndOutgoingClientTalkFrames)
{
    server->SetConnectionPrototype(prototype);
    server->Start();
    // A separate log keeps the client's events apart from those of the server-side connection.
    auto clientEvents = std::make_shared<EventLog>();
    auto connection = std::make_shared<RecordingConnection>(clientEvents);
    auto client = std::make_shared<TCPClient>(connection);
    connection->SetClient(client);
    client->ConnectTo("127.0.0.1", server->GetLocalPort());
    ASSERT_TRUE(clientEvents->WaitFor("connected"));
    for (int i = 0; i < 50; ++i)
    {
        const std::string payload = "m" + std::to_string(i);
        connection->SendBuffer(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<uint32_t>(payload.size()));
    }
    // TCP keeps the order, so once the last echo is in, the 49 before it have arrived too.
    ASSERT_TRUE(clientEvents->WaitFor("frame:echo:m49"));
    Events frames;
    for (const auto& event : clientEvents->Snapshot())
        if (event.rfind("frame:", 0) == 0)
            frames.push_back(event);
    ASSERT_EQ(frames.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(frames[i], "frame:echo:m" + std::to_string(i));
    client->Disconnect();
    BreakPair(client, connection);
    EXPECT_TRUE(events->WaitFor("conn#0 disconnected"));
}

// Out of descriptors, accepts fail; the server tries again a little later and then takes the
// waiting connection.
TEST_F(TCPServerTest, FailedAcceptIsRetriedAfterADelay)
{
    server->SetConnectionPrototype(prototype);
    server->Start();

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);  // made before the limit is lowered
    ASSERT_GE(fd, 0);
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    rlimit lowered = original;
    // New descriptors must be numbered below the soft limit. If fd is 12, the limit becomes 13 and
    // 12 is the highest number allowed; descriptors already open keep working. The hard limit
    // stays, so the soft one can be raised again without privileges. The limit covers the whole
    // process, and so the server's accepts.
    lowered.rlim_cur = static_cast<rlim_t>(fd + 1);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> fillers;  // takes every free number below the limit: no new descriptor is left
    for (int filler; (filler = ::open("/dev/null", O_RDONLY)) >= 0;)
        fillers.push_back(filler);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server->GetLocalPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Succeeds without an accept, because the kernel completes the handshake and queues the
    // connection on the listening socket.
    const int connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    std::this_thread::sleep_for(250ms);  // accepts fail meanwhile (EMFILE)
    // Read while descriptors are still exhausted but checked later, so that a failed check cannot
    // leave the process without descriptors.
    const size_t createdWhileLimited = prototype->Created().size();
    for (int filler : fillers)
        ::close(filler);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &original), 0);
    ASSERT_EQ(connected, 0);
    EXPECT_EQ(createdWhileLimited, 0u);

    RawSocket socket(fd);
    EXPECT_TRUE(events->WaitFor("conn#0 connected"));
    EXPECT_EQ(Echo(socket, "after retry"), Frame("echo:after retry"));
    socket.Close();
    EXPECT_TRUE(events->WaitFor("conn#0 disconnected"));
}

// Sends from several threads while the owner disconnects and reconnects the same client again and
// again: the callbacks keep their order and nothing races (run under ThreadSanitizer too).
TEST_F(TCPServerTest, ReconnectingWhileOtherThreadsSend)
{
    server->SetConnectionPrototype(prototype);
    server->Start();
    auto clientEvents = std::make_shared<EventLog>();
    auto connection = std::make_shared<RecordingConnection>(clientEvents);
    auto client = std::make_shared<TCPClient>(connection);
    connection->SetClient(client);

    constexpr int rounds = 15;
    for (int round = 0; round < rounds; ++round)
    {
        client->ConnectTo("127.0.0.1", server->GetLocalPort());
        // The log spans all rounds, so the wait is for a growing count: the first round needs one
        // "connected", the last needs 15.
        ASSERT_TRUE(clientEvents->WaitFor("connected", static_cast<size_t>(round + 1)));
        std::vector<std::thread> senders;
        // Capturing connection by reference works because the threads are joined within the round;
        // t is copied since the loop changes it.
        for (int t = 0; t < 3; ++t)
            senders.emplace_back([&connection, t] {
                for (int i = 0; i < 100; ++i)
                {
                    const std::string payload = std::to_string(t) + "/" + std::to_string(i);
                    connection->SendBuffer(reinterpret_cast<const uint8_t*>(payload.data()),
                                           static_cast<uint32_t>(payload.size()));
                }
            });
        // The pause grows from 0 to 4200 microseconds, so Disconnect falls at a different point of
        // the sending in each round. It comes before the joins so that sends can overlap it.
        std::this_thread::sleep_for(std::chrono::microseconds(300 * round));
        client->Disconnect();
        for (auto& sender : senders)
            sender.join();
    }
    ASSERT_TRUE(events->WaitUntil([](const Events& e) {
        // Each round leaves one server-side connection. The suffix " disconnected" is 13
        // characters long, so "conn#4 disconnected" counts and "conn#4 connected" does not.
        return std::count_if(e.begin(), e.end(), [](const std::string& s) {
                   return s.size() > 13 && s.compare(s.size() - 13, 13, " disconnected") == 0;
               }) == rounds;
    }));

    // Echo frames are left out, since how many arrive before a disconnect depends on timing.
    Events transitions;
    for (const auto& event : clientEvents->Snapshot())
        if (event.rfind("frame:", 0) != 0)
            transitions.push_back(event);
    Events expected;
    // Five events a round, 75 in total; a missing, repeated or reordered callback breaks the
    // comparison.
    for (int round = 0; round < rounds; ++round)
        expected.insert(expected.end(), {"state:1", "state:2", "connected", "state:0", "disconnected"});
    EXPECT_EQ(transitions, expected);
    BreakPair(client, connection);

    for (const auto& weak : prototype->Created())
    {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (!weak.expired() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        EXPECT_TRUE(weak.expired());
    }
}
