// The TCP client and frame reassembly against a raw loopback peer: callback orders, log lines,
// send ordering, oversize frames and reconnection with the same client object.
#include "common/ASIOCore.h"
#include "common/TCPClient.h"

#include "IOThreadEnvironment.h"
#include "TcpTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace tcptest;
using Events = std::vector<std::string>;

namespace
{
[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new IOThreadEnvironment);

class TCPClientTest : public testing::Test
{
protected:
    void SetUp() override
    {
        IOThreadEnvironment::Log().Mark();
        events = std::make_shared<EventLog>();
        connection = std::make_shared<RecordingConnection>(events);
        client = std::make_shared<TCPClient>(connection);
        connection->SetClient(client);
    }
    void TearDown() override
    {
        client->Disconnect();
        BreakPair(client, connection);
    }

    // Connects the client to `listener` and returns the peer's side.
    RawSocket ConnectToPeer(RawListener& listener)
    {
        const size_t connectedBefore = events->Count("connected");
        client->ConnectTo("127.0.0.1", listener.Port());
        RawSocket peer = listener.Accept();
        EXPECT_TRUE(peer.Valid());
        EXPECT_TRUE(events->WaitFor("connected", connectedBefore + 1));
        return peer;
    }

    std::shared_ptr<EventLog> events;
    std::shared_ptr<RecordingConnection> connection;
    std::shared_ptr<TCPClient> client;
};
}  // namespace

TEST_F(TCPClientTest, NewOutgoingClientIsDisconnected)
{
    EXPECT_EQ(client->GetState(), TCPClient::Disconnected);
    EXPECT_EQ(client->GetMode(), TCPClient::Outgoing);
    EXPECT_EQ(client->GetClientId(), 0u);
    EXPECT_EQ(client->GetConnectionObject(), connection);
}

TEST_F(TCPClientTest, ConnectThenPeerClosesThenReconnectWithTheSameClient)
{
    RawListener listener;
    client->ConnectTo("127.0.0.1", listener.Port());
    ASSERT_FALSE(events->Snapshot().empty());  // reported on the caller's thread, before returning
    EXPECT_EQ(events->Snapshot()[0], "state:1");
    RawSocket peer = listener.Accept();
    ASSERT_TRUE(events->WaitFor("connected"));
    EXPECT_EQ(events->Snapshot(), (Events{"state:1", "state:2", "connected"}));
    EXPECT_EQ(client->GetState(), TCPClient::Connected);
    EXPECT_TRUE(IOThreadEnvironment::Log().WaitForLine(
        "[DBG] TCPClient: connected to 127.0.0.1:" + std::to_string(listener.Port()) + "\n"));

    peer.SendAll(Frame("hello"));
    ASSERT_TRUE(events->WaitFor("frame:hello"));

    peer.Close();
    ASSERT_TRUE(events->WaitFor("disconnected"));
    EXPECT_EQ(events->Snapshot(), (Events{"state:1", "state:2", "connected", "frame:hello",
                                          "error:Connection failed: End of file", "state:0", "disconnected"}));
    EXPECT_TRUE(
        IOThreadEnvironment::Log().WaitForLine("[ERR] TCPClient: failed to receive data, error was: End of file\n"));
    EXPECT_EQ(client->GetState(), TCPClient::Disconnected);

    // The same client object and connection object connect again.
    RawSocket second = ConnectToPeer(listener);
    EXPECT_EQ(events->Count("connected"), 2u);
    const std::string payload = "again";
    connection->SendBuffer(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<uint32_t>(payload.size()));
    EXPECT_EQ(second.Receive(9), Frame("again"));
    second.SendAll(Frame("back"));
    EXPECT_TRUE(events->WaitFor("frame:back"));
}

TEST_F(TCPClientTest, RefusedConnectReportsErrorWithoutDisconnectAndClientStaysReusable)
{
    const uint16_t port = ClosedPort();
    client->ConnectTo("127.0.0.1", port);
    ASSERT_TRUE(events->WaitUntil([](const Events& e) { return e.size() >= 3; }));
    EXPECT_EQ(events->Snapshot(), (Events{"state:1", "state:0", "error:Failed to connect: Connection refused"}));
    EXPECT_TRUE(IOThreadEnvironment::Log().WaitForLine(
        "[ERR] TCPClient: failed to connect to 127.0.0.1:" + std::to_string(port) + ": Connection refused\n"));
    EXPECT_EQ(events->Count("disconnected"), 0u);
    EXPECT_EQ(client->GetState(), TCPClient::Disconnected);

    RawListener listener;
    RawSocket peer = ConnectToPeer(listener);
    peer.SendAll(Frame("ok"));
    EXPECT_TRUE(events->WaitFor("frame:ok"));
}

TEST_F(TCPClientTest, ConnectToRejectsNonLiteralAddressesAndReportsNothing)
{
    for (const char* address : {"localhost", "", "1.2.3", "::1"})
    {
        EXPECT_THROW(client->ConnectTo(address, 4827), asio::system_error) << address;
        EXPECT_EQ(client->GetState(), TCPClient::Disconnected);
    }
    EXPECT_TRUE(events->Snapshot().empty());
    RawListener listener;
    RawSocket peer = ConnectToPeer(listener);
    EXPECT_EQ(events->Snapshot(), (Events{"state:1", "state:2", "connected"}));
}

TEST_F(TCPClientTest, ConnectToWhileConnectedChangesNothing)
{
    RawListener listener;
    RawSocket peer = ConnectToPeer(listener);
    client->ConnectTo("127.0.0.1", listener.Port());
    client->ConnectTo("not an address", 1);  // ignored before the address is even looked at
    EXPECT_FALSE(listener.Accept(100ms).Valid());
    EXPECT_EQ(events->Snapshot(), (Events{"state:1", "state:2", "connected"}));
}

TEST_F(TCPClientTest, DisconnectRunsCallbacksOnTheCallersThreadOnce)
{
    RawListener listener;
    RawSocket peer = ConnectToPeer(listener);
    client->Disconnect();
    EXPECT_EQ(events->Snapshot(), (Events{"state:1", "state:2", "connected", "state:0", "disconnected"}));
    client->Disconnect();
    EXPECT_EQ(events->Snapshot().size(), 5u);
    EXPECT_TRUE(peer.WaitForClose());
    // The pending read ended by the local close is silent.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(events->Snapshot().size(), 5u);  // no OnError: the pending read ended silently
}

TEST_F(TCPClientTest, DisconnectWhileConnectingReportsTheAbortedConnectAfterwards)
{
    // A listener whose accept queue is full leaves further connects pending.
    RawListener listener(0);
    std::vector<RawSocket> fillers;
    for (int i = 0; i < 4; ++i)
        fillers.push_back(RawSocket::ConnectNonBlocking(listener.Port()));
    std::this_thread::sleep_for(50ms);  // let the fillers take the queue
    client->ConnectTo("127.0.0.1", listener.Port());
    std::this_thread::sleep_for(50ms);
    if (events->Count("connected") > 0)
        GTEST_SKIP() << "the system accepted the connect at once; cannot hold it pending";
    client->Disconnect();
    const Events afterDisconnect = events->Snapshot();  // the I/O thread may already have added the error
    ASSERT_GE(afterDisconnect.size(), 3u);
    EXPECT_EQ(Events(afterDisconnect.begin(), afterDisconnect.begin() + 3),
              (Events{"state:1", "state:0", "disconnected"}));
    ASSERT_TRUE(events->WaitUntil([](const Events& e) { return e.size() >= 4; }));
    // The system's text of the abort (cancelled, or reset by the local shutdown).
    EXPECT_EQ(events->Snapshot()[3].rfind("error:Failed to connect: ", 0), 0u) << events->Snapshot()[3];
    EXPECT_TRUE(IOThreadEnvironment::Log().WaitForLine(
        "[ERR] TCPClient: failed to connect to 127.0.0.1:" + std::to_string(listener.Port()) + ": "));
    EXPECT_EQ(events->Snapshot().size(), 4u);
    EXPECT_EQ(client->GetState(), TCPClient::Disconnected);
}

// A user interface reconnects as soon as it hears "disconnected" (state 0), which a disconnect
// sequence on another thread reports before the rest of its work: its OnDisconnected can still be
// running when the reconnect has opened. The new connection is reported open only after that
// OnDisconnected: the old connection's end must not reach the new one.
TEST_F(TCPClientTest, AReconnectThatOvertakesTheDisconnectSequenceOpensAfterItsOnDisconnected)
{
    RawListener listener;
    RawSocket first = ConnectToPeer(listener);
    // The old connection's OnDisconnected is slow: it lasts until the new connection has opened,
    // or two seconds when the new one rightly waits for it.
    connection->onDisconnected = [this] {
        events->WaitFor("connected", 2, 2s);
        events->Add("disconnect ended");
    };
    std::thread disconnecting([this] { client->Disconnect(); });
    ASSERT_TRUE(events->WaitFor("disconnected"));
    client->ConnectTo("127.0.0.1", listener.Port());
    RawSocket second = listener.Accept();
    ASSERT_TRUE(second.Valid());
    ASSERT_TRUE(events->WaitFor("connected", 2));
    disconnecting.join();
    connection->onDisconnected = nullptr;

    const Events all = events->Snapshot();
    const auto ended = std::find(all.begin(), all.end(), "disconnect ended");
    const auto reopened = std::find(std::find(all.begin(), all.end(), "connected") + 1, all.end(), "connected");
    EXPECT_LT(ended - all.begin(), reopened - all.begin()) << testing::PrintToString(all);
    EXPECT_EQ(client->GetState(), TCPClient::Connected);
    const std::string payload = "after";
    connection->SendBuffer(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<uint32_t>(payload.size()));
    EXPECT_EQ(second.Receive(Frame(payload).size()), Frame(payload));
}

// A reconnect can come between the disconnect sequence's report of state 0 and its close of the
// socket (a user interface reconnects as soon as it hears "disconnected"): it must connect on a
// fresh socket, never start its connect on the old, still open one that the sequence then closes.
TEST_F(TCPClientTest, AReconnectBetweenTheDisconnectedReportAndTheSocketCloseConnectsAFreshSocket)
{
    RawListener listener;
    RawSocket first = ConnectToPeer(listener);
    // The first connection's report of state 0 lasts until the reconnect has reported state 1,
    // or two seconds. The hook stays set: the I/O thread's later reports read it.
    connection->onStateChanged = [log = events](ConnectionState state) {
        if (state == ConnectionState::Disconnected && log->Count("state:1") == 1)
            log->WaitFor("state:1", 2, 2s);
    };
    std::thread disconnecting([this] { client->Disconnect(); });
    const bool heard = events->WaitFor("state:0");
    if (heard)
        client->ConnectTo("127.0.0.1", listener.Port());
    disconnecting.join();
    ASSERT_TRUE(heard);

    EXPECT_TRUE(first.WaitForClose());
    RawSocket second = listener.Accept(3s);
    ASSERT_TRUE(second.Valid()) << testing::PrintToString(events->Snapshot());
    ASSERT_TRUE(events->WaitFor("connected", 2)) << testing::PrintToString(events->Snapshot());
    EXPECT_EQ(client->GetState(), TCPClient::Connected);
    const std::string payload = "fresh";
    connection->SendBuffer(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<uint32_t>(payload.size()));
    EXPECT_EQ(second.Receive(Frame(payload).size()), Frame(payload));
}

TEST_F(TCPClientTest, SendIsDroppedUnlessConnectedOrWhenEmpty)
{
    const uint8_t early[] = {'E'};
    client->Send(early, 1);  // disconnected: dropped
    RawListener listener;
    RawSocket peer = ConnectToPeer(listener);
    client->Send(early, 0);
    client->Send(nullptr, 3);
    const uint8_t marker[] = {'M'};
    client->Send(marker, 1);
    EXPECT_EQ(peer.Receive(1), "M");
    EXPECT_EQ(peer.Receive(1, 100ms), "");
}

TEST_F(TCPClientTest, FramesFromSeveralThreadsArriveWholeAndInOrderPerThread)
{
    RawListener listener;
    RawSocket peer = ConnectToPeer(listener);
    constexpr int threads = 4;
    constexpr int perThread = 300;
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([this, t] {
            for (int i = 0; i < perThread; ++i)
            {
                const std::string payload = std::to_string(t) + ":" + std::to_string(i) + std::string(i % 50, 'p');
                connection->SendBuffer(reinterpret_cast<const uint8_t*>(payload.data()),
                                       static_cast<uint32_t>(payload.size()));
            }
        });
    for (auto& sender : senders)
        sender.join();

    std::vector<int> next(threads, 0);
    for (int received = 0; received < threads * perThread; ++received)
    {
        const std::string header = peer.Receive(4);
        ASSERT_EQ(header.size(), 4u);
        const uint32_t length = static_cast<uint8_t>(header[0]) | static_cast<uint8_t>(header[1]) << 8 |
                                static_cast<uint8_t>(header[2]) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(header[3])) << 24;
        const std::string payload = peer.Receive(length);
        ASSERT_EQ(payload.size(), length);
        const int t = std::stoi(payload.substr(0, payload.find(':')));
        const int i = std::stoi(payload.substr(payload.find(':') + 1));
        ASSERT_EQ(i, next[t]) << "frames of one thread keep their order";
        ASSERT_EQ(payload, std::to_string(t) + ":" + std::to_string(i) + std::string(i % 50, 'p'));
        ++next[t];
    }
}

TEST_F(TCPClientTest, LargeSendIsWrittenCompletelyBeforeTheNext)
{
    RawListener listener;
    RawSocket peer = ConnectToPeer(listener);
    std::string big(3 * 1024 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    client->Send(reinterpret_cast<const uint8_t*>(big.data()), static_cast<uint32_t>(big.size()));
    const std::string small = "after";
    client->Send(reinterpret_cast<const uint8_t*>(small.data()), static_cast<uint32_t>(small.size()));
    EXPECT_EQ(peer.Receive(big.size() + small.size()), big + small);
}

TEST_F(TCPClientTest, OversizeFrameIsNotBufferedAndClosesTheConnection)
{
    RawListener listener;
    RawSocket peer = ConnectToPeer(listener);
    peer.SendAll(Frame("fine") + std::string("\x01\x00\x00\x01", 4) + "junk");  // announces 16 MiB + 1
    ASSERT_TRUE(events->WaitFor("disconnected"));
    EXPECT_EQ(events->Snapshot(), (Events{"state:1", "state:2", "connected", "frame:fine", "state:0", "disconnected"}));
    EXPECT_TRUE(IOThreadEnvironment::Log().WaitForLine(
        "[ERR] TCPBufferedConnection: frame of 16777217 bytes exceeds the limit of 16777216 "
        "bytes, closing the connection\n"));
    EXPECT_TRUE(peer.WaitForClose());
}

TEST_F(TCPClientTest, FrameAtTheCapWaitsForItsBytes)
{
    RawListener listener;
    RawSocket peer = ConnectToPeer(listener);
    peer.SendAll(std::string("\x00\x00\x00\x01", 4) + "partial");  // exactly 16 MiB announced
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(events->Count("disconnected"), 0u);
    EXPECT_EQ(client->GetState(), TCPClient::Connected);
}

TEST_F(TCPClientTest, PartialFrameOfABrokenConnectionDoesNotPrecedeTheNextConnection)
{
    RawListener listener;
    RawSocket peer = ConnectToPeer(listener);
    peer.SendAll(Frame("hello").substr(0, 6));
    std::this_thread::sleep_for(20ms);
    peer.Close();
    ASSERT_TRUE(events->WaitFor("disconnected"));
    RawSocket second = ConnectToPeer(listener);
    second.SendAll(Frame("world"));
    ASSERT_TRUE(events->WaitFor("frame:world"));
    for (const auto& event : events->Snapshot())
        EXPECT_TRUE(event.rfind("frame:", 0) != 0 || event == "frame:world") << event;
}

// A read holds many frames; once a frame's handler closes the connection, the frames after it in
// the same read are not handled.
TEST_F(TCPClientTest, DisconnectFromAFrameHandlerDropsTheRestOfTheChunk)
{
    connection->onFrame = [](RecordingConnection& self, const std::string& payload) {
        if (payload == "first")
            self.GetClient()->Disconnect();
    };
    RawListener listener;
    RawSocket peer = ConnectToPeer(listener);
    peer.SendAll(Frame("zero") + Frame("first") + Frame("second") + Frame("third"));
    ASSERT_TRUE(events->WaitFor("disconnected"));
    EXPECT_TRUE(peer.WaitForClose());
    EXPECT_EQ(events->Snapshot(),
              (Events{"state:1", "state:2", "connected", "frame:zero", "frame:first", "state:0", "disconnected"}));
}

TEST_F(TCPClientTest, SendFromTheIOThreadInsideAHandler)
{
    connection->onFrame = [](RecordingConnection& self, const std::string& payload) {
        const std::string reply = "re:" + payload;
        self.SendBuffer(reinterpret_cast<const uint8_t*>(reply.data()), static_cast<uint32_t>(reply.size()));
    };
    RawListener listener;
    RawSocket peer = ConnectToPeer(listener);
    peer.SendAll(Frame("ping"));
    EXPECT_EQ(peer.Receive(11), Frame("re:ping"));
}

// A handler that reconnects the client to another peer: nothing queued for the old connection
// reaches the new peer, and the read the old connection's handler would start next does not run
// beside the new connection's own read (two reads into one buffer overwrite each other's bytes).
TEST_F(TCPClientTest, ReconnectFromAFrameHandlerStartsTheNewConnectionClean)
{
    RawListener first;
    RawListener second;
    connection->onFrame = [port = second.Port()](RecordingConnection& self, const std::string& payload) {
        if (payload != "switch")
            return;
        const std::string stale = "for the old peer";
        self.SendBuffer(reinterpret_cast<const uint8_t*>(stale.data()), static_cast<uint32_t>(stale.size()));
        self.GetClient()->Disconnect();
        self.GetClient()->ConnectTo("127.0.0.1", port);
    };
    RawSocket oldPeer = ConnectToPeer(first);
    oldPeer.SendAll(Frame("switch"));
    RawSocket newPeer = second.Accept();
    ASSERT_TRUE(newPeer.Valid());
    ASSERT_TRUE(events->WaitFor("connected", 2));

    const std::string fresh = "for the new peer";
    connection->SendBuffer(reinterpret_cast<const uint8_t*>(fresh.data()), static_cast<uint32_t>(fresh.size()));
    EXPECT_EQ(newPeer.Receive(Frame(fresh).size()), Frame(fresh));

    // Several read buffers' worth in one burst.
    constexpr int count = 4000;
    std::string burst;
    for (int i = 0; i < count; ++i)
        burst += Frame("n" + std::to_string(i));
    newPeer.SendAll(burst);
    const std::string last = "frame:n" + std::to_string(count - 1);
    ASSERT_TRUE(events->WaitUntil([&last](const Events& e) {
        return std::find(e.begin(), e.end(), last) != e.end() || std::count(e.begin(), e.end(), "disconnected") > 1;
    }));
    Events frames;
    for (const auto& event : events->Snapshot())
        if (event.rfind("frame:n", 0) == 0)
            frames.push_back(event);
    Events expected;
    for (int i = 0; i < count; ++i)
        expected.push_back("frame:n" + std::to_string(i));
    const auto mismatch = std::mismatch(frames.begin(), frames.end(), expected.begin(), expected.end());
    EXPECT_TRUE(mismatch.first == frames.end() && mismatch.second == expected.end())
        << frames.size() << " frames, the first wrong one at " << (mismatch.first - frames.begin()) << ": "
        << (mismatch.first == frames.end() ? "(none)" : *mismatch.first);
    EXPECT_EQ(client->GetState(), TCPClient::Connected);
}

// ---------------------------------------------------------------- a peer that reads slowly

namespace
{
// The system takes a few megabytes of what a peer does not read (the send buffer grows to 4 MiB
// here); a queue this long stays long until the peer reads.
constexpr size_t kBeyondTheSystemsBuffers = 12u * 1024u * 1024u;

// Frames of filler until the client holds at least `held` bytes it cannot write (the peer reads
// nothing, so the system's buffers fill first); false if that never happens or the client closes.
// The client's bound is raised above it.
bool FillUntilQueued(TCPClient& client, TCPBufferedConnection& connection, size_t held)
{
    client.SetMaxQueuedBytes(4 * held);
    const std::string filler(64 * 1024, 'F');
    for (size_t sent = 0; sent < 256u * 1024u * 1024u; sent += filler.size())
    {
        if (client.GetQueuedBytes() >= held)
            return true;
        if (client.GetState() != TCPClient::Connected)
            return false;
        connection.SendBuffer(reinterpret_cast<const uint8_t*>(filler.data()), static_cast<uint32_t>(filler.size()));
    }
    return false;
}

// The payloads of the frames the peer reads, filler left out, up to and with `last`.
std::vector<std::string> PayloadsUpTo(RawSocket& peer, const std::string& last)
{
    std::vector<std::string> payloads;
    while (payloads.empty() || payloads.back() != last)
    {
        const std::string header = peer.Receive(4);
        if (header.size() != 4)
            break;
        const uint32_t length = static_cast<uint8_t>(header[0]) | static_cast<uint8_t>(header[1]) << 8 |
                                static_cast<uint8_t>(header[2]) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(header[3])) << 24;
        std::string payload = peer.Receive(length);
        if (payload.size() != length)
            break;
        if (payload[0] != 'F')
            payloads.push_back(std::move(payload));
    }
    return payloads;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
}  // namespace

TEST_F(TCPClientTest, ALaterValueReplacesTheWaitingOneAtItsOwnPlaceAndEveryMessageArrives)
{
    RawListener listener;
    RawSocket peer = ConnectToPeer(listener);
    ASSERT_TRUE(FillUntilQueued(*client, *connection, kBeyondTheSystemsBuffers));

    // "A" and "B" state values; the others must all arrive. The peer reads a stream from which
    // only the superseded values are missing, each newer value where it was sent. A value that a
    // message was sent after which may depend on it stays (the credentials before the connect
    // command); one that a message depending on no value was sent after (a ping's answer) does not.
    struct Sent
    {
        std::string payload;
        QueuedAs how;
    };
    const QueuedAs dependsOnValues{};
    const QueuedAs dependsOnNone{{}, false};
    const std::vector<Sent> sent = {
        {"A1", {"A"}}, {"B1", {"B"}},        {"A2", {"A"}}, {"x", dependsOnValues}, {"A3", {"A"}},
        {"B2", {"B"}}, {"p", dependsOnNone}, {"A4", {"A"}}, {"B3", {"B"}},          {"end", dependsOnValues}};
    const std::vector<std::string> superseded = {"A1", "A3", "B2"};
    const size_t queuedBefore = client->GetQueuedBytes();
    size_t keptCost = 0;
    for (const auto& [payload, how] : sent)
    {
        connection->SendBuffer(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<uint32_t>(payload.size()),
                               how);
        if (std::find(superseded.begin(), superseded.end(), payload) == superseded.end())
            keptCost += 4 + payload.size() + TCPClient::kQueuedBufferOverhead;
    }
    // The count holds what will be written: the superseded values left it as they were replaced.
    EXPECT_GE(client->GetQueuedBytes() + 64 * 1024, queuedBefore + keptCost);  // the system may take a little
    EXPECT_LE(client->GetQueuedBytes(), queuedBefore + keptCost);

    EXPECT_EQ(PayloadsUpTo(peer, "end"), (std::vector<std::string>{"B1", "A2", "x", "p", "A4", "B3", "end"}));
    EXPECT_EQ(client->GetState(), TCPClient::Connected);
}

// A reader that keeps up but is late for a moment (a loaded machine): the values of many keys are
// sent over and over, each round followed by a ping's answer, far more than the bound would hold
// if every copy waited. Only what will be written counts, and values are replaced across the
// answers, so the link stays open; the reader gets every answer, in order, and each value's newest.
TEST_F(TCPClientTest, AReaderLateForAMomentIsNotClosedForValuesReplacedAcrossAnswers)
{
    RawListener listener;
    RawSocket peer = ConnectToPeer(listener);
    ASSERT_TRUE(FillUntilQueued(*client, *connection, kBeyondTheSystemsBuffers));
    const size_t bound = client->GetQueuedBytes() + 256 * 1024;
    client->SetMaxQueuedBytes(bound);
    constexpr int kRounds = 200;
    constexpr int kKeys = 50;
    const std::string filler(40, 'v');
    size_t mostQueued = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        for (int k = 0; k < kKeys; ++k)
        {
            const std::string key = "k" + std::to_string(k);
            const std::string value = "v" + std::to_string(round) + "/" + key + filler;
            connection->SendBuffer(reinterpret_cast<const uint8_t*>(value.data()), static_cast<uint32_t>(value.size()),
                                   QueuedAs{key});
        }
        const std::string answer = "pong" + std::to_string(round);
        connection->SendBuffer(reinterpret_cast<const uint8_t*>(answer.data()), static_cast<uint32_t>(answer.size()),
                               QueuedAs{{}, false});
        mostQueued = std::max(mostQueued, client->GetQueuedBytes());
    }
    connection->SendBuffer(reinterpret_cast<const uint8_t*>("end"), 3);
    EXPECT_LE(mostQueued, bound);
    ASSERT_EQ(client->GetState(), TCPClient::Connected);
    // Every copy kept would have passed the bound many times over.
    ASSERT_GT(size_t{kRounds} * kKeys * (4 + 50 + TCPClient::kQueuedBufferOverhead), 4 * (256u * 1024u));

    std::vector<std::string> expected;
    for (int round = 0; round < kRounds - 1; ++round)
        expected.push_back("pong" + std::to_string(round));
    for (int k = 0; k < kKeys; ++k)
        expected.push_back("v" + std::to_string(kRounds - 1) + "/k" + std::to_string(k) + filler);
    expected.push_back("pong" + std::to_string(kRounds - 1));
    expected.push_back("end");
    EXPECT_EQ(PayloadsUpTo(peer, "end"), expected);
    EXPECT_EQ(client->GetState(), TCPClient::Connected);
    EXPECT_FALSE(IOThreadEnvironment::Log().Since().find("reads too slowly") != std::string::npos);
}

TEST_F(TCPClientTest, AQueuePastItsBoundEndsTheConnectionWithOneLineAndIsReleased)
{
    constexpr size_t kBound = 256 * 1024;
    client->SetMaxQueuedBytes(kBound);
    RawListener listener;
    RawSocket peer = ConnectToPeer(listener);
    const std::string filler(16 * 1024, 'F');
    size_t mostQueued = 0;
    for (size_t sent = 0; sent < 256u * 1024u * 1024u && client->GetState() == TCPClient::Connected;
         sent += filler.size())
    {
        connection->SendBuffer(reinterpret_cast<const uint8_t*>(filler.data()), static_cast<uint32_t>(filler.size()));
        mostQueued = std::max(mostQueued, client->GetQueuedBytes());
    }
    ASSERT_TRUE(events->WaitFor("disconnected"));
    EXPECT_LE(mostQueued, kBound);
    // Sends after the end are dropped without a word.
    for (int i = 0; i < 100; ++i)
        connection->SendBuffer(reinterpret_cast<const uint8_t*>(filler.data()), static_cast<uint32_t>(filler.size()));

    EXPECT_TRUE(IOThreadEnvironment::Log().WaitForLine("reads too slowly"));
    const std::string log = IOThreadEnvironment::Log().Since();
    EXPECT_EQ(CountOf(log, "reads too slowly"), 1u) << log;
    EXPECT_NE(log.find("[ERR] TCPClient: 127.0.0.1:" + std::to_string(listener.Port()) + " reads too slowly: "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("more than the 262144 allowed; closing the connection"), std::string::npos) << log;
    EXPECT_EQ(events->Count("disconnected"), 1u);
    const Events seen = events->Snapshot();
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [](const std::string& e) { return e.rfind("error:", 0) == 0; }))
        << testing::PrintToString(seen);
    EXPECT_TRUE(peer.WaitForClose());
    EXPECT_EQ(client->GetQueuedBytes(), 0u);

    // The next connection of the same client starts with an empty queue and is served.
    RawSocket next = ConnectToPeer(listener);
    connection->SendBuffer(reinterpret_cast<const uint8_t*>("hello"), 5);
    EXPECT_EQ(next.Receive(9), Frame("hello"));
}

TEST_F(TCPClientTest, WhatWaitsIsReleasedWhenTheConnectionEnds)
{
    RawListener listener;
    RawSocket peer = ConnectToPeer(listener);
    ASSERT_TRUE(FillUntilQueued(*client, *connection, kBeyondTheSystemsBuffers));
    // Once a value has replaced its waiting copy, every send before it is in the queue.
    const size_t before = client->GetQueuedBytes();
    connection->SendBuffer(reinterpret_cast<const uint8_t*>("v1"), 2, QueuedAs{"v"});
    connection->SendBuffer(reinterpret_cast<const uint8_t*>("v2"), 2, QueuedAs{"v"});
    for (auto deadline = std::chrono::steady_clock::now() + kWait;
         client->GetQueuedBytes() > before + 6 + TCPClient::kQueuedBufferOverhead &&
         std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(1ms);
    ASSERT_GE(client->GetQueuedBytes(), kBeyondTheSystemsBuffers / 2);
    client->Disconnect();
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (client->GetQueuedBytes() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(client->GetQueuedBytes(), 0u);
}
