#pragma once
// How the settings file meets the disk: made at the start, read without ever waiting on something
// that is no file, and replaced whole through a temporary file beside it and a rename, so that a
// crash or a full disk in the middle of a save never leaves a truncated file behind. A settings
// file that is a link stays a link: its target is read and replaced. Each save writes a temporary
// file of its own (two simulators may save into one folder), and replaces only the version of the
// file it read: one that changed meanwhile (a hand edit, the other simulator's save) is read again.

#include <ctime>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace SettingsDisk
{
// The steps of a replacement where the disk can refuse.
enum class Step
{
    Write,   // the new text into the temporary file
    Sync,    // the temporary file to the disk
    Rename,  // the temporary file over the old one
};
// Tells a step to fail with the error number it returns (0: the step runs). Tests fail a step as a
// failing disk would, whoever runs them, or change the file while a save runs.
using Fault = std::function<int(Step)>;

// One version of the file on disk: what a save read, so that it replaces only that one.
struct Version
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};
    // Of the text: an edit in place of the same size within the clock's tick changes nothing else.
    size_t digest = 0;
    bool operator==(const Version& other) const;
};

// While it lives, the saves of every process into the folder of the file at `path` take turns,
// from their read of the file to their rename, so that two simulators saving at once each read what
// the other saved. A save that holds its turn for long (a slow disk, a process stopped in the
// middle) is not waited for beyond a moment: the check before the rename still finds what it saved.
// No turns where the folder cannot be opened or locked.
class SaveTurn
{
public:
    explicit SaveTurn(const std::string& path);
    ~SaveTurn();
    SaveTurn(const SaveTurn&) = delete;
    SaveTurn& operator=(const SaveTurn&) = delete;

private:
    int m_fd = -1;
};

// What reading the settings file found.
enum class Found
{
    Text,        // the file's whole text
    Missing,     // nothing there, or a folder on the way that is missing, a file or a link loop
    NotRegular,  // a folder, a named pipe or another thing that is no file: not read
    Failed,      // a file that is there but cannot be read
};
// Reads the file at `path` (after its links) without waiting on a named pipe or a device; `what`
// names what is there when it is no file, or why it cannot be read. `version`, when given, is the
// version read (none when nothing is there).
Found Read(const std::string& path, std::string& text, std::string& what, Version* version = nullptr);

// The file a link at `path` leads to, over every link in a row (`path` itself when it is no link);
// false, with `why`, when the links lead round in a loop.
bool FollowLinks(const std::string& path, std::string& target, std::string& why);

// Makes the settings file, and its folder when that is missing, unless something is there already;
// empty, or why the settings file cannot be made. What is there is never replaced: a link whose
// target's folder is missing (a share not mounted yet) stays a link, and a folder or a named pipe
// where the file should be is said to be one. A folder that may not be searched gives empty: the
// file may well be there, and reading it says why it cannot be.
std::string Make(const std::string& path);

// Removes the temporary files of saves that never ended (the process was killed in the middle of
// one), leaving those a running save still writes; their names.
std::vector<std::string> RemovePartialSaves(const std::string& path);

enum class Outcome
{
    Replaced,
    Failed,            // `why` says what failed
    ChangedMeanwhile,  // the file is no longer the version read: nothing was replaced
};
// Writes `content` to `path` through a temporary file of this save's own beside it and a rename, so
// the old file stays whole until the new one is complete on disk. A link is followed, so the link
// itself stays. A file the user made read-only is not replaced, nor, when `read` is given, a file
// that is no longer that version. No temporary file is left behind.
Outcome ReplaceAtomically(const std::string& path, const std::string& content, std::string& why,
                          const Fault& fault = {}, const Version* read = nullptr);
}  // namespace SettingsDisk
