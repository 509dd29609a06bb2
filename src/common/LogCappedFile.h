#pragma once
// The open log file of a program, held within a size cap without losing either end of a session:
// its first lines (the head, a quarter of the cap: the start-up, the settings, the login) stay, and
// when the file would pass the cap, the older half of what follows the head is cut out, so that the
// newest lines (how the session ended) are always in the file. One line where the cut is says what
// was cut. The owner serialises every call (LogUtility's mutex).
//
// Its state allocates nothing: it lives in the logger's static storage (a cut borrows a buffer for
// the moment it takes).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

class LogCappedFile
{
public:
    // Makes a whole log line (time and tag) of a message: the line that says what was cut.
    using ComposeLine = std::string (*)(const char* tag, const std::string& message);

    LogCappedFile(size_t cap, ComposeLine compose) : m_cap(cap), m_compose(compose) {}
    ~LogCappedFile() { Close(); }
    LogCappedFile(const LogCappedFile&) = delete;
    LogCappedFile& operator=(const LogCappedFile&) = delete;

    // Opens `path` for writing, truncating it (closing the file before); false when it cannot be opened.
    bool Open(const std::filesystem::path& path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    // Appends whole lines and flushes them. A file that would pass its cap first has the older half of
    // the lines after its head cut out.
    void Append(const std::string& lines);

private:
    void CutOlderLines();
    void Fail(const char* what);

    FILE* m_file = nullptr;
    size_t m_cap;
    ComposeLine m_compose;
    size_t m_size = 0;
    // Where the head ends (set when the file first passes a quarter of its cap), and the size of the
    // line after it that says what was cut (0 before the first cut).
    bool m_headSealed = false;
    size_t m_headEnd = 0;
    size_t m_noteSize = 0;
    uint64_t m_linesAfterNote = 0;
    uint64_t m_cutLines = 0;
    uint64_t m_cutBytes = 0;
};
