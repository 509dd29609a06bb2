#pragma once
// The process-wide logger `sLog`. Every line reads
//   "YYYY-MM-DD HH:MM:SS [TAG] message"
// (UTC, tag DBG/INF/WRN/ERR) and goes to standard error and, once SetLogPath has opened one, to the
// log file, flushed per line. Any thread may log at any time; there is no level filter.
//
// Start-up of a program: rotateLogs(prefix, 10), then SetLogPath(directory / getLogFileName(prefix)).
// The directory defaults to the running executable's; tests pass their own.

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

class LogUtility
{
public:
    LogUtility() = default;
    ~LogUtility();
    LogUtility(const LogUtility&) = delete;
    LogUtility& operator=(const LogUtility&) = delete;

    void Debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Info(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Warn(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Composes one line (numbers formatted as in the C locale) and writes it.
    void WriteToLog(const char* tag, const char* format, va_list args);

    // Opens `path` for writing (truncating it) and logs to it from now on; closes the previous file.
    // When the file cannot be opened, logging goes on to standard error only.
    void SetLogPath(const std::filesystem::path& path);
    // Closes the log file; logging goes on to standard error only.
    void Close();

    // prefix + "_" + UTC time as %Y%m%d_%H%M%S + ".log", without a directory.
    static std::filesystem::path getLogFileName(const std::string& prefix);

    // Deletes the oldest (by modification time) regular files of `directory` whose name contains
    // `prefix` and whose extension is ".log", until at most max - 1 remain. A file that cannot be
    // deleted is reported as a warning and the others are still pruned; a directory that cannot be
    // listed raises std::filesystem::filesystem_error.
    static void rotateLogs(const std::string& prefix, unsigned int max,
                           const std::filesystem::path& directory = DefaultLogDirectory());

    // The running executable's directory.
    static std::filesystem::path DefaultLogDirectory();

private:
    FILE* m_file = nullptr;
    std::mutex m_mutex;
};

// Created when the program or library loads, in static storage, and never destroyed; the
// user-interface program closes its file at the end of main, the plugin when it stops.
extern LogUtility* sLog;
