// Frame reassembly of the UI link without a socket: the input is cut into chunks (sizes taken
// from its first byte) and fed to a buffered connection whose frames go to the message decoder.
// Every delivered payload must lie inside what was fed.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/TCPBufferedConnection.h"
#include "protocol/VembrelUIProtocol.h"

namespace
{
class FuzzLink : public TCPBufferedConnection, public VembrelUIProtocol
{
public:
    FuzzLink() { SetConnection(this); }
    std::shared_ptr<ITCPConnection> Create() override { return nullptr; }
    void OnStateChanged(ConnectionState) override {}
    void OnConnected() override {}
    void OnDisconnected() override {}
    void OnError(const std::string&) override {}
    void OnBufferReceived(uint8_t* payload, uint32_t length) override
    {
        delivered += 4u + length;
        if (delivered > fed)
            std::abort();
        // Every byte of the payload must be readable.
        volatile uint8_t sink = 0;
        for (uint32_t i = 0; i < length; ++i)
            sink = sink ^ payload[i];
        HandleBuffer(payload, length);
    }

    uint64_t fed = 0;
    uint64_t delivered = 0;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t chunk = 1 + data[0];
    std::vector<uint8_t> stream(data + 1, data + size);
    FuzzLink link;
    for (size_t at = 0; at < stream.size(); at += chunk)
    {
        const size_t n = std::min(chunk, stream.size() - at);
        link.fed += n;
        link.OnDataReceived(stream.data() + at, static_cast<uint32_t>(n));
    }
    return 0;
}
