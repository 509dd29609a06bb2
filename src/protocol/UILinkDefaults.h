#pragma once
// Values both ends of the UI link agree on. Each is the default of a setting (port, key) or the
// version the user interface insists on; define them here only, so plugin, user interface and test
// peers cannot drift apart.

#include "common/TarvelinVersion.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace UILinkDefaults
{
// TCP port the plugin listens on and the user interface dials.
inline constexpr uint16_t Port = 4827;

// The link's built-in authentication key (case significant), the default of both ends' key
// setting. It is public, so it opens the link on this machine's loopback only. Never log a key.
inline constexpr std::string_view AuthenticationKey = "kW9m";

// The plugin listens beyond loopback only with a key of its own at least this long.
inline constexpr size_t MinRemoteKeyLength = 16;

// Sender of the plugin's notices about the link itself, sent as an error message after the key;
// the user interface shows them on its connect screen.
inline constexpr std::string_view LinkNoticeSender = "UI_LINK";

// The plugin's software version sent in the authentication reply; the user interface accepts
// only this exact text.
inline constexpr std::string_view PluginVersion = TarvelinVersion;
}
