#pragma once
// Values voice runs by: the voice server's signing key and the periods of the voice loop and the
// protocols. The defaults are the system's own; tests shorten the periods and bring their own key.

#include <chrono>
#include <string>

// Ed25519 public key that the own voice server signs its session key with (64 hex characters).
inline constexpr const char* kDefaultVoiceServerSignatureKey =
    "373d9c6dff603d9953506f04f1b5098ae9af3d70e9243b52784793c215aff46c";

struct VoiceSettings
{
    std::string serverSignatureKey = kDefaultVoiceServerSignatureKey;

    std::chrono::milliseconds tickPeriod{20};  // the hub's tick
    unsigned protocolTickEvery = 51;           // the protocols tick on every 51st hub tick (1020 ms)

    // Own voice protocol.
    std::chrono::milliseconds keepAlivePeriod{1000};
    std::chrono::milliseconds ackTimeout{10000};
    std::chrono::milliseconds connectTimeout{15000};

    // TeamSpeak 2: a login that gets no answer in this time is given up and retried.
    std::chrono::milliseconds ts2LoginTimeout{15000};

    // Audio devices lost with the sound server are tried again after the first period, the pause
    // doubling up to the longest: a try finds a server that is not there at once, and costs nothing
    // then, so voice is back within seconds of the server's return.
    std::chrono::milliseconds deviceRetryFirst{1000};
    std::chrono::milliseconds deviceRetryLongest{2000};

    // How long the shutdown waits for voice to stop before it gives up on a sound library that
    // hangs, so that the simulator can still exit.
    std::chrono::milliseconds stopTimeout{5000};
};
