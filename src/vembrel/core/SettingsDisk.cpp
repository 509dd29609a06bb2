#include "vembrel/core/SettingsDisk.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace SettingsDisk
{
namespace
{
namespace fs = std::filesystem;

// The longest chain of links followed, as the system's own limit is.
constexpr int kMaxLinks = 40;
// A save's temporary file is the file's name, this, and the saving process and save; an earlier
// build named it the file's name and ".tmp" alone.
constexpr char kTemporaryMark[] = ".tmp.";
constexpr char kEarlierTemporary[] = ".tmp";
// The longest a save waits for another process's save into the folder to end.
constexpr std::chrono::milliseconds kLongestTurnWait{200};

Version VersionOf(const struct stat& st)
{
    Version version;
    version.exists = true;
    version.device = st.st_dev;
    version.inode = st.st_ino;
    version.size = st.st_size;
    version.modified = st.st_mtim;
    version.changed = st.st_ctim;
    return version;
}


bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Makes this save's own temporary file beside `target`, locked while its descriptor is open, so a
// start that clears what killed saves left knows it from one still being written; -1 and errno
// when it cannot be made.
int CreateTemporary(const std::string& target, std::string& temp)
{
    static std::atomic<unsigned> saves{0};
    for (int tries = 0; tries < 100; ++tries)
    {
        temp = target + kTemporaryMark + std::to_string(::getpid()) + "." + std::to_string(++saves);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            ::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        // A name left by a killed process that had this one's number: the next.
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Removes `name` when it is a temporary file no running save holds.
bool RemoveWhenUnheld(const std::string& name)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat held, named;
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                         ::lstat(name.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
                         named.st_ino == held.st_ino && ::unlink(name.c_str()) == 0;
    ::close(fd);
    return removed;
}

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

SaveTurn::SaveTurn(const std::string& path)
{
    std::string target, why;
    if (!FollowLinks(path, target, why))
        return;
    const fs::path folder = fs::path(target).parent_path();
    m_fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto giveUp = std::chrono::steady_clock::now() + kLongestTurnWait;
    while (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

SaveTurn::~SaveTurn()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Version::operator==(const Version& other) const
{
    if (!exists || !other.exists)
        return exists == other.exists;
    return device == other.device && inode == other.inode && size == other.size && Same(modified, other.modified) &&
           Same(changed, other.changed) && digest == other.digest;
}

Found Read(const std::string& path, std::string& text, std::string& what, Version* version)
{
    text.clear();
    if (version != nullptr)
        *version = Version{};
    // Not blocking: a named pipe would otherwise hold the start until something writes to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        const int error = errno;
        what = std::strerror(error);
        if (error == ENOENT || error == ENOTDIR || error == ELOOP)
            return Found::Missing;
        // A socket cannot be opened at all: it is said to be one, as a named pipe is.
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        {
            what = Describe(st.st_mode);
            return Found::NotRegular;
        }
        return Found::Failed;
    }
    struct stat st;
    Found found = Found::Text;
    const bool known = ::fstat(fd, &st) == 0;
    if (!known)
    {
        what = std::strerror(errno);
        found = Found::Failed;
    }
    else if (version != nullptr)
        *version = VersionOf(st);
    if (known && !S_ISREG(st.st_mode))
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
    if (version != nullptr && version->exists)
        version->digest = std::hash<std::string>{}(text);
    return found;
}

namespace
{
// The version at `path` now (none when nothing is there).
Version VersionAt(const std::string& path)
{
    Version version;
    std::string text, what;
    Read(path, text, what, &version);
    return version;
}
}  // namespace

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
    if (errno == EACCES)
        return {};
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

std::vector<std::string> RemovePartialSaves(const std::string& path)
{
    std::vector<std::string> removed;
    std::string target, why;
    if (!FollowLinks(path, target, why))
        return removed;
    const std::string earlier = target + kEarlierTemporary;
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(earlier, ec).type();
    // Only what a save leaves: a file (or a link in its place); a folder of that name is the pilot's.
    if ((type == fs::file_type::regular || type == fs::file_type::symlink) && fs::remove(earlier, ec))
        removed.push_back(earlier);
    const fs::path file(target);
    const std::string prefix = file.filename().string() + kTemporaryMark;
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0 && RemoveWhenUnheld(it->path().string()))
            removed.push_back(it->path().string());
    }
    return removed;
}

Outcome ReplaceAtomically(const std::string& path, const std::string& content, std::string& why, const Fault& fault,
                          const Version* read)
{
    // Follow a link to the real file, so the link itself stays.
    std::string target;
    if (!FollowLinks(path, target, why))
        return Outcome::Failed;
    std::error_code ec;
    const fs::path folder = fs::path(target).parent_path();
    if (target != path && !folder.empty() && !fs::is_directory(folder, ec))
    {
        why = "the link leads to " + target + ", whose folder does not exist";
        return Outcome::Failed;
    }
    struct stat st;
    const bool exists = ::stat(target.c_str(), &st) == 0;
    // A folder or a named pipe in the file's place is the pilot's, not replaced by a file.
    if (exists && !S_ISREG(st.st_mode))
    {
        why = Describe(st.st_mode);
        return Outcome::Failed;
    }
    // A settings file the user made read-only is not replaced behind their back (a rename would
    // replace it, and a process running as root may write anything: the mode bits decide too).
    if (exists && (::access(target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0))
    {
        why = "the file is read-only";
        return Outcome::Failed;
    }

    std::string temp;
    // Held until the rename, so that the temporary file is known to be in use.
    const int held = CreateTemporary(target, temp);
    const int writing = held < 0 ? -1 : ::dup(held);
    FILE* file = writing < 0 ? nullptr : ::fdopen(writing, "wb");
    if (file == nullptr)
    {
        why = std::strerror(errno);
        if (writing >= 0)
            ::close(writing);
        if (held >= 0)
        {
            std::remove(temp.c_str());
            ::close(held);
        }
        return Outcome::Failed;
    }
    int error = 0;
    bool changedMeanwhile = false;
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
    run(Step::Rename, [&] {
        // The last look, just before the rename: what landed since the read is read again.
        changedMeanwhile = read != nullptr && !(VersionAt(target) == *read);
        return changedMeanwhile || std::rename(temp.c_str(), target.c_str()) == 0;
    });
    const bool replaced = error == 0 && !changedMeanwhile;
    if (!replaced)
        std::remove(temp.c_str());
    ::close(held);
    if (error != 0)
    {
        why = std::strerror(error);
        return Outcome::Failed;
    }
    return changedMeanwhile ? Outcome::ChangedMeanwhile : Outcome::Replaced;
}
}  // namespace SettingsDisk
