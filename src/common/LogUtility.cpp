#include "common/LogUtility.h"

#include "common/LogText.h"
#include "common/ProcessUtility.h"
#include "common/StringUtility.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <system_error>
#include <vector>

namespace
{
// Never destroyed and never on the heap: objects destroyed late at exit still log, and a library
// that is unloaded leaves no allocation of its logger behind (it closes the file first).
alignas(LogUtility) unsigned char gLogStorage[sizeof(LogUtility)];

std::string UtcNow(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    gmtime_r(&now, &fields);  // reentrant: several threads log at once
    char text[64] = {};
    std::strftime(text, sizeof text, format, &fields);
    return text;
}

std::string ComposeLine(const char* tag, const std::string& message)
{
    std::string line = UtcNow("%Y-%m-%d %H:%M:%S");
    line += " [";
    line += tag;
    line += "] ";
    line += message;
    line += '\n';
    return line;
}

// The message as a line carries it: control characters written visibly, and cut at the longest a
// line carries (never inside a character or an escape) with a note of how much was cut.
std::string LineMessage(const std::string& message)
{
    LogText::Printable printable = LogText::MakePrintable(message, LogUtility::kMaxMessageBytes);
    if (printable.bytesLeftOut > 0)
        printable.text += " ... (" + std::to_string(printable.bytesLeftOut) + " more bytes cut)";
    return printable.text;
}

std::string ComposeSummaries(const std::vector<LogFloodGuard::Summary>& summaries)
{
    std::string text;
    for (const LogFloodGuard::Summary& summary : summaries)
        text += ComposeLine(summary.tag, summary.message);
    return text;
}
}  // namespace

LogUtility* sLog = new (gLogStorage) LogUtility();

LogUtility::LogUtility() : m_file(kDefaultFileSizeCap, &ComposeLine) {}

LogUtility::LogUtility(LogFloodGuard::Limits floodLimits, size_t fileSizeCap, Now now)
    : m_file(fileSizeCap, &ComposeLine), m_now(now), m_floodGuard(floodLimits)
{
}

LogUtility::~LogUtility() { Close(); }

void LogUtility::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string summaries = ComposeSummaries(m_floodGuard.TakeSummaries(m_now(), true));
    if (!summaries.empty())
    {
        std::fwrite(summaries.data(), 1, summaries.size(), stderr);
        m_file.Append(summaries);
    }
    m_file.Close();
}

#define TARVELIN_LOG_FORWARD(tag)                          \
    va_list args;                                          \
    va_start(args, format);                                \
    Write(tag, __builtin_return_address(0), format, args); \
    va_end(args)

void LogUtility::Debug(const char* format, ...) { TARVELIN_LOG_FORWARD("DBG"); }
void LogUtility::Info(const char* format, ...) { TARVELIN_LOG_FORWARD("INF"); }
void LogUtility::Warn(const char* format, ...) { TARVELIN_LOG_FORWARD("WRN"); }
void LogUtility::Error(const char* format, ...) { TARVELIN_LOG_FORWARD("ERR"); }

#undef TARVELIN_LOG_FORWARD

void LogUtility::Write(const char* tag, const void* caller, const char* format, va_list args)
{
    const LogFloodGuard::Clock::time_point now = m_now();
    // A site that passes whole texts through (yarvik's Qt messages) logs many kinds of line.
    size_t shape = 0;
    if (std::strcmp(format, "%s") == 0)
    {
        va_list copy;
        va_copy(copy, args);
        shape = LogFloodGuard::TextShape(va_arg(copy, const char*));
        va_end(copy);
    }
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const LogFloodGuard::Verdict verdict = m_floodGuard.Admit(format, caller, shape, tag, now);
        if (verdict.firstHeld != nullptr)
            LogFloodGuard::KeepFirstHeld(verdict.firstHeld, StringUtility::VFormat(format, args));
        text = ComposeSummaries(m_floodGuard.TakeSummaries(now, false));
        if (verdict.write)
        {
            // Formatted here, as its size is charged to its call site before the next line is admitted.
            const std::string line = ComposeLine(tag, LineMessage(StringUtility::VFormat(format, args)));
            LogFloodGuard::Charge(verdict, line.size());
            text += line;
        }
    }
    if (text.empty())
        return;

    std::fwrite(text.data(), 1, text.size(), stderr);

    std::lock_guard<std::mutex> lock(m_mutex);
    m_file.Append(text);
}

void LogUtility::SetLogPath(const std::filesystem::path& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_file.Open(path);
}

std::filesystem::path LogUtility::getLogFileName(const std::string& prefix)
{
    return std::filesystem::path(prefix + "_" + UtcNow("%Y%m%d_%H%M%S") + ".log");
}

std::filesystem::path LogUtility::DefaultLogDirectory() { return ProcessUtility::GetCurrentExecutableDirectory(); }

void LogUtility::rotateLogs(const std::string& prefix, unsigned int max, const std::filesystem::path& directory)
{
    namespace fs = std::filesystem;
    struct Entry
    {
        fs::path path;
        fs::file_time_type modified;
    };
    std::vector<Entry> kept;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
    {
        if (!entry.is_regular_file())  // follows symbolic links
            continue;
        const fs::path name = entry.path().filename();
        if (name.string().find(prefix) == std::string::npos || name.extension() != ".log")
            continue;
        // The time is read once per file, so sorting sees consistent values. A file gone meanwhile
        // (another process of the same folder pruned it) is no longer ours to count.
        std::error_code error;
        const fs::file_time_type modified = fs::last_write_time(entry.path(), error);
        if (!error)
            kept.push_back({entry.path(), modified});
    }
    if (max == 0 || kept.size() < max)
        return;

    std::sort(kept.begin(), kept.end(),
              [](const Entry& a, const Entry& b) { return a.modified > b.modified; });  // newest first
    while (kept.size() > max - 1)
    {
        const Entry oldest = kept.back();
        kept.pop_back();
        std::error_code error;
        fs::remove(oldest.path, error);
        if (error)
            sLog->Warn("Failed to delete old log file %s: %s", oldest.path.c_str(), error.message().c_str());
    }
}
