/*
 * Prepares the folder the host runs from and finds out where the running executable lives.
 * Failures come back as false with a message, using the error_code forms of the filesystem calls,
 * except that ExecutableFolder falls back to the current folder.
 */
#include "SimFolder.h"

#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace standin
{

bool MakeSimFolder(const std::string& folder, std::string& error)
{
    std::error_code ec;
    // The empty entry stands for the folder itself. Folders that exist already are no error, so
    // the call can be repeated.
    for (const char* sub : {"", "Resources/plugins", "Output"})
    {
        fs::create_directories(fs::path(folder) / sub, ec);
        if (ec)
        {
            error = "cannot create " + (fs::path(folder) / sub).string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

std::string ExecutableFolder()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "./";
    std::string dir = exe.parent_path().string();
    // "/opt/sim" becomes "/opt/sim/", while the root "/" already ends in a slash and stays.
    return dir.empty() || dir.back() != '/' ? dir + "/" : dir;
}

bool CopySelfInto(const std::string& folder, std::string& copyPath, std::string& error)
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
    {
        error = "cannot read /proc/self/exe: " + ec.message();
        return false;
    }
    fs::path target = fs::path(folder) / exe.filename();
    // Written beside the target and renamed over it, so that a running copy is never overwritten in place.
    fs::path temp = target;
    // The process id keeps two hosts started at once from writing the same temporary file.
    temp += ".new." + std::to_string(getpid());
    fs::copy_file(exe, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::rename(temp, target, ec);
    if (ec)
    {
        error = "cannot copy " + exe.string() + " to " + target.string() + ": " + ec.message();
        return false;
    }
    copyPath = target.string();
    return true;
}

bool InstallInto(const std::string& folder, const std::string& source, const std::string& destination,
                 std::string& error)
{
    std::error_code ec;
    fs::path dest = fs::path(folder) / destination;
    if (dest.lexically_normal().string().find("..") != std::string::npos)
    {
        error = "install destination '" + destination + "' leaves the simulator folder";
        return false;
    }
    // The copy needs the parent folder; if it could not be made, the copy fails and reports that.
    fs::create_directories(dest.parent_path(), ec);
    // Files of the same name are replaced; others already in the destination folder stay.
    fs::copy(source, dest, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec)
    {
        error = "cannot install " + source + " as " + dest.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace standin
