/*
 * Appends log lines to a file and, when an append would pass the cap, rewrites it in place as the
 * head, one note about the cut and the newest lines. Append decides where the head ends and when
 * to cut; CutOlderLines moves the kept bytes down and truncates the rest. If a cut fails the file
 * is closed, and Append does nothing until Open succeeds again. The size and line members mirror
 * the file's layout and must change together with it.
 */
#include "common/LogCappedFile.h"

#include "common/StringUtility.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include <unistd.h>

namespace
{
// All `size` bytes at `offset` through pread or pwrite, going on after a short transfer or a signal.
template <typename Transfer, typename Byte>
bool WholeAt(Transfer transfer, int fd, Byte* data, size_t size, size_t offset)
{
    while (size > 0)
    {
        const ssize_t n = transfer(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A pread of 0 means the end of the file came before all the bytes asked for, which counts
        // as failure.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<size_t>(n);
    }
    return true;
}

bool ReadAt(int fd, char* data, size_t size, size_t offset) { return WholeAt(::pread, fd, data, size, offset); }
bool WriteAt(int fd, const char* data, size_t size, size_t offset) { return WholeAt(::pwrite, fd, data, size, offset); }
}  // namespace

bool LogCappedFile::Open(const std::filesystem::path& path)
{
    Close();
    m_file = std::fopen(path.c_str(), "w+");  // read back when older lines are cut
    m_size = 0;
    m_headSealed = false;
    m_headEnd = 0;
    m_noteSize = 0;
    m_linesAfterNote = 0;
    m_cutLines = 0;
    m_cutBytes = 0;
    return m_file != nullptr;
}

void LogCappedFile::Close()
{
    if (m_file != nullptr)
        std::fclose(m_file);
    m_file = nullptr;
}

void LogCappedFile::Append(const std::string& lines)
{
    if (m_file == nullptr || lines.empty())
        return;
    // With a cap of 1000, a file of 240 bytes given 20 more seals its head at 240, since 260
    // passes 250. The head ends before the new lines, so on a line boundary.
    if (!m_headSealed && m_size + lines.size() > m_cap / 4)
    {
        m_headSealed = true;
        m_headEnd = m_size;
    }
    if (m_size + lines.size() > m_cap)
    {
        CutOlderLines();
        // A failed cut has closed the file.
        if (m_file == nullptr)
            return;
    }
    std::fwrite(lines.data(), 1, lines.size(), m_file);
    std::fflush(m_file);
    m_size += lines.size();
    if (m_headSealed)
        m_linesAfterNote += static_cast<uint64_t>(std::count(lines.begin(), lines.end(), '\n'));
}

void LogCappedFile::CutOlderLines()
{
    // Buffered bytes must reach the descriptor first, as the cut reads and writes through it
    // directly, past stdio.
    if (std::fflush(m_file) != 0)
        return Fail("it cannot be written");
    const int fd = ::fileno(m_file);
    const size_t cutFrom = m_headEnd + m_noteSize;  // the old note goes with the lines it preceded

    // The newest lines that fill half the room after the head are kept, from the start of a line.
    const size_t keep = (m_cap - m_headEnd) / 2;
    // With a cap of 1000, a head of 240, no note and a size of 990, keep is 380 and the kept part
    // starts at 610. The maximum stops it from reaching back into the head or the old note.
    size_t keptFrom = std::max(cutFrom, m_size > keep ? m_size - keep : 0);
    std::string kept(m_size - keptFrom, '\0');
    if (!ReadAt(fd, kept.data(), kept.size(), keptFrom))
        return Fail("it cannot be read back");
    if (keptFrom > cutFrom)
    {
        char before = '\0';
        if (!ReadAt(fd, &before, 1, keptFrom - 1))
            return Fail("it cannot be read back");
        // Without a newline just before it, the kept part starts inside a line, whose remainder is
        // dropped. If it holds no newline at all, nothing is kept.
        if (before != '\n')
        {
            const size_t lineEnd = kept.find('\n');
            const size_t skip = lineEnd == std::string::npos ? kept.size() : lineEnd + 1;
            kept.erase(0, skip);
            keptFrom += skip;
        }
    }

    const uint64_t keptLines = static_cast<uint64_t>(std::count(kept.begin(), kept.end(), '\n'));
    // With 40 lines after the note and 15 kept, 25 are added. The totals run over all cuts since
    // Open, so the one note in the file covers the earlier cuts too.
    m_cutLines += m_linesAfterNote - keptLines;
    m_cutBytes += keptFrom - cutFrom;
    const std::string note =
        m_compose("WRN", StringUtility::FormatUnbounded("The log file reached its size limit of %zu bytes: %" PRIu64
                                                        " lines (%" PRIu64 " bytes) after its first %zu bytes were cut "
                                                        "here to keep the newest lines",
                                                        m_cap, m_cutLines, m_cutBytes, m_headEnd));
    std::fwrite(note.data(), 1, note.size(), stderr);

    kept.insert(0, note);
    // The seek brings the stream to the new end; otherwise the next fwrite would go on at the old
    // offset, beyond the truncated end.
    if (!WriteAt(fd, kept.data(), kept.size(), m_headEnd) ||
        ::ftruncate(fd, static_cast<off_t>(m_headEnd + kept.size())) != 0 || std::fseek(m_file, 0, SEEK_END) != 0)
        return Fail("it cannot be rewritten");
    m_size = m_headEnd + kept.size();
    m_noteSize = note.size();
    m_linesAfterNote = keptLines;
}

void LogCappedFile::Fail(const char* what)
{
    const std::string line = m_compose(
        "ERR", StringUtility::FormatUnbounded("The log file reached its size limit of %zu bytes and %s: further lines "
                                              "go to standard error only",
                                              m_cap, what));
    std::fwrite(line.data(), 1, line.size(), stderr);
    // Leaves m_file null, which the caller of the cut checks and which turns later appends away.
    Close();
}
