/*
 * Points the sound library at a temporary configuration that includes its usual one and then turns
 * shared memory off. borrow saves the environment variable's former value before replacing it;
 * giveBack, also run by the destructor, restores that value and deletes the file. m_borrowed ties
 * the two together, so a repeated call of either does nothing.
 */
#include "vembrel/audio/SoundServerClientConfig.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

namespace
{
constexpr const char* kVariable = "PULSE_CLIENTCONFIG";

// The file the sound library reads when its environment names none: the user's, else the system's.
std::filesystem::path UsualConfig()
{
    std::vector<std::filesystem::path> candidates;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        candidates.emplace_back(std::filesystem::path(config) / "pulse/client.conf");
    if (const char* home = std::getenv("HOME"); home && *home)
    {
        candidates.emplace_back(std::filesystem::path(home) / ".config/pulse/client.conf");
        candidates.emplace_back(std::filesystem::path(home) / ".pulse/client.conf");
    }
    candidates.emplace_back("/etc/pulse/client.conf");
    std::error_code ignored;
    for (const auto& candidate : candidates)
        if (std::filesystem::is_regular_file(candidate, ignored))
            return candidate;
    return {};
}
}  // namespace

void SoundServerClientConfig::borrow()
{
    if (m_borrowed)
        return;
    const char* previous = std::getenv(kVariable);
    // Kept apart from the text because a variable set to nothing and an unset one both leave
    // m_previous empty, yet giveBack must restore them differently.
    m_hadValue = previous != nullptr;
    m_previous = previous ? previous : "";
    const std::filesystem::path usual = m_hadValue ? std::filesystem::path(m_previous) : UsualConfig();

    std::error_code error;
    // Shared by all instances, so names differ within the process as the pid makes them differ
    // between processes: pid 4120 gives tarvelin-voice-4120-1.conf, then -2.
    static std::atomic<unsigned> made{0};
    m_file = std::filesystem::temp_directory_path(error) /
             ("tarvelin-voice-" + std::to_string(getpid()) + "-" + std::to_string(++made) + ".conf");
    std::ofstream out(m_file, std::ios::trunc);
    if (!usual.empty())
    {
        out << ".include " << usual.string() << "\n";
        // The library reads a directory of additions beside the file it reads, in name order.
        std::vector<std::filesystem::path> additions;
        // With the error code passed, a missing directory yields an empty range instead of an
        // exception.
        for (const auto& entry : std::filesystem::directory_iterator(usual.string() + ".d", error))
            if (entry.path().extension() == ".conf")
                additions.push_back(entry.path());
        std::sort(additions.begin(), additions.end());
        for (const auto& addition : additions)
            out << ".include " << addition.string() << "\n";
    }
    // Written last, because a later assignment overrides one from the included files.
    out << "enable-shm = no\n";
    out.close();
    // Checked after close, so a failed open, write or final flush all end here, with the
    // environment untouched.
    if (!out)
    {
        std::filesystem::remove(m_file, error);
        return;  // voice runs with the library's own configuration
    }
    setenv(kVariable, m_file.c_str(), 1);
    m_borrowed = true;
}

void SoundServerClientConfig::giveBack()
{
    if (!m_borrowed)
        return;
    if (m_hadValue)
        setenv(kVariable, m_previous.c_str(), 1);
    else
        unsetenv(kVariable);
    std::error_code ignored;
    std::filesystem::remove(m_file, ignored);
    m_borrowed = false;
}
