// yarvik's UI link decoder: the input is the byte stream the plugin sends on an open link,
// reassembled into frames, decoded (messages, lists, every datum's fields) and carried to the GUI
// thread, where the effects, the simulator data mirror and the link state take it. The link is
// opened for real, to a stand-in plugin socket on 127.0.0.1, so the client accepts frames as it
// does in use; the bytes are then handed to its receive path directly.

#include <QCoreApplication>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <asio.hpp>

#include "RecordingEffects.h"
#include "common/ASIOCore.h"
#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/link/SimulatorData.h"

namespace
{
// The plugin's end: accepts the client and reads its authentication frame, which shows that the
// client has opened the link.
struct PluginSocket
{
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io, asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)};

    uint16_t port() const { return acceptor.local_endpoint().port(); }

    // False when the connection ended before its authentication frame was read.
    bool acceptAndReadAuthentication(asio::ip::tcp::socket& peer)
    {
        std::error_code error;
        acceptor.accept(peer, error);
        std::array<uint8_t, 4> header{};
        if (!error)
            asio::read(peer, asio::buffer(header), error);
        std::vector<uint8_t> payload(header[0] | header[1] << 8 | header[2] << 16 |
                                     static_cast<uint32_t>(header[3]) << 24);
        if (!error)
            asio::read(peer, asio::buffer(payload), error);
        if (error)
            return false;
        if (payload.size() < 2 || payload[0] != 0x00 || payload[1] != 0x10)
            std::abort();  // the first frame of a link is the authentication
        return true;
    }
};

PluginSocket* sPlugin = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    ASIOCore_Initialize();
    sPlugin = new PluginSocket;
    return 0;
}

namespace
{
// A client with an open link, whose authentication the stand-in plugin has read.
struct OpenLink
{
    RecordingEffects effects;
    yarvik::SimulatorData mirror;
    std::shared_ptr<ExternalInterfaceNetworkClient> client = std::make_shared<ExternalInterfaceNetworkClient>();
    asio::ip::tcp::socket peer{sPlugin->io};

    bool open()
    {
        client->setEffects(&effects);
        client->setSimulatorData(&mirror);
        client->setPort(sPlugin->port());
        client->setAuthorizationKey("kW9m");
        client->connectToHost("127.0.0.1");
        return sPlugin->acceptAndReadAuthentication(peer);
    }
    ~OpenLink()
    {
        client->disconnectFromHost();
        std::error_code ignored;
        peer.close(ignored);
        QCoreApplication::sendPostedEvents();
        client->releaseTcpClient();
        VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_UNKNOWN);
    }
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A loopback connection may, rarely, end before it is used (seen once in 10^5 runs): it is
    // opened again, so that every input reaches the decoder.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        OpenLink link;
        if (!link.open())
            continue;
        std::vector<uint8_t> bytes(data, data + size);
        link.client->OnDataReceived(bytes.data(), static_cast<uint32_t>(bytes.size()));
        QCoreApplication::sendPostedEvents();
        return 0;
    }
    std::abort();  // the link never opened
}
