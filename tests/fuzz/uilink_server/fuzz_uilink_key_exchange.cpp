// The plugin's UI link before the key: connections from a few addresses, each sent a byte stream
// (keys, pings, other messages, broken or over-long frames), with time passing in between, all
// through one gate. The input is a list of steps:
//   0b000000aa          a new connection from address aa (two loopback, two others)
//   0b00000001 n bytes  n bytes (0 to 255) received by the newest connection
//   0b00000010 t        t tenths of a second pass
//   0b00000011          the gate logs what is due
// Checked: a connection is authenticated only when the bytes it received hold the right key.

#include <cstddef>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ASIOCore.h"
#include "protocol/UILinkDefaults.h"
#include "protocol/VembrelUIProtocol.h"
#include "vembrel/core/PluginCore.h"
#include "vembrel/core/RecordingVoiceManager.h"
#include "vembrel/core/VoiceRequests.h"
#include "vembrel/network/UIClientConnection.h"
#include "vembrel/network/UILinkGate.h"

namespace
{
const char* const kAddresses[] = {"127.0.0.1", "127.0.0.2", "192.0.2.7", "198.51.100.1"};

struct Connection
{
    std::shared_ptr<UIClientConnection> link;
    std::string received;
};
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_XPLANE);
    PluginCore::Create();  // the parts the links reach, for every input
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PluginCore& core = PluginCore::Get();
    RecordingVoiceManager voice;
    core.Voice().Publish(&voice);

    UILinkLimits limits;
    limits.maxUnauthenticatedFrame = 64;
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    auto gate = std::make_shared<UILinkGate>(limits, nullptr, [&now] { return now; });
    const std::string key(UILinkDefaults::AuthenticationKey);
    std::vector<Connection> connections;

    for (size_t i = 0; i < size;)
    {
        const uint8_t step = data[i++];
        switch (step & 3)
        {
        case 0:
        {
            Connection c{std::make_shared<UIClientConnection>(limits, core.UILinkParts(), gate), {}};
            c.link->SetPeerAddress(kAddresses[(step >> 2) & 3]);
            c.link->OnConnected();
            connections.push_back(std::move(c));
            break;
        }
        case 1:
        {
            // The length byte is read before what is left is counted: no more than the input holds.
            const size_t length = i < size ? data[i++] : 0;
            const size_t n = std::min<size_t>(length, size - i);
            if (!connections.empty())
            {
                Connection& c = connections.back();
                std::vector<uint8_t> bytes(data + i, data + i + n);
                c.received.append(reinterpret_cast<const char*>(data + i), n);
                c.link->OnDataReceived(bytes.data(), static_cast<uint32_t>(bytes.size()));
                if (c.link->IsAuthenticated() && c.received.find(key) == std::string::npos)
                    __builtin_trap();  // let in without the key
            }
            i += n;
            break;
        }
        case 2:
            if (i < size)
                now += std::chrono::milliseconds(100) * data[i++];
            break;
        default: gate->LogDue(); break;
        }
    }

    for (auto& c : connections)
        c.link->OnDisconnected();
    UIClientConnection::CloseAllAndJoin(core.UILinks());
    // The closes after wrong keys and the cancelled timers wait in the context no thread runs here.
    ASIOCore_IOContext().restart();
    ASIOCore_IOContext().poll();
    core.Voice().Withdraw();
    return 0;
}
