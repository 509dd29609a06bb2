// The TeamSpeak 2 transport's packet parser. The first input byte picks the stage: bit 0 gives the
// transport an accepted login first (so it is connected and parses voice and control packets),
// bit 1 lets it tick after every packet (pings and channel switches from what it has parsed). The
// rest of the input is records (see Records), each one datagram from the server.
//
// The transport dials a fixed port; its server address here is one no test peer uses.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <asio.hpp>

#include "FuzzVoiceHost.h"
#include "vembrel/audio/TS2AudioProtocol.h"

namespace
{
using Protocol = Deliverable<TS2AudioProtocol>;

// A login reply as a server sends it: client id at 8, session id at 172, not the refusal marker.
std::array<uint8_t, 180> AcceptedLogin()
{
    std::array<uint8_t, 180> reply{};
    reply[0] = 0xF4;
    reply[1] = 0xBE;
    reply[2] = 0x04;
    reply[3] = 0x00;
    reply[8] = 0x2A;
    reply[172] = 0x07;
    return reply;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool loggedIn = data[0] & 1;
    const bool tickAfterEach = data[0] & 2;
    static asio::io_context io;  // never run: the harness hands over every datagram itself

    FuzzVoiceHost host;
    Protocol protocol(&host, io);
    protocol.setChannel(1, "127.0.0.213", "CH1");
    protocol.tick();  // sends the login: connecting
    if (protocol.state() != ConnectionState::Connecting)
        std::abort();
    if (loggedIn)
    {
        const auto reply = AcceptedLogin();
        protocol.deliver(reply.data(), reply.size());
        if (protocol.state() != ConnectionState::Connected)
            std::abort();
    }

    Records records(data + 1, size - 1);
    const uint8_t* record;
    size_t length;
    while (records.next(record, length))
    {
        protocol.deliver(record, length);
        if (tickAfterEach)
            protocol.tick();
    }
    return 0;
}
