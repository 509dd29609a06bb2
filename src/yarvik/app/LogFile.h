#pragma once
// The program's own log file beside the executable. It is opened only once this process is known to
// run (a refused second instance must not rotate or truncate the running one's logs), and never under
// a name another instance already writes: two instances started in the same second get two files.

#include <filesystem>
#include <string>

namespace LogFile
{
// Rotates the files of `prefix` in `directory` down to `max` (with the new one), then opens a new file
// "<prefix>_<UTC time>.log" for sLog. Returns its path (empty when none could be created; sLog then
// keeps writing to standard error only).
std::filesystem::path open(const std::string& prefix, unsigned int max, const std::filesystem::path& directory);

// Creates and returns the first of "<stem>.log", "<stem>_2.log", "<stem>_3.log", ... that did not exist,
// so no other process writes to it; empty after 99 names in use or when the folder cannot be written.
std::filesystem::path claimFreeName(const std::filesystem::path& directory, const std::string& stem);
}
