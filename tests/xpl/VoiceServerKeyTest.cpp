// The voice server's signing key as a read-only setting: taken from the settings file only when
// it is usable, never written to it.

#include "vembrel/xpl/VoiceServerKey.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{

// As long as the usable key below, but with other text, so a result shows which of the two was
// taken.
const std::string kBuiltIn(64, 'a');

struct KeyCase
{
    const char* fileText;
    std::string expected;
};

TEST(VoiceServerKey, TakesAUsableKeyFromTheSettingsFileElseTheBuiltInOne)
{
    const std::string own = "0123456789abcdefABCDEF0123456789abcdef0123456789abcdef0123456789";
    // Only the third case yields the file's key. The fifth has the right length but ends in g,
    // which is no hex digit, and the last has a good key under the wrong section.
    const KeyCase cases[] = {
        {"", kBuiltIn},
        {"[AUDIO]\nEFFECTS=1\n", kBuiltIn},
        {"[AUDIO]\nVOICESERVERKEY=0123456789abcdefABCDEF0123456789abcdef0123456789abcdef0123456789\n", own},
        {"[AUDIO]\nVOICESERVERKEY=0123\n", kBuiltIn},  // too short
        {"[AUDIO]\nVOICESERVERKEY=0123456789abcdefABCDEF0123456789abcdef0123456789abcdef012345678g\n", kBuiltIn},
        {"[NETWORK]\nVOICESERVERKEY=0123456789abcdefABCDEF0123456789abcdef0123456789abcdef0123456789\n", kBuiltIn},
    };
    // The process id keeps test runs going on side by side out of each other's file.
    const auto path = std::filesystem::temp_directory_path() / ("tarvelin_voicekey_" + std::to_string(::getpid()));
    for (const auto& c : cases)
    {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the configuration reads it.
        std::ofstream(path) << c.fileText;
        ConfigFile config;
        config.SetPath(path.string(), true);
        EXPECT_EQ(VoiceServerKeyFromSettings(config, kBuiltIn), c.expected) << c.fileText;
        std::stringstream after;
        after << std::ifstream(path).rdbuf();
        EXPECT_EQ(after.str(), c.fileText) << "the key is never written";
    }
    std::filesystem::remove(path);
}

}  // namespace
