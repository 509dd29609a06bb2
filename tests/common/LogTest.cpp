// Log lines, log files, their names and their rotation.
#include "common/LogUtility.h"
#include "common/LogFloodGuard.h"
#include "common/StringUtility.h"

#include "TempDir.h"
#include "TextPattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void Touch(const fs::path& path, int ageSeconds)
{
    std::ofstream(path) << "x";
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
}

std::vector<std::string> LinesWithText(const std::string& text, const std::string& part)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
    return lines;
}

std::vector<std::string> Names(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
}  // namespace

TEST(LogUtility, LineFormatForEveryLevel)
{
    TempDir dir;
    LogUtility log;
    log.SetLogPath(dir.Path() / "a.log");
    testing::internal::CaptureStderr();
    log.Debug("debug %d", 1);
    log.Info("info %s", "two");
    log.Warn("warn %u", 3u);
    log.Error("error %.1f", 4.5);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string file = ReadFile(dir.Path() / "a.log");
    EXPECT_EQ(err, file);  // the same lines on both
    const std::string stamp = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";
    const TextPattern expected(stamp + "\\[DBG\\] debug 1\n" + stamp + "\\[INF\\] info two\n" + stamp +
                               "\\[WRN\\] warn 3\n" + stamp + "\\[ERR\\] error 4\\.5\n");
    EXPECT_TRUE(expected.Matches(file)) << file;
}

TEST(LogUtility, LongMessageIsWrittenWholeAndATrailingLineFeedVisibly)
{
    TempDir dir;
    LogUtility log;
    log.SetLogPath(dir.Path() / "a.log");
    const std::string big(5000, 'k');
    testing::internal::CaptureStderr();
    log.Info("%s", big.c_str());
    log.Info("ends\n");
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string file = ReadFile(dir.Path() / "a.log");
    EXPECT_EQ(err, file);
    EXPECT_NE(file.find("[INF] " + big + "\n"), std::string::npos);
    EXPECT_NE(file.find("[INF] ends\\n\n"), std::string::npos);  // a message's own line feed starts no line
}

TEST(LogUtility, BeforeSetLogPathOnlyStandardError)
{
    TempDir dir;
    LogUtility log;
    testing::internal::CaptureStderr();
    log.Info("early");
    log.SetLogPath(dir.Path() / "a.log");
    log.Info("late");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("early"), std::string::npos);
    const std::string file = ReadFile(dir.Path() / "a.log");
    EXPECT_EQ(file.find("early"), std::string::npos);
    EXPECT_NE(file.find("late"), std::string::npos);
}

TEST(LogUtility, NewPathSwitchesFilesAndTruncates)
{
    TempDir dir;
    std::ofstream(dir.Path() / "b.log") << "old content\n";
    LogUtility log;
    log.SetLogPath(dir.Path() / "a.log");
    log.Info("first");
    log.SetLogPath(dir.Path() / "b.log");
    log.Info("second");
    EXPECT_EQ(ReadFile(dir.Path() / "a.log").find("second"), std::string::npos);
    const std::string b = ReadFile(dir.Path() / "b.log");
    EXPECT_EQ(b.find("old content"), std::string::npos);
    EXPECT_NE(b.find("second"), std::string::npos);
}

TEST(LogUtility, UnwritablePathKeepsStandardError)
{
    LogUtility log;
    log.SetLogPath("/nonexistent-tarvelin-dir/sub/a.log");
    testing::internal::CaptureStderr();
    log.Warn("still here");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[WRN] still here"), std::string::npos);
}

TEST(LogUtility, ConcurrentLinesNeverInterleaveInTheFile)
{
    TempDir dir;
    LogUtility log;
    log.SetLogPath(dir.Path() / "a.log");
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i)
                log.Info("thread %d line %d %s", t, i, std::string(100, static_cast<char>('a' + t)).c_str());
        });
    for (auto& thread : threads)
        thread.join();
    testing::internal::GetCapturedStderr();
    std::istringstream lines(ReadFile(dir.Path() / "a.log"));
    const TextPattern line("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \\[INF\\] thread ([0-9]) line [0-9]+ "
                           "([a-d])\\2{99}");
    int count = 0;
    for (std::string text; std::getline(lines, text); ++count)
        ASSERT_TRUE(line.Matches(text)) << text;
    EXPECT_EQ(count, 800);
}

TEST(LogUtility, FileNameCarriesPrefixAndUtcTime)
{
    const auto before = std::chrono::system_clock::now();
    const std::string name = LogUtility::getLogFileName("zarn_vembrel_xpl").string();
    const auto after = std::chrono::system_clock::now();
    std::vector<std::string> match;
    ASSERT_TRUE(TextPattern("zarn_vembrel_xpl_([0-9]{8}_[0-9]{6})\\.log").Matches(name, &match)) << name;
    // The name's second lies between the clock read before and after, however long a busy machine
    // took between them. std::time() reads the kernel's coarse clock, which can lag the precise one
    // by a tick: a second early at most.
    std::tm fields{};
    ASSERT_NE(strptime(match[1].c_str(), "%Y%m%d_%H%M%S", &fields), nullptr) << name;
    const std::time_t named = timegm(&fields);
    EXPECT_LE(std::chrono::system_clock::to_time_t(before) - 1, named) << name;
    EXPECT_GE(std::chrono::system_clock::to_time_t(after), named) << name;
    EXPECT_EQ(LogUtility::getLogFileName("p").parent_path(), fs::path());
}

TEST(LogUtility, RotationKeepsNewestMaxMinusOne)
{
    struct Case
    {
        int files;
        int expectedLeft;
    };
    for (const Case c : {Case{9, 9}, Case{10, 9}, Case{12, 9}, Case{3, 3}})
    {
        TempDir dir;
        for (int i = 0; i < c.files; ++i)
            Touch(dir.Path() / ("zarn_yarvik_" + std::to_string(i) + ".log"), 1000 - i * 10);  // 0 oldest
        LogUtility::rotateLogs("zarn_yarvik", 10, dir.Path());
        const auto names = Names(dir.Path());
        EXPECT_EQ(static_cast<int>(names.size()), c.expectedLeft) << c.files;
        for (int i = 0; i < c.files - c.expectedLeft; ++i)  // the oldest went
            EXPECT_FALSE(fs::exists(dir.Path() / ("zarn_yarvik_" + std::to_string(i) + ".log"))) << i;
    }
}

TEST(LogUtility, RotationMatchesPrefixAnywhereAndOnlyLogFiles)
{
    TempDir dir;
    const fs::path d = dir.Path();
    Touch(d / "old_zarn_vembrel_xpl.log", 500);            // prefix inside the name counts
    Touch(d / "x.zarn_vembrel_xpl.log", 400);              // second dot: extension still .log
    Touch(d / "zarn_vembrel_xpl_1.txt", 900);              // wrong extension: never deleted
    Touch(d / "zarn_yarvik_1.log", 900);                   // other prefix: never deleted
    fs::create_directory(d / "zarn_vembrel_xpl_dir.log");  // a directory: never deleted
    Touch(d / "target", 800);
    fs::create_symlink(d / "target", d / "zarn_vembrel_xpl_link.log");  // judged by its target
    Touch(d / "zarn_vembrel_xpl_new.log", 10);

    LogUtility::rotateLogs("zarn_vembrel_xpl", 3, d);  // 4 matching files, keep 2
    EXPECT_EQ(Names(d),
              (std::vector<std::string>{"target", "x.zarn_vembrel_xpl.log", "zarn_vembrel_xpl_1.txt",
                                        "zarn_vembrel_xpl_dir.log", "zarn_vembrel_xpl_new.log", "zarn_yarvik_1.log"}));
}

TEST(LogUtility, RotationOfMissingDirectoryThrows)
{
    EXPECT_THROW(LogUtility::rotateLogs("p", 10, "/nonexistent-tarvelin-dir"), fs::filesystem_error);
}

// A file that cannot be deleted is warned about and the others are still pruned. The check runs
// in a child process without the right to delete (as an unprivileged user when run as root).
TEST(LogUtility, RotationWarnsAndGoesOnWhenAFileCannotBeDeleted)
{
    TempDir dir;
    const fs::path logs = dir.Path() / "logs";
    const fs::path out = dir.Path() / "out";
    fs::create_directory(logs);
    fs::create_directory(out);
    for (int i = 0; i < 12; ++i)
        Touch(logs / ("zarn_yarvik_" + std::to_string(i) + ".log"), 1000 - i * 10);
    fs::permissions(logs, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(out, fs::perms::all);
    fs::permissions(dir.Path(), fs::perms::all);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(3);
        sLog->SetLogPath(out / "child.log");
        try
        {
            LogUtility::rotateLogs("zarn_yarvik", 10, logs);
        }
        catch (...)
        {
            _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "rotateLogs threw, or the child could not drop its rights";
    const std::string log = ReadFile(out / "child.log");
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(log.find("[WRN] Failed to delete old log file " +
                           (logs / ("zarn_yarvik_" + std::to_string(i) + ".log")).string()),
                  std::string::npos)
            << log;
    EXPECT_EQ(Names(logs).size(), 12u);
}

// A call site's burst passes, then its rate; what it holds back is summarised once a second with the
// first line held, and each site (format and caller) counts on its own.
TEST(LogFloodGuard, BurstThenRateThenSummaryPerSite)
{
    using namespace std::chrono;
    LogFloodGuard guard(LogFloodGuard::Limits{5, 2});
    const LogFloodGuard::Clock::time_point t0{};
    static const char* const flood = "volume %d";
    static const char* const other = "other %d";
    int a = 0, b = 0;  // two callers
    int written = 0;
    char* first = nullptr;
    for (int i = 0; i < 8; ++i)
    {
        const auto verdict = guard.Admit(flood, &a, 0, "INF", t0);
        written += verdict.write;
        if (i == 5)
            first = verdict.firstHeld;
        else
            EXPECT_EQ(verdict.firstHeld, nullptr) << i;
    }
    EXPECT_EQ(written, 5);
    ASSERT_NE(first, nullptr);
    LogFloodGuard::KeepFirstHeld(first, "volume 5");
    // Another caller of the same format and another format of the same caller are not held.
    EXPECT_TRUE(guard.Admit(flood, &b, 0, "INF", t0).write);
    EXPECT_TRUE(guard.Admit(other, &a, 0, "WRN", t0).write);
    EXPECT_TRUE(guard.TakeSummaries(t0 + milliseconds(999), false).empty());

    // Half a second later one more line has its token; the summary waits for the second to pass.
    EXPECT_TRUE(guard.Admit(flood, &a, 0, "INF", t0 + milliseconds(500)).write);
    EXPECT_FALSE(guard.Admit(flood, &a, 0, "INF", t0 + milliseconds(500)).write);
    const auto summaries = guard.TakeSummaries(t0 + seconds(1), false);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_STREQ(summaries[0].tag, "INF");
    EXPECT_EQ(summaries[0].message, "4 more like this held back in 1.0 s, the first: volume 5");
    EXPECT_TRUE(guard.TakeSummaries(t0 + seconds(5), true).empty());  // counted once
}

namespace
{
LogFloodGuard::Clock::time_point sFakeNow{};
LogFloodGuard::Clock::time_point FakeNow() { return sFakeNow; }

// One flooding call site: a UI link handler logging per datum.
void LogVolumeDatum(LogUtility& log, int i)
{
    log.Info("UI link: volume of radio %d set to %d by %s", 1, i, "127.0.0.1:40000");
}
void LogApplied(LogUtility& log, int i) { log.Debug("Applying output volume %d to the voice mixer", i); }
void LogSaved(LogUtility& log, int i) { log.Info("Setting COM1_VOLUME=%d saved", i); }
}  // namespace

// One interface flooding volume datums for two minutes, three lines per datum at 3,000 datums a second
// of the guard's clock: the file grows by a few hundred kilobytes, every line keeps its format, and
// what was held back is counted exactly in its summaries. Standard error carries the same lines once.
TEST(LogUtility, FloodOfOneInterfaceForTwoMinutesStaysSmall)
{
    using namespace std::chrono;
    TempDir dir;
    sFakeNow = LogFloodGuard::Clock::time_point{} + hours(1);
    LogUtility log(LogFloodGuard::Limits{}, LogUtility::kDefaultFileSizeCap, &FakeNow);
    log.SetLogPath(dir.Path() / "a.log");
    testing::internal::CaptureStderr();
    const int perSecond = 3000, seconds = 120;
    for (int s = 0; s < seconds; ++s)
        for (int i = 0; i < perSecond; ++i)
        {
            sFakeNow += microseconds(1000000 / perSecond);
            LogVolumeDatum(log, i);
            LogApplied(log, i);
            LogSaved(log, i);
        }
    log.Close();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string file = ReadFile(dir.Path() / "a.log");
    EXPECT_EQ(err, file);
    EXPECT_LT(file.size(), 2u * 1024 * 1024);
    RecordProperty("flood_file_bytes", static_cast<int>(file.size()));
    std::printf("two minutes of flood: %zu bytes in the log file\n", file.size());

    const TextPattern line("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \\[(DBG|INF)\\] (.*)");
    const TextPattern summary("([0-9]+) more like this held back in [0-9.]+ s, the first: (.*)");
    std::istringstream lines(file);
    long written = 0, held = 0;
    for (std::string text; std::getline(lines, text);)
    {
        std::vector<std::string> parts, counted;
        ASSERT_TRUE(line.Matches(text, &parts)) << text;
        if (summary.Matches(parts[2], &counted))
        {
            held += std::stol(counted[1]);
            StringUtility::StringToUpper(counted[2]);
            EXPECT_NE(counted[2].find("VOLUME"), std::string::npos) << text;
        }
        else
            ++written;
    }
    EXPECT_EQ(written + held, 3L * perSecond * seconds);
    EXPECT_GT(held, 0);
}

// One site that passes whole texts through "%s" (the user interface's Qt messages): a flood of one
// kind of text is held back, other texts through the same site still come through.
TEST(LogUtility, APassThroughSiteIsCountedByTheShapeOfItsText)
{
    TempDir dir;
    sFakeNow = LogFloodGuard::Clock::time_point{} + std::chrono::hours(1);
    LogUtility log(LogFloodGuard::Limits{5, 1}, LogUtility::kDefaultFileSizeCap, &FakeNow);
    log.SetLogPath(dir.Path() / "a.log");
    const auto forward = [&log](const std::string& text) { log.Warn("%s", text.c_str()); };
    testing::internal::CaptureStderr();
    for (int i = 0; i < 300; ++i)
    {
        forward("Binding loop detected for property width at line " + std::to_string(i));
        if (i % 100 == 50)
            forward("The sound device was lost");
    }
    log.Close();
    testing::internal::GetCapturedStderr();
    const std::string file = ReadFile(dir.Path() / "a.log");
    EXPECT_EQ(LinesWithText(file, "[WRN] The sound device was lost").size(), 3u) << file;
    EXPECT_EQ(LinesWithText(file, "[WRN] Binding loop").size(), 5u) << file;
    EXPECT_NE(file.find("[WRN] 295 more like this held back in 0.0 s, the first: Binding loop detected for property "
                        "width at line 5\n"),
              std::string::npos)
        << file;
}

namespace
{
const TextPattern sLine("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \\[(DBG|INF|WRN|ERR)\\] (.*)");
const TextPattern sCutNote("The log file reached its size limit of ([0-9]+) bytes: ([0-9]+) lines \\(([0-9]+) bytes\\) "
                           "after its first ([0-9]+) bytes were cut here to keep the newest lines");

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The peer's texts as the session's handlers log them, each its own call site.
void LogPrivateMessage(LogUtility& log, const std::string& text)
{
    log.Info("PRIV_MSG from %s to %s: %s", "EDDF_TWR", "DLH123", text.c_str());
}
void LogFrequencyMessage(LogUtility& log, const std::string& text)
{
    log.Info("FREQ_MSG from %s to %s: %s", "EDDF_TWR", "@19400", text.c_str());
}
void LogBroadcast(LogUtility& log, const std::string& text) { log.Info("Broadcast from %s: %s", "SUP", text.c_str()); }
}  // namespace

// A network server sending hundreds of chat lines of 60,000 characters fills the file's cap at once;
// the file then still holds the session's start and, after its cap, the lines that end the session.
TEST(LogUtility, TheEndOfASessionIsInTheFileAfterAFloodOfLongLines)
{
    TempDir dir;
    const size_t cap = 256 * 1024;
    LogUtility log(LogFloodGuard::Limits{}, cap);
    log.SetLogPath(dir.Path() / "a.log");
    testing::internal::CaptureStderr();
    log.Info("Starting ZARN Vembrel for X-Plane v%s ...", "1.0");
    const std::string text(60000, 'x');
    for (int i = 0; i < 400; ++i)
    {
        LogPrivateMessage(log, text);
        LogFrequencyMessage(log, text);
        LogBroadcast(log, text);
    }
    log.Error("The connection to the network server broke: %s", "End of file");
    log.Info("UI Client disconnected");
    testing::internal::GetCapturedStderr();
    const std::string file = ReadFile(dir.Path() / "a.log");

    EXPECT_LE(file.size(), cap);
    const std::vector<std::string> lines = SplitLines(file);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines.front().find("[INF] Starting ZARN Vembrel for X-Plane v1.0 ..."), std::string::npos);
    EXPECT_NE(lines[lines.size() - 2].find("[ERR] The connection to the network server broke: End of file"),
              std::string::npos)
        << lines[lines.size() - 2].substr(0, 200);
    EXPECT_NE(lines.back().find("[INF] UI Client disconnected"), std::string::npos) << lines.back().substr(0, 200);
    for (const std::string& line : lines)
        EXPECT_TRUE(sLine.Matches(line)) << line.substr(0, 200);
}

// A message longer than a line carries is cut, never inside a character, with how many bytes were
// cut; standard error carries the same line.
TEST(LogUtility, APeersLongTextIsCutWithANoteOfHowMuch)
{
    struct Case
    {
        std::string text;
        size_t keptBytes;  // of the whole message "PRIV_MSG from EDDF_TWR to DLH123: <text>"
    };
    const std::string head = "PRIV_MSG from EDDF_TWR to DLH123: ";  // 34 bytes
    std::string umlauts = "x";
    for (int i = 0; i < 30000; ++i)
        umlauts += "\xc3\xa4";  // two bytes each: the message's 8,193rd byte is the second of one
    const Case cases[] = {
        {std::string(60000, 'x'), 8192},
        {std::string(8192 - 34, 'y'), 8192},  // exactly the longest message: whole
        {umlauts, 8191},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        LogUtility log;
        log.SetLogPath(dir.Path() / "a.log");
        testing::internal::CaptureStderr();
        LogPrivateMessage(log, c.text);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string file = ReadFile(dir.Path() / "a.log");
        EXPECT_EQ(err, file);
        const std::string message = head + c.text;
        std::string expected = "[INF] " + message.substr(0, c.keptBytes);
        if (c.keptBytes < message.size())
            expected += " ... (" + std::to_string(message.size() - c.keptBytes) + " more bytes cut)";
        ASSERT_GT(file.size(), 20u);
        EXPECT_TRUE(file.substr(20) == expected + "\n") << c.text.size() << ": " << file.substr(file.size() - 100);
    }
}

namespace
{
// Bytes a terminal acts on instead of showing: every control character but tab and the line's end.
size_t ControlBytes(const std::string& text)
{
    return std::count_if(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7F;
    });
}
}  // namespace

// A peer's text reaches the log as a terminal shows it: every control character but tab is written
// visibly, so that its escape sequences and bells neither colour nor retitle the pilot's terminal
// and its line breaks start no line of their own; UTF-8 text, continuation bytes in the C1 range
// included, passes unchanged. Standard error carries the same lines.
TEST(LogUtility, ControlCharactersOfAPeersTextAreWrittenVisibly)
{
    struct Case
    {
        std::string text;
        std::string written;
    };
    const std::string utf8 = "M\xc3\xbcnchen \xe2\x9c\x88 \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x98\x80 Gro\xc3\x9f";
    const Case cases[] = {
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"\x1b]0;owned\x07title", "\\x1b]0;owned\\x07title"},
        {"over\rwrite", "over\\rwrite"},
        {"two\n2026-01-01 00:00:00 [ERR] forged", "two\\n2026-01-01 00:00:00 [ERR] forged"},
        {"del\x7f vt\x0b ff\x0c", "del\\x7f vt\\x0b ff\\x0c"},
        {"\xc2\x9bK CSI as UTF-8", "\\u009bK CSI as UTF-8"},
        {"\x9bK caf\xe9 raw bytes", "\\x9bK caf\\xe9 raw bytes"},  // not UTF-8: a C1 CSI, a Latin-1 e
        {"tab\tstays", "tab\tstays"},
        {utf8, utf8},
    };
    TempDir dir;
    LogUtility log;
    log.SetLogPath(dir.Path() / "a.log");
    testing::internal::CaptureStderr();
    for (const Case& c : cases)
        LogPrivateMessage(log, c.text);
    log.Info("nul%cbyte", '\0');
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string file = ReadFile(dir.Path() / "a.log");
    EXPECT_EQ(err, file);
    EXPECT_EQ(ControlBytes(file), 0u);
    const std::vector<std::string> lines = SplitLines(file);
    ASSERT_EQ(lines.size(), std::size(cases) + 1) << file;
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[i].substr(20), "[INF] PRIV_MSG from EDDF_TWR to DLH123: " + cases[i].written) << i;
    EXPECT_EQ(lines.back().substr(20), "[INF] nul\\x00byte");
}

// An escape counts by what it takes in the line: a text of escape characters is cut between two
// escapes, the note counting the text's own bytes; a flood of such texts is summarised with its
// first line written visibly too.
TEST(LogUtility, EscapesAreCutWholeAndSummarisedVisibly)
{
    struct Case
    {
        std::string text;
        std::string kept;
        size_t cutBytes;
    };
    std::string escapes;
    for (int i = 0; i < 2048; ++i)
        escapes += "\\x1b";  // 8,192 bytes: the longest message
    const Case cases[] = {
        {std::string(10000, '\x1b'), escapes, 10000 - 2048},
        {"a" + std::string(9999, '\x1b'), "a" + escapes.substr(4), 10000 - 2048},  // "a" and 2,047 whole escapes
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        LogUtility log;
        log.SetLogPath(dir.Path() / "a.log");
        testing::internal::CaptureStderr();
        log.Info("%s", c.text.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string file = ReadFile(dir.Path() / "a.log");
        EXPECT_TRUE(err == file);
        ASSERT_GT(file.size(), 20u);
        EXPECT_TRUE(file.substr(20) == "[INF] " + c.kept + " ... (" + std::to_string(c.cutBytes) + " more bytes cut)\n")
            << c.text.size() << ": " << file.substr(file.size() - 100);
    }

    TempDir dir;
    sFakeNow = LogFloodGuard::Clock::time_point{} + std::chrono::hours(1);
    LogUtility log(LogFloodGuard::Limits{1, 1}, LogUtility::kDefaultFileSizeCap, &FakeNow);
    log.SetLogPath(dir.Path() / "a.log");
    testing::internal::CaptureStderr();
    for (const char* text : {"\x1b[2J cleared", "\x1b]0;owned\x07", "\x1b]0;again\x07"})
        LogPrivateMessage(log, text);
    log.Close();
    testing::internal::GetCapturedStderr();
    const std::string file = ReadFile(dir.Path() / "a.log");
    EXPECT_EQ(ControlBytes(file), 0u);
    EXPECT_EQ(LinesWithText(file, "[INF] PRIV_MSG from EDDF_TWR to DLH123: \\x1b[2J cleared").size(), 1u) << file;
    EXPECT_NE(file.find("[INF] 2 more like this held back in 0.0 s, the first: PRIV_MSG from EDDF_TWR to DLH123: "
                        "\\x1b]0;owned\\x07\n"),
              std::string::npos)
        << file;
}

// Texts that differ every time (a peer's unknown lines) through one "%s" site are not each a site of
// their own: together they have ten times a site's budget, and what is held is summarised.
TEST(LogUtility, TextsThatDifferEveryTimeShareTheirPassThroughSitesBudget)
{
    TempDir dir;
    sFakeNow = LogFloodGuard::Clock::time_point{} + std::chrono::hours(1);
    LogUtility log(LogFloodGuard::Limits{5, 1}, LogUtility::kDefaultFileSizeCap, &FakeNow);
    log.SetLogPath(dir.Path() / "a.log");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 300; ++i)
    {
        std::string text = "#ZZ";
        for (int n = i; n > 0; n /= 26)
            text += static_cast<char>('a' + n % 26);  // letters: the shape ignores digits
        log.Debug("%s", text.c_str());
    }
    log.Close();
    testing::internal::GetCapturedStderr();
    const std::string file = ReadFile(dir.Path() / "a.log");
    EXPECT_EQ(LinesWithText(file, "[DBG] #ZZ").size(), 50u) << file;
    EXPECT_NE(file.find("[DBG] 250 more like this held back in 0.0 s, the first: #ZZ"), std::string::npos) << file;
}

// Lines that pass the guard (many call sites at once) meet the file's cap: the file keeps its head
// and its newest lines, and one line between them counts exactly what was cut; standard error has
// every line. A new file starts with the whole cap again.
TEST(LogUtility, AFileAtItsCapKeepsItsHeadAndItsNewestLines)
{
    TempDir dir;
    const size_t cap = 20000;
    LogUtility log(LogFloodGuard::Limits{1e9, 1e9, 1e12, 1e12}, cap);
    log.SetLogPath(dir.Path() / "a.log");
    testing::internal::CaptureStderr();
    const int count = 5000;
    for (int i = 0; i < count; ++i)
        log.Info("line %04d %s", i, std::string(60, 'x').c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string file = ReadFile(dir.Path() / "a.log");
    EXPECT_LE(file.size(), cap);

    // The file: lines 0 to h, the note, lines n to the last, each whole.
    std::vector<int> numbers;
    std::vector<std::string> note;
    size_t noteAt = 0;
    for (const std::string& line : SplitLines(file))
    {
        std::vector<std::string> parts;
        ASSERT_TRUE(sLine.Matches(line, &parts)) << line;
        if (sCutNote.Matches(parts[2], &note))
        {
            EXPECT_EQ(noteAt, 0u) << "a second note";
            noteAt = numbers.size();
            continue;
        }
        ASSERT_EQ(parts[2].substr(0, 5), "line ") << line;
        numbers.push_back(std::stoi(parts[2].substr(5, 4)));
    }
    ASSERT_GT(noteAt, 0u);
    ASSERT_LT(noteAt, numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], i < noteAt ? static_cast<int>(i) : numbers[noteAt] + static_cast<int>(i - noteAt)) << i;
    EXPECT_EQ(numbers.back(), count - 1);

    // What the note counts and what the file holds make every line written; after the note, at least
    // half the room after the head holds the newest lines.
    const size_t lineSize = file.find('\n') + 1;
    EXPECT_GE((numbers.size() - noteAt) * lineSize, (cap - noteAt * lineSize) / 2 - lineSize);
    EXPECT_EQ(note[1], std::to_string(cap));
    EXPECT_EQ(std::stoul(note[2]) + numbers.size(), static_cast<size_t>(count));
    EXPECT_EQ(std::stoul(note[3]), (count - numbers.size()) * lineSize);
    EXPECT_EQ(std::stoul(note[4]), noteAt * lineSize);
    EXPECT_LE(std::stoul(note[4]), cap / 4);
    EXPECT_EQ(LinesWithText(err, "] line ").size(), static_cast<size_t>(count));
    EXPECT_GT(LinesWithText(err, "were cut here").size(), 1u);

    log.SetLogPath(dir.Path() / "b.log");
    log.Info("again");
    const std::string b = ReadFile(dir.Path() / "b.log");
    EXPECT_NE(b.find("[INF] again\n"), std::string::npos);
    EXPECT_EQ(SplitLines(b).size(), 1u);
}

// Long lines are held back by their bytes while their site's line budget still has room; what is held
// is counted in the summaries like lines held for their number.
TEST(LogFloodGuard, LongLinesAreHeldBackByTheirBytes)
{
    using namespace std::chrono;
    LogFloodGuard guard(LogFloodGuard::Limits{1000, 20, 10000, 1000});
    const LogFloodGuard::Clock::time_point t0{};
    static const char* const chat = "PRIV_MSG from %s to %s: %s";
    int caller = 0;
    const auto line = [&](LogFloodGuard::Clock::time_point at) {
        const LogFloodGuard::Verdict verdict = guard.Admit(chat, &caller, 0, "INF", at);
        if (verdict.firstHeld != nullptr)
            LogFloodGuard::KeepFirstHeld(verdict.firstHeld, "PRIV_MSG from A to B: long");
        if (verdict.write)
            LogFloodGuard::Charge(verdict, 4000);
        return verdict.write;
    };
    // 10,000 bytes at once: three lines of 4,000 (the third goes into debt), then none.
    EXPECT_TRUE(line(t0));
    EXPECT_TRUE(line(t0));
    EXPECT_TRUE(line(t0));
    EXPECT_FALSE(line(t0));
    // 1,000 bytes a second pay the debt of 2,000 in two seconds; then the next line passes.
    EXPECT_FALSE(line(t0 + milliseconds(1999)));
    EXPECT_TRUE(line(t0 + milliseconds(2001)));
    EXPECT_FALSE(line(t0 + milliseconds(2002)));
    const auto summaries = guard.TakeSummaries(t0 + seconds(3), false);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].message, "3 more like this held back in 3.0 s, the first: PRIV_MSG from A to B: long");
}

// Ten minutes of a network server's chat lines of 60,000 characters from three call sites, 10 a second
// each on the guard's clock: each site writes its byte burst and then its byte rate, and every line is
// written or counted.
TEST(LogUtility, TenMinutesOfLongTextsAreBoundedByTheirBytes)
{
    using namespace std::chrono;
    TempDir dir;
    sFakeNow = LogFloodGuard::Clock::time_point{} + hours(1);
    const LogFloodGuard::Limits limits;
    LogUtility log(limits, LogUtility::kDefaultFileSizeCap, &FakeNow);
    log.SetLogPath(dir.Path() / "a.log");
    testing::internal::CaptureStderr();
    const std::string text(60000, 'x');
    const int perSecond = 10, seconds = 600;
    for (int s = 0; s < seconds; ++s)
        for (int i = 0; i < perSecond; ++i)
        {
            sFakeNow += microseconds(1000000 / perSecond);
            LogPrivateMessage(log, text);
            LogFrequencyMessage(log, text);
            LogBroadcast(log, text);
        }
    log.Close();
    testing::internal::GetCapturedStderr();
    const std::string file = ReadFile(dir.Path() / "a.log");
    std::printf("ten minutes of long texts: %zu bytes in the log file\n", file.size());

    const TextPattern summary("([0-9]+) more like this held back in [0-9.]+ s, the first: (.*)");
    long written = 0, held = 0;
    size_t writtenBytes = 0;
    for (const std::string& line : SplitLines(file))
    {
        std::vector<std::string> parts, counted;
        const std::string start = line.substr(0, 200);  // the patterns need no more, and are slow on more
        ASSERT_TRUE(sLine.Matches(start, &parts)) << start;
        if (summary.Matches(parts[2], &counted))
            held += std::stol(counted[1]);
        else
        {
            ++written;
            writtenBytes += line.size() + 1;
            EXPECT_NE(line.find(" more bytes cut)"), std::string::npos);
        }
    }
    EXPECT_EQ(written + held, 3L * perSecond * seconds);
    const double perSite = limits.burstBytes + seconds * limits.bytesPerSecond + 8300;
    EXPECT_LE(writtenBytes, 3 * perSite);
    EXPECT_GE(writtenBytes, 3 * (perSite - 2 * 8300));
    EXPECT_LT(file.size(), LogUtility::kDefaultFileSizeCap);
}
