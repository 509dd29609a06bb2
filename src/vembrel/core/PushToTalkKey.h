#pragma once
// The push-to-talk key as the settings hold it: a decimal X11 keycode 0..255; anything else (empty
// until one is captured) means the right Control key.

#include <charconv>
#include <string>

namespace PushToTalkKey
{
inline constexpr const char* DefaultKeyName = "Right Ctrl";

// The key as a user interface is told it: the keycode in decimal, or the default key's name.
inline std::string ForUI(const std::string& key)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
    if (!key.empty() && error == std::errc() && end == key.data() + key.size() && value <= 255)
        return key;
    return DefaultKeyName;
}
}  // namespace PushToTalkKey
