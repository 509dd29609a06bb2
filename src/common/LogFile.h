#pragma once
// A program's own log file (yarvik's, the plugin's). It is never opened under a name another process
// already writes: two instances started in the same second get two files. yarvik opens it only once
// it knows it may run, so a refused second instance neither rotates nor truncates the running one's logs.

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
