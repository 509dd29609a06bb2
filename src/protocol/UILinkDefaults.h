#pragma once
// Values both ends of the UI link agree on. Each is the default of a setting (port, key) or the
// version the user interface insists on; define them here only, so plugin, user interface and test
// peers cannot drift apart.

#include <cstdint>
#include <string_view>

namespace UILinkDefaults
{
// TCP port the plugin listens on and the user interface dials.
inline constexpr uint16_t Port = 4827;

// The link's authentication key (exactly 4 bytes, case significant). A secret: never log it.
inline constexpr std::string_view AuthenticationKey = "kW9m";

// The plugin's software version sent in the authentication reply; the user interface accepts
// only this exact text.
inline constexpr std::string_view PluginVersion = "1.13.0.32";
}
