#pragma once
// What the UI link server allows a connection that has not yet given the right key: how many such
// connections may be open at once, how long a frame each may send and how long it may take to
// authenticate. They keep a stranger who can reach the port from filling the plugin's memory or
// its connection table. Read-only settings of the plugin's settings file with these defaults.

#include <chrono>
#include <cstdint>

class ConfigFile;

struct UILinkLimits
{
    uint32_t maxUnauthenticatedConnections = 8;
    uint32_t maxUnauthenticatedFrame = 4096;  // payload bytes
    std::chrono::milliseconds authenticationTimeout{10000};

    static constexpr const char* kSection = "Network";
    static constexpr const char* kMaxConnectionsKey = "UILinkMaxUnauthenticated";
    static constexpr const char* kMaxFrameKey = "UILinkMaxUnauthenticatedFrame";
    static constexpr const char* kTimeoutKey = "UILinkAuthTimeoutMs";

    // The settings' values where they are positive numbers, the defaults otherwise.
    static UILinkLimits FromConfig(ConfigFile& config);
};
