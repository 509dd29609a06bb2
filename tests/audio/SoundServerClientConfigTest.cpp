// Voice's own client configuration for the sound server: no shared memory, the configuration the
// library would otherwise read taken in, and the environment put back as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "vembrel/audio/SoundServerClientConfig.h"

namespace
{
// An unset variable and one set to nothing both come back as "", so comparing with "" cannot tell
// them apart.
std::string Named()
{
    const char* value = std::getenv("PULSE_CLIENTCONFIG");
    return value ? value : "";
}

// A file that cannot be opened reads as "", which then fails the text checks instead of throwing.
std::string Read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

TEST(SoundServerClientConfig, NamesItsOwnFileWhileBorrowedAndPutsTheEnvironmentBack)
{
    const auto pilots =
        std::filesystem::temp_directory_path() / ("tarvelin_pilot_client_" + std::to_string(getpid()) + ".conf");
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // borrow() runs.
    std::ofstream(pilots) << "default-server = elsewhere\n";
    struct Case
    {
        bool named;  // the environment named a file before
    } cases[] = {{false}, {true}};
    for (const auto& c : cases)
    {
        if (c.named)
            setenv("PULSE_CLIENTCONFIG", pilots.c_str(), 1);
        else
            unsetenv("PULSE_CLIENTCONFIG");
        std::string own;
        {
            SoundServerClientConfig config;
            config.borrow();
            // Kept as a copy, since the path is still needed after giveBack() to check that the
            // file is gone.
            own = Named();
            ASSERT_FALSE(own.empty());
            EXPECT_NE(own, pilots.string());
            const std::string text = Read(own);
            EXPECT_NE(text.find("enable-shm = no"), std::string::npos) << text;
            if (c.named)
            {
                EXPECT_NE(text.find(".include " + pilots.string()), std::string::npos) << text;
            }
            config.giveBack();
            EXPECT_EQ(Named(), c.named ? pilots.string() : "");
            EXPECT_FALSE(std::filesystem::exists(own));
        }
        // Checked again once config is destroyed: its destructor, running after giveBack(), must
        // leave the environment alone.
        EXPECT_EQ(Named(), c.named ? pilots.string() : "");
    }
    // The second case leaves the variable naming pilots, which is removed next.
    unsetenv("PULSE_CLIENTCONFIG");
    std::filesystem::remove(pilots);
}
