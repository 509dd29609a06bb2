#include "vembrel/core/SettingsDisk.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsDisk
{
namespace
{
namespace fs = std::filesystem;

// The longest chain of links followed, as the system's own limit is.
constexpr int kMaxLinks = 40;

// What a thing that is no file is, as the pilot is told.
std::string Describe(mode_t mode)
{
    if (S_ISDIR(mode))
        return "it is a folder";
    if (S_ISFIFO(mode))
        return "it is a named pipe, which is not read";
    if (S_ISSOCK(mode))
        return "it is a socket, which is not read";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, which is not read";
    return "it is no regular file";
}

// Makes the file with nothing in it, never emptying one that appeared meanwhile and never waiting
// on a named pipe that did.
std::string CreateEmpty(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    return {};
}
}  // namespace

Found Read(const std::string& path, std::string& text, std::string& what)
{
    text.clear();
    // Not blocking: a named pipe would otherwise hold the start until something writes to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        const int error = errno;
        what = std::strerror(error);
        return error == ENOENT || error == ENOTDIR || error == ELOOP ? Found::Missing : Found::Failed;
    }
    struct stat st;
    Found found = Found::Text;
    if (::fstat(fd, &st) != 0)
    {
        what = std::strerror(errno);
        found = Found::Failed;
    }
    else if (!S_ISREG(st.st_mode))
    {
        what = Describe(st.st_mode);
        found = Found::NotRegular;
    }
    char buffer[8192];
    for (ssize_t n = 0; found == Found::Text && (n = ::read(fd, buffer, sizeof(buffer))) != 0;)
    {
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR)
        {
            what = std::strerror(errno);
            found = Found::Failed;
        }
    }
    ::close(fd);
    return found;
}

bool FollowLinks(const std::string& path, std::string& target, std::string& why)
{
    fs::path at(path);
    for (int hops = 0; hops <= kMaxLinks; ++hops)
    {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec)))
        {
            target = at.string();
            return true;
        }
        const fs::path next = fs::read_symlink(at, ec);
        if (ec)
        {
            why = ec.message();
            return false;
        }
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    why = "its links lead round in a loop";
    return false;
}

std::string Make(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return S_ISREG(st.st_mode) ? std::string() : Describe(st.st_mode);
    std::string target, why;
    if (!FollowLinks(path, target, why))
        return why;
    const fs::path folder = fs::path(target).parent_path();
    std::error_code ec;
    if (target != path)
    {
        // The folder a link leads into is not this program's to make (a share not mounted yet).
        if (!folder.empty() && !fs::is_directory(folder, ec))
            return "it is a link to " + target + ", whose folder does not exist";
    }
    else if (!folder.empty() && !fs::create_directories(folder, ec) && ec)
        return ec.message();
    return CreateEmpty(path);
}

std::string RemovePartialSave(const std::string& path)
{
    std::string target, why;
    if (!FollowLinks(path, target, why))
        return {};
    const std::string temp = target + ".tmp";
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(temp, ec).type();
    // Only what a save leaves: a file (or a link in its place); a folder of that name is the pilot's.
    if ((type != fs::file_type::regular && type != fs::file_type::symlink) || !fs::remove(temp, ec))
        return {};
    return temp;
}

bool ReplaceAtomically(const std::string& path, const std::string& content, std::string& why, const Fault& fault)
{
    // Follow a link to the real file, so the link itself stays.
    std::string target;
    if (!FollowLinks(path, target, why))
        return false;
    std::error_code ec;
    const fs::path folder = fs::path(target).parent_path();
    if (target != path && !folder.empty() && !fs::is_directory(folder, ec))
    {
        why = "the link leads to " + target + ", whose folder does not exist";
        return false;
    }
    struct stat st;
    const bool exists = ::stat(target.c_str(), &st) == 0;
    // A folder or a named pipe in the file's place is the pilot's, not replaced by a file.
    if (exists && !S_ISREG(st.st_mode))
    {
        why = Describe(st.st_mode);
        return false;
    }
    // A settings file the user made read-only is not replaced behind their back (a rename would
    // replace it, and a process running as root may write anything: the mode bits decide too).
    if (exists && (::access(target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0))
    {
        why = "the file is read-only";
        return false;
    }

    const std::string temp = target + ".tmp";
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
