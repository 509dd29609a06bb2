#pragma once
// What the UI link server allows a connection that has not yet given the right key: how many such
// connections may be open at once, how long a frame each may send and how long it may take to
// authenticate; and how an address that keeps giving wrong keys is held off. They keep a stranger
// who can reach the port from filling the plugin's memory, its connection table or its log, and
// from trying keys at speed. And what may wait to be sent to a user interface that reads slowly.
// Read-only settings of the plugin's settings file: each limit's key, default and bounds are its
// row of SettingsTable.h.

#include "vembrel/core/SettingsTable.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

class ConfigFile;

// L(member, type, setting): each limit, read from its settings row into its member.
//
// - maxUnauthenticatedConnections, maxUnauthenticatedPerAddress: when all are taken, or all of its
//   address's, a newcomer may push out one that has shown less of the key (UILinkGate::Admit), so
//   that strangers holding connections open cannot keep the pilot's user interface out.
// - keyGrace: for this long a silent connection has its chance to give its key: only a newcomer that
//   brings some of the key, or comes from an address that gave it before, may push it out sooner.
//   The listener hands over a silent connection only after about this long (rounded up to whole
//   seconds), one that speaks at once with its first bytes.
// - maxUnauthenticatedFrame: payload bytes.
// - wrongKeysBeforeBackOff: this many wrong keys from one address within the failure window refuse
//   the address for a back-off, which doubles with every further round up to its maximum; a right
//   key forgets it. The window is also how often the refusals of an address are logged at most. On
//   this machine's loopback a mistyped key should not lock the pilot out for long (loopbackBackOff).
// - maxQueuedBytes: what may wait to be sent to one connection (bytes, with each message's
//   bookkeeping) before the plugin gives up on a peer that reads too slowly and closes its link.
//   Values that only state the latest of something replace their older copies while they wait, so
//   a reader that lags only loses positions it would have read late anyway; messages and answers
//   pile up.
#define TARVELIN_UILINK_LIMITS(L)                                                  \
    L(maxUnauthenticatedConnections, uint32_t, kUILinkMaxUnauthenticated)          \
    L(maxUnauthenticatedPerAddress, uint32_t, kUILinkMaxUnauthenticatedPerAddress) \
    L(keyGrace, std::chrono::milliseconds, kUILinkKeyGraceMs)                      \
    L(maxUnauthenticatedFrame, uint32_t, kUILinkMaxUnauthenticatedFrame)           \
    L(authenticationTimeout, std::chrono::milliseconds, kUILinkAuthTimeoutMs)      \
    L(wrongKeysBeforeBackOff, uint32_t, kUILinkWrongKeysBeforeBackOff)             \
    L(failureWindow, std::chrono::milliseconds, kUILinkFailureWindowMs)            \
    L(backOff, std::chrono::milliseconds, kUILinkBackOffMs)                        \
    L(maxBackOff, std::chrono::milliseconds, kUILinkMaxBackOffMs)                  \
    L(loopbackBackOff, std::chrono::milliseconds, kUILinkLoopbackBackOffMs)        \
    L(loopbackMaxBackOff, std::chrono::milliseconds, kUILinkLoopbackMaxBackOffMs)  \
    L(maxQueuedBytes, size_t, kUILinkMaxQueuedBytes)

struct UILinkLimits
{
#define TARVELIN_UILINK_LIMIT_MEMBER(MEMBER, TYPE, SETTING) TYPE MEMBER = TYPE(Settings::SETTING.defaultValue);
    TARVELIN_UILINK_LIMITS(TARVELIN_UILINK_LIMIT_MEMBER)
#undef TARVELIN_UILINK_LIMIT_MEMBER

    // How long the network session waits for a user interface to link again after the plugin
    // closed the last one for reading too slowly (UILinkRelinkGrace).
    std::chrono::milliseconds relinkGrace{60000};

    // The settings' values as their rows take them (each other value named in the log), a maximum
    // back-off never below its back-off.
    static UILinkLimits FromConfig(ConfigFile& config);
};
