#include "common/LogFile.h"

#include <cerrno>
#include <exception>

#include <fcntl.h>
#include <unistd.h>

#include "common/LogUtility.h"

namespace LogFile
{
std::filesystem::path claimFreeName(const std::filesystem::path& directory, const std::string& stem)
{
    for (int n = 1; n < 100; ++n)
    {
        const std::filesystem::path path =
            directory / (n == 1 ? stem + ".log" : stem + "_" + std::to_string(n) + ".log");
        // O_EXCL makes the claim atomic against another instance picking the same name at once.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

std::filesystem::path open(const std::string& prefix, unsigned int max, const std::filesystem::path& directory)
{
    try
    {
        // One place for the claimed file: rotation leaves max - 1 so that the new one makes max.
        LogUtility::rotateLogs(prefix, max, directory);
    }
    catch (const std::exception& e)
    {
        sLog->Warn("Could not rotate the log files: %s", e.what());
    }
    const std::filesystem::path path = claimFreeName(directory, LogUtility::getLogFileName(prefix).stem().string());
    if (path.empty())
    {
        sLog->Warn("Could not create a log file in %s: logging to standard error only", directory.c_str());
        return {};
    }
    sLog->SetLogPath(path);
    return path;
}
}
