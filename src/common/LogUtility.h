#pragma once
// The process-wide logger `sLog`. Every line reads
//   "YYYY-MM-DD HH:MM:SS [TAG] message"
// (UTC, tag DBG/INF/WRN/ERR) and goes to standard error and, once SetLogPath has opened one, to the
// log file, flushed per line. Any thread may log at any time; there is no level filter. A message's
// control characters but tab (a peer's escape sequences, bells, line breaks) are written visibly, as
// "\x1b", "\x07", "\n" (LogText), so a line is one line and a terminal shows it as it is.
//
// Bounds keep a flood (a peer making a handler log per message, or sending texts of any length) from
// filling the disk or hiding how a session ended: a message longer than kMaxMessageBytes is cut, with
// a note of how much; a call site that logs more lines or bytes than its burst and rate is summarised
// ("<N> more like this ...", LogFloodGuard); and a log file at its size cap keeps its head and cuts
// out older lines after it, so that the newest lines are always in it (LogCappedFile). Notes and
// summaries are written as ordinary lines.
//
// Start-up of a program: rotateLogs(prefix, 10), then SetLogPath(directory / getLogFileName(prefix)).
// The directory defaults to the running executable's; tests pass their own.

#include "common/LogCappedFile.h"
#include "common/LogFloodGuard.h"

#include <cstdarg>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>

class LogUtility
{
public:
    // A log file takes at most this many bytes. A normal session writes far less; this is the bound
    // for what the flood guard lets through.
    static constexpr size_t kDefaultFileSizeCap = 16 * 1024 * 1024;
    // A message longer than this as written (a peer's text of any length) is cut at a character's
    // start, and " ... (<N> more bytes cut)" follows it, N counting the message's own bytes.
    static constexpr size_t kMaxMessageBytes = 8192;

    using Now = LogFloodGuard::Clock::time_point (*)();

    LogUtility();
    // Test seam: the flood guard's limits, the file size cap and the clock the guard counts by.
    explicit LogUtility(LogFloodGuard::Limits floodLimits, size_t fileSizeCap = kDefaultFileSizeCap,
                        Now now = &LogFloodGuard::Clock::now);
    ~LogUtility();
    LogUtility(const LogUtility&) = delete;
    LogUtility& operator=(const LogUtility&) = delete;

    // Each composes one line (numbers formatted as in the C locale) and writes it. The caller and the
    // format make the call site that the flood guard counts.
    void Debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Info(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Warn(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Opens `path` for writing (truncating it) and logs to it from now on; closes the previous file.
    // When the file cannot be opened, logging goes on to standard error only.
    void SetLogPath(const std::filesystem::path& path);
    // Writes the summaries of lines held back, then closes the log file; logging goes on to standard
    // error only.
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
    void Write(const char* tag, const void* caller, const char* format, va_list args);

    std::mutex m_mutex;
    LogCappedFile m_file;
    Now m_now = &LogFloodGuard::Clock::now;
    LogFloodGuard m_floodGuard;
};

// Created when the program or library loads, in static storage, and never destroyed; the
// user-interface program closes its file at the end of main, the plugin when it stops.
extern LogUtility* sLog;
