#pragma once
// Where the running executable lies: log files and the plugin's settings file go beside it.

#include <filesystem>

class ProcessUtility
{
public:
    // Parent directory of /proc/self/exe; an empty path when the link cannot be read.
    static std::filesystem::path GetCurrentExecutableDirectory();
};
