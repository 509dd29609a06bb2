/*
 * Picks the voice server key: a non-empty setting wins only if it passes a length and digit check.
 */
#include "vembrel/xpl/VoiceServerKey.h"

#include "common/LogUtility.h"
#include "vembrel/core/SettingsTable.h"

#include <algorithm>
#include <cctype>

std::string VoiceServerKeyFromSettings(ConfigFile& config, const std::string& builtIn)
{
    const std::string key = Settings::kVoiceServerKey.Read(config);
    if (key.empty())
        return builtIn;
    // The cast keeps isxdigit defined for characters with negative values. Both letter cases pass;
    // 63 or 65 digits fail.
    const bool usable = key.size() == 64 && std::all_of(key.begin(), key.end(), [](char c) {
                            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                        });
    if (!usable)
    {
        sLog->Warn("Setting %s is not 64 hex digits; the built-in value is used", Settings::kVoiceServerKey.key);
        return builtIn;
    }
    return key;
}
