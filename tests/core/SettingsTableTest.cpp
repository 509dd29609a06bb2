#include "vembrel/core/SettingsTable.h"

#include "common/LogUtility.h"
#include "vembrel/core/ConfigFile.h"
#include "vembrel/network/UILinkLimits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class SettingsTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tarvelin_settings_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        sLog->SetLogPath(m_dir / "test.log");
    }
    void TearDown() override
    {
        sLog->Close();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // A settings file of one key, loaded (read-only).
    void Load(ConfigFile& config, const std::string& name, const std::string& text)
    {
        const fs::path path = m_dir / name;
        std::ofstream(path) << text;
        config.SetPath(path.string(), false);
        ASSERT_TRUE(config.IsLoaded());
    }
    std::vector<std::string> LogLinesWith(const std::string& part) const
    {
        std::ifstream in(m_dir / "test.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (line.find(part) != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    fs::path m_dir;
};

// One number setting's text and what the plugin makes of it.
struct Case
{
    const char* section;
    const char* key;
    std::function<int(ConfigFile&)> read;
    const char* text;  // nullptr: the file lacks the key
    int used;
    bool named;  // one log line names the text and the value used
};

template <typename T>
Case Row(const Settings::Setting<T>& setting, const char* text, int used, bool named)
{
    return {setting.section,
            setting.key,
            [&setting](ConfigFile& file) { return static_cast<int>(setting.Read(file)); },
            text,
            used,
            named};
}

constexpr int kKibibyte = 1024, kMebibyte = 1024 * 1024;
}  // namespace

// Every number of the settings file is read whole: digits alone (a size may add KiB or MiB), within
// the setting's bounds. Anything else is named in one line with the value used instead: the nearest
// bound where the setting keeps to it, the default otherwise.
TEST_F(SettingsTableTest, ANumberIsReadWholeWithinItsBoundsAndAnythingElseIsNamed)
{
    using namespace Settings;
    const Case cases[] = {
        // The bound of what waits for a user interface: a size, at least 256 KiB, at most 1 GiB.
        Row(kUILinkMaxQueuedBytes, nullptr, 8 * kMebibyte, false),
        Row(kUILinkMaxQueuedBytes, "8MiB", 8 * kMebibyte, false),
        Row(kUILinkMaxQueuedBytes, "8 MiB", 8 * kMebibyte, false),
        Row(kUILinkMaxQueuedBytes, "512kib", 512 * kKibibyte, false),
        Row(kUILinkMaxQueuedBytes, "300000", 300000, false),
        Row(kUILinkMaxQueuedBytes, "1", 256 * kKibibyte, true),
        Row(kUILinkMaxQueuedBytes, "1000", 256 * kKibibyte, true),
        Row(kUILinkMaxQueuedBytes, "65536", 256 * kKibibyte, true),
        Row(kUILinkMaxQueuedBytes, "-1", 256 * kKibibyte, true),
        Row(kUILinkMaxQueuedBytes, "99999999999", 1024 * kMebibyte, true),
        Row(kUILinkMaxQueuedBytes, "4096MiB", 1024 * kMebibyte, true),
        Row(kUILinkMaxQueuedBytes, "abc", 8 * kMebibyte, true),
        Row(kUILinkMaxQueuedBytes, "8MB", 8 * kMebibyte, true),
        Row(kUILinkMaxQueuedBytes, "8 MiB please", 8 * kMebibyte, true),
        Row(kUILinkMaxQueuedBytes, "1.5MiB", 8 * kMebibyte, true),
        Row(kUILinkMaxUnauthenticatedFrame, "4KiB", 4 * kKibibyte, false),
        Row(kUILinkMaxUnauthenticatedFrame, "16", 64, true),
        // Counts and times: positive; anything else has no meaning and gives the default.
        Row(kUILinkMaxUnauthenticated, "3", 3, false),
        Row(kUILinkMaxUnauthenticated, "0", 8, true),
        Row(kUILinkMaxUnauthenticated, "-2", 8, true),
        Row(kUILinkMaxUnauthenticated, "3 connections", 8, true),
        Row(kUILinkMaxUnauthenticated, "2KiB", 8, true),  // a unit only for sizes
        Row(kUILinkAuthTimeoutMs, "600", 600, false),
        Row(kUILinkAuthTimeoutMs, "1s", 10000, true),
        Row(kUILinkAuthTimeoutMs, "2.5", 10000, true),
        Row(kUILinkAuthTimeoutMs, "99999999999", 10000, true),
        Row(kLoginTimeoutMs, "0", 30000, true),
        // The traffic range: 5 to 50 nautical miles, 50 for anything else.
        Row(kKivVisibilityRange, "5", 5, false),
        Row(kKivVisibilityRange, "30", 30, false),
        Row(kKivVisibilityRange, "4", 50, true),
        Row(kKivVisibilityRange, "51", 50, true),
        // A volume: 0 to 100, a value past either end is that end.
        Row(kVolumeCom1, "0", 0, false),
        Row(kVolumeCom1, "150", 100, true),
        Row(kVolumeCom1, "-5", 0, true),
        Row(kVolumeCom1, "loud", 50, true),
        // A switch: 0 is off, any other number on.
        Row(kAircraftLabel, "2", 1, false),
        Row(kAircraftLabel, "-1", 1, false),
        Row(kAircraftLabel, "0", 0, false),
        Row(kAircraftLabel, "yes", 0, true),
        Row(kDisplaySimMessage, "1 ; note", 1, true),
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string text = c.text ? c.text : "";
        SCOPED_TRACE(std::string(c.key) + "=" + text);
        ConfigFile config;
        Load(config, "case" + std::to_string(++n) + ".conf",
             std::string("[") + c.section + "]\n" + (c.text ? std::string(c.key) + "=" + text + "\n" : "X=1\n"));
        const std::string naming = std::string(c.key) + " (section " + c.section + ") is \"" + text + "\"";
        EXPECT_EQ(c.read(config), c.used);
        // Read again, as a switch is at every simulator message: still named once.
        EXPECT_EQ(c.read(config), c.used);
        const auto lines = LogLinesWith(naming);
        ASSERT_EQ(lines.size(), c.named ? 1u : 0u);
        if (c.named)
        {
            EXPECT_NE(lines[0].find("; " + std::to_string(c.used)), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find(" is used"), std::string::npos) << lines[0];
        }
    }
}

// The UI link's limits are their rows' values, a size with its unit included.
TEST_F(SettingsTableTest, TheUILinkLimitsAreReadByTheirRows)
{
    ConfigFile config;
    Load(config, "limits.conf",
         "[Network]\nUILinkMaxQueuedBytes=8MiB\nUILinkMaxUnauthenticatedFrame=2 KiB\nUILinkKeyGraceMs=abc\n"
         "UILinkBackOffMs=2000\nUILinkMaxBackOffMs=1000\nUILinkMaxUnauthenticated=-1\n");
    const UILinkLimits limits = UILinkLimits::FromConfig(config);
    const UILinkLimits defaults;
    EXPECT_EQ(limits.maxQueuedBytes, size_t{8} * kMebibyte);
    EXPECT_EQ(limits.maxUnauthenticatedFrame, 2u * kKibibyte);
    EXPECT_EQ(limits.keyGrace, defaults.keyGrace);
    EXPECT_EQ(limits.backOff, std::chrono::milliseconds(2000));
    EXPECT_EQ(limits.maxBackOff, std::chrono::milliseconds(2000));  // never below the back-off
    EXPECT_EQ(limits.maxUnauthenticatedConnections, defaults.maxUnauthenticatedConnections);
    EXPECT_EQ(limits.authenticationTimeout, defaults.authenticationTimeout);
    EXPECT_EQ(LogLinesWith("UILinkKeyGraceMs (section Network)").size(), 1u);
    EXPECT_EQ(LogLinesWith("UILinkMaxUnauthenticated (section Network)").size(), 1u);
}
