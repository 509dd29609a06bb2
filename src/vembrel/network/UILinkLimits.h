#pragma once
// What the UI link server allows a connection that has not yet given the right key: how many such
// connections may be open at once, how long a frame each may send and how long it may take to
// authenticate; and how an address that keeps giving wrong keys is held off. They keep a stranger
// who can reach the port from filling the plugin's memory, its connection table or its log, and
// from trying keys at speed. Read-only settings of the plugin's settings file with these defaults.

#include <chrono>
#include <cstddef>
#include <cstdint>

class ConfigFile;

struct UILinkLimits
{
    // When all are taken, or all of its address's, a newcomer may push out one that has shown less
    // of the key (UILinkGate::Admit), so that strangers holding connections open cannot keep the
    // pilot's user interface out.
    uint32_t maxUnauthenticatedConnections = 8;
    uint32_t maxUnauthenticatedPerAddress = 2;
    // For this long a silent connection has its chance to give its key: only a newcomer that
    // brings some of the key, or comes from an address that gave it before, may push it out
    // sooner. The listener hands over a silent connection only after about this long (rounded up
    // to whole seconds), one that speaks at once with its first bytes.
    std::chrono::milliseconds keyGrace{1000};
    uint32_t maxUnauthenticatedFrame = 4096;  // payload bytes
    std::chrono::milliseconds authenticationTimeout{10000};

    // This many wrong keys from one address within the failure window refuse the address for a
    // back-off, which doubles with every further round up to its maximum; a right key forgets it.
    // The window is also how often the refusals of an address are logged at most.
    uint32_t wrongKeysBeforeBackOff = 5;
    std::chrono::milliseconds failureWindow{60000};
    std::chrono::milliseconds backOff{60000};
    std::chrono::milliseconds maxBackOff{600000};
    // On this machine's loopback a mistyped key should not lock the pilot out for long.
    std::chrono::milliseconds loopbackBackOff{5000};
    std::chrono::milliseconds loopbackMaxBackOff{60000};

    // What may wait to be sent to one connection (bytes, with each message's bookkeeping) before
    // the plugin gives up on a peer that reads too slowly and closes its link. Values that only
    // state the latest of something replace their older copies while they wait, so a reader that
    // lags only loses positions it would have read late anyway; messages and answers pile up.
    size_t maxQueuedBytes = 8u * 1024u * 1024u;
    // How long the network session waits for a user interface to link again after the plugin
    // closed the last one for reading too slowly (UILinkRelinkGrace).
    std::chrono::milliseconds relinkGrace{60000};

    // The settings' values where they are positive numbers, the defaults otherwise.
    static UILinkLimits FromConfig(ConfigFile& config);
};
