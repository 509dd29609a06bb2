#include "vembrel/core/SettingsDisk.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsDisk
{
bool ReplaceAtomically(const std::string& path, const std::string& content, std::string& why, const Fault& fault)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    // Follow a link to the real file, so the link itself stays.
    if (fs::is_symlink(target, ec))
    {
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (ec)
        {
            why = ec.message();
            return false;
        }
        target = resolved;
    }
    // A settings file the user made read-only is not replaced behind their back (a rename would
    // replace it, and a process running as root may write anything: the mode bits decide too).
    struct stat st;
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && (::access(target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0))
    {
        why = "the file is read-only";
        return false;
    }

    const std::string temp = target.string() + ".tmp";
    FILE* file = std::fopen(temp.c_str(), "wb");
    if (file == nullptr)
    {
        why = std::strerror(errno);
        return false;
    }
    int error = 0;
    // A step runs only while none before it failed; the first failure is the one reported.
    const auto run = [&](Step step, const std::function<bool()>& action) {
        if (error != 0)
            return;
        const int injected = fault ? fault(step) : 0;
        errno = 0;
        if (injected != 0)
            error = injected;
        else if (!action())
            error = errno ? errno : EIO;
    };
    run(Step::Write, [&] { return std::fwrite(content.data(), 1, content.size(), file) == content.size(); });
    run(Step::Sync, [&] { return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0; });
    if (std::fclose(file) != 0 && error == 0)
        error = errno ? errno : EIO;
    if (error == 0 && exists)
        ::chmod(temp.c_str(), st.st_mode & 07777);
    run(Step::Rename, [&] { return std::rename(temp.c_str(), target.c_str()) == 0; });
    if (error != 0)
    {
        why = std::strerror(error);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}
}  // namespace SettingsDisk
