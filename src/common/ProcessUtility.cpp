/*
 * Resolves the /proc/self/exe link; readlink writes no terminator, so its returned length bounds
 * the path whose parent is returned.
 */
#include "common/ProcessUtility.h"

#include <unistd.h>

std::filesystem::path ProcessUtility::GetCurrentExecutableDirectory()
{
    char path[1024] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::filesystem::path();
    return std::filesystem::path(std::string(path, static_cast<size_t>(length))).parent_path();
}
