// The TeamSpeak 2 transport's packet parser. The first input byte picks the stage: bit 0 gives the
// transport an accepted login first (so it is connected and parses voice and control packets),
// bit 1 lets it tick after every packet (pings and channel switches from what it has parsed), bit 2
// stamps the login's session and client ids into each control and voice packet and gives each
// control packet its CRC, so that they pass the transport's checks and reach its handlers. The
// rest of the input is records (see Records), each one datagram from the server.
//
// The transport dials a fixed port; its server address here is one no test peer uses.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <asio.hpp>

#include "FuzzVoiceHost.h"
#include "vembrel/audio/transport/TS2AudioProtocol.h"
#include "vembrel/audio/transport/TS2Packet.h"

namespace
{
using Protocol = Deliverable<TS2AudioProtocol>;

constexpr uint8_t kClient = 0x2A;
constexpr uint8_t kSession = 0x07;

void PutCrc(uint8_t* packet, size_t length, size_t at)
{
    std::fill_n(packet + at, 4, 0);
    const uint32_t crc = TS2::Crc32(packet, length);
    for (size_t i = 0; i < 4; ++i)
        packet[at + i] = static_cast<uint8_t>(crc >> (8 * i));
}

// A login reply as a server sends it: client id at 8, session id at 172, not the refusal marker.
std::array<uint8_t, 180> AcceptedLogin()
{
    std::array<uint8_t, 180> reply{};
    reply[0] = 0xF4;
    reply[1] = 0xBE;
    reply[2] = 0x04;
    reply[3] = 0x00;
    reply[8] = kClient;
    reply[172] = kSession;
    PutCrc(reply.data(), reply.size(), 16);
    return reply;
}

// The login's ids in a control or voice packet, and a control packet's CRC.
void Seal(uint8_t* packet, size_t length)
{
    if (length < 12 || packet[1] != 0xBE || (packet[0] != 0xF0 && packet[0] != 0xF3))
        return;
    std::fill_n(packet + 4, 8, 0);
    packet[4] = kSession;
    packet[8] = kClient;
    if (packet[0] == 0xF0 && length >= 24)
        PutCrc(packet, length, 20);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool loggedIn = data[0] & 1;
    const bool tickAfterEach = data[0] & 2;
    const bool sealed = data[0] & 4;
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
    static std::array<uint8_t, AudioProtocol::kBufferSize> datagram;
    while (records.next(record, length))
    {
        length = std::min(length, datagram.size());
        std::copy_n(record, length, datagram.begin());
        if (sealed)
            Seal(datagram.data(), length);
        protocol.deliver(datagram.data(), length);
        if (tickAfterEach)
            protocol.tick();
    }
    return 0;
}
