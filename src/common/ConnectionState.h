#pragma once
// The state of a connection to a peer, the same for every kind of connection: a TCP client (and
// the network session it carries) and a voice transport. The UI link carries it as its number.

#include <cstdint>

enum class ConnectionState : uint8_t
{
    Disconnected = 0,
    Connecting = 1,
    Connected = 2,
};

// The number the UI link carries for a state (DATUM_ZARN_NETWORK_STATUS).
constexpr uint8_t WireValue(ConnectionState state) { return static_cast<uint8_t>(state); }
