// UI link frames: the exact bytes on a real socket, and received streams cut into frames and
// decoded whatever the chunking.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ProtocolTestSupport.h"
#include "common/ASIOCore.h"
#include "common/TCPBufferedConnection.h"
#include "common/TCPClient.h"
#include "common/TCPServer.h"
#include "protocol/UILinkDefaults.h"

namespace
{
// One end of the link on a real connection: sends through its socket and records what it decodes.
class LinkConnection : public TCPBufferedConnection, public UILinkTextProtocol
{
public:
    using OnUp = std::function<void(LinkConnection&)>;

    explicit LinkConnection(OnUp onUp = {}) : UILinkTextProtocol(Options{false, true, {}}), m_onUp(std::move(onUp))
    {
        SetConnection(this);
        onLine = [this](const std::string& line) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
            m_changed.notify_all();
        };
    }

    std::shared_ptr<ITCPConnection> Create() override
    {
        auto connection = std::make_shared<LinkConnection>(m_onUp);
        std::lock_guard lock(m_mutex);
        m_accepted.push_back(connection);
        m_changed.notify_all();
        return connection;
    }
    void OnStateChanged(ConnectionState) override {}
    void OnConnected() override
    {
        if (m_onUp)
            m_onUp(*this);
    }
    void OnDisconnected() override {}
    void OnError(const std::string&) override {}
    void OnBufferReceived(uint8_t* payload, uint32_t length) override { HandleBuffer(payload, length); }

    // The lines once there are `count` of them, or what arrived before the deadline.
    std::vector<std::string> WaitForLines(size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_lines.size() >= count; });
        return m_lines;
    }

    std::shared_ptr<LinkConnection> WaitForAccepted()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return !m_accepted.empty(); });
        return m_accepted.empty() ? nullptr : m_accepted.front();
    }

    // Closes the accepted connections and breaks their pairs with their clients.
    void CloseAccepted()
    {
        std::vector<std::shared_ptr<LinkConnection>> accepted;
        {
            std::lock_guard lock(m_mutex);
            accepted.swap(m_accepted);
        }
        for (const auto& connection : accepted)
        {
            if (std::shared_ptr<TCPClient> client = connection->GetClient())
                client->Disconnect();
            connection->SetClient(nullptr);
        }
    }

private:
    OnUp m_onUp;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    std::vector<std::shared_ptr<LinkConnection>> m_accepted;
};

// A plain blocking socket for the other end, so that the bytes are seen exactly as sent.
class RawPeer
{
public:
    explicit RawPeer(uint16_t port) : m_socket(m_context)
    {
        m_socket.connect({asio::ip::make_address_v4("127.0.0.1"), port});
        timeval timeout{10, 0};
        ::setsockopt(m_socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }

    Bytes Read(size_t count)
    {
        Bytes bytes(count);
        std::error_code error;
        const size_t n = asio::read(m_socket, asio::buffer(bytes), error);
        bytes.resize(n);
        return bytes;
    }

    void Write(const Bytes& bytes) { asio::write(m_socket, asio::buffer(bytes)); }

private:
    asio::io_context m_context;
    asio::ip::tcp::socket m_socket;
};

class Frames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_XPLANE);
        ASIOCore_Initialize();
    }
    void TearDown() override
    {
        if (m_server)
            m_server->Stop();
        m_server.reset();
        if (m_prototype)
            m_prototype->CloseAccepted();
        ASIOCore_Shutdown();
        VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_UNKNOWN);
    }

    uint16_t Listen(const std::shared_ptr<LinkConnection>& prototype)
    {
        m_prototype = prototype;
        m_server = std::make_unique<TCPServer>("127.0.0.1", 0);
        m_server->SetConnectionPrototype(prototype);
        m_server->Start();
        return m_server->GetLocalPort();
    }

    std::unique_ptr<TCPServer> m_server;
    std::shared_ptr<LinkConnection> m_prototype;
};
}

TEST_F(Frames, WritersPutExactlyTheFramedBytesOnTheSocket)
{
    auto prototype = std::make_shared<LinkConnection>([](LinkConnection& c) {
        c.Send_SV_AUTHENTICATION_RESPONSE(true);
        c.Send_CL_TRANSPONDER_IDENT();
        c.Send_DATUM_RADIO_DATA(1, 122800, "");
    });
    RawPeer peer(Listen(prototype));
    // The authentication reply: 21 bytes.
    EXPECT_EQ(ToHex(peer.Read(21)), "11 00 00 00 00 20 01 09 00 00 00 31 2E 31 33 2E 30 2E 33 32 06");
    // The ident command: 7 bytes.
    EXPECT_EQ(ToHex(peer.Read(7)), "03 00 00 00 02 20 00");
    // A datum: the value 1|122800| (9 bytes) after the ids.
    EXPECT_EQ(ToHex(peer.Read(4 + 2 + 2 + 4 + 9)), ToHex(H("11 00 00 00 00 30 00 02") + S("1|122800|")));
}

TEST_F(Frames, ReceivedStreamsAreCutIntoFramesWhateverTheChunks)
{
    auto prototype = std::make_shared<LinkConnection>();
    RawPeer peer(Listen(prototype));
    const Bytes auth = H("08 00 00 00 00 10") + S("ab");
    const Bytes ping = H("0A 00 00 00 44 20 01 00 00 00 00 00 00 00");
    const Bytes empty = H("00 00 00 00");  // an empty payload: no id, nothing handled
    // One byte at a time, then two frames and the start of a third in one write, then the rest.
    for (uint8_t b : auth)
        peer.Write(Bytes{b});
    peer.Write(ping + empty + Bytes(auth.begin(), auth.begin() + 5));
    peer.Write(Bytes(auth.begin() + 5, auth.end()));

    auto accepted = prototype->WaitForAccepted();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->WaitForLines(3),
              (std::vector<std::string>{"CL_AUTHENTICATION ab", "CL_PING 1", "CL_AUTHENTICATION ab"}));
}

TEST(FrameReassembly, EveryChunkSizeDecodesTheSameMessages)
{
    // A stream of several frames, fed without a socket in chunks of every size from 1 to its length.
    class Offline : public TCPBufferedConnection, public RecordingProtocol
    {
    public:
        std::shared_ptr<ITCPConnection> Create() override { return nullptr; }
        void OnStateChanged(ConnectionState) override {}
        void OnConnected() override {}
        void OnDisconnected() override {}
        void OnError(const std::string&) override {}
        void OnBufferReceived(uint8_t* payload, uint32_t length) override { HandleBuffer(payload, length); }
    };
    auto frame = [](const Bytes& payload) {
        const uint32_t n = static_cast<uint32_t>(payload.size());
        return Bytes{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)} + payload;
    };
    const Bytes stream = frame(H("20 20 01 B0 DF 01 00")) + frame(H("00 30 00 02") + S("2|121500|EDDF_TWR")) +
                         frame({}) + frame(H("03 20")) + frame(H("10 20") + S("@") + S("hello there"));
    const std::vector<std::string> expected{"CL_RADIO_TUNE_FREQ 1 122800", "DATUM_RADIO_DATA 2 121500 EDDF_TWR",
                                            "CL_TEXT_MESSAGE @ \"hello there\""};
    for (size_t chunk = 1; chunk <= stream.size(); ++chunk)
    {
        SCOPED_TRACE(chunk);
        Offline link;
        Bytes copy = stream;
        for (size_t at = 0; at < copy.size(); at += chunk)
            link.OnDataReceived(copy.data() + at, static_cast<uint32_t>(std::min(chunk, copy.size() - at)));
        EXPECT_EQ(link.lines, expected);
    }
}
