#include "vembrel/core/ConfigFile.h"

#include "common/LogUtility.h"
#include "vembrel/core/IUIBroadcaster.h"
#include "vembrel/core/PilotSettings.h"
#include "vembrel/core/SettingsTable.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/VoiceRequests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <mutex>
#include <memory>
#include <set>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
class ConfigFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tarvelin_config_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_path = ConfigFile::PathIn(m_dir).string();
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::permissions(m_dir, fs::perms::owner_all, ec);
        fs::remove_all(m_dir, ec);
    }
    void WriteFile(const std::string& text)
    {
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::string ReadFile() const
    {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path m_dir;
    std::string m_path;
};

// The disk refuses the bytes of the next save of `config`, as a full disk does; the save after it
// finds room.
void FillDiskFor(ConfigFile& config)
{
    auto refused = std::make_shared<std::atomic<bool>>(false);
    config.SetDiskFault([refused](SettingsDisk::Step step) {
        return step == SettingsDisk::Step::Write && !refused->exchange(true) ? ENOSPC : 0;
    });
}

// While it lives, no file of this process grows past `bytes`: a limit that binds root too, so the
// disk refuses a write for real.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Refused writes fail with an error instead of ending the process.
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = SIG_DFL;
};
}  // namespace

TEST_F(ConfigFileTest, FileNameIsTheSystemsOwn)
{
    EXPECT_EQ(ConfigFile::PathIn("/x").string(), "/x/ZARN_Pilot_Client.conf");
}

TEST_F(ConfigFileTest, OddLines)
{
    WriteFile("key=before any section\n"
              "[general]\n"
              "AircraftLabel=1\n"
              "  a=b  \r\n"
              "ab\n"
              "# comment=1\n"
              "; comment=2\n"
              "// comment=3\n"
              "KEY = a=b\n"
              "Note=1 ; note\n"
              "Empty=\n"
              "NoEquals\n"
              "==x\n"
              "[Audio\n"
              "Device = Speakers Left \n"
              "[ GENERAL ]\n"
              "spaced=yes\n"
              "[GENERAL]\n"
              "aircraftlabel=0\n"
              "Mixed=CaseKept\n");
    ConfigFile config;
    config.SetPath(m_path, false);
    ASSERT_TRUE(config.IsLoaded());
    EXPECT_FALSE(config.IsDirty());

    struct Case
    {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"General", "AircraftLabel", "0"},  // repeated header merges; last value wins
        {"GENERAL", "A", "b"},              // three characters are enough
        {"general", "ab", "<none>"},        // two characters are skipped
        {"General", "# comment", "<none>"},
        {"General", "; comment", "<none>"},
        {"General", "// comment", "<none>"},
        {"General", "key", "a"},          // pieces after a second '=' are dropped
        {"General", "Note", "1 ; note"},  // comments only at the start of a line
        {"General", "Empty", "<none>"},   // no value, no entry
        {"General", "NoEquals", "<none>"},
        {"General", "", ""},                  // "==x": an empty key holding an empty value
        {"AUDI", "Device", "Speakers Left"},  // the last character goes whatever it is
        {"Audio", "Device", "<none>"},
        {" GENERAL ", "spaced", "yes"},  // blanks inside the brackets stay
        {"General", "Mixed", "CaseKept"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(config.Get(c.section, c.key, "<none>"), c.expected) << c.section << "/" << c.key;
}

TEST_F(ConfigFileTest, SaveWritesSortedUpperCasedSections)
{
    WriteFile("# hand edited\n[general]\nzKey=Z\n");
    ConfigFile config;
    config.SetPath(m_path, true);
    config.Write("Audio", "InputDevice", "Mic 1");
    Settings::kKivVisibilityRange.Write(config, 30);
    Settings::kAircraftLabel.Write(config, true);
    config.Write("General", "Gain", "1.500000");
    config.Write("General", "Cleared", "");
    config.Flush();
    EXPECT_EQ(ReadFile(), "\n[AUDIO]\nINPUTDEVICE=Mic 1\n"
                          "\n[GENERAL]\nAIRCRAFTLABEL=1\nCLEARED=\nGAIN=1.500000\nKIVVISIBILITYRANGE=30\nZKEY=Z\n");
    EXPECT_FALSE(fs::exists(m_path + ".tmp"));

    config.Load();
    EXPECT_EQ(config.Get("General", "Cleared", "default"), "default");
    EXPECT_EQ(config.Get("audio", "inputdevice", ""), "Mic 1");
}

TEST_F(ConfigFileTest, EveryFlushRewritesOnceDirty)
{
    WriteFile("[General]\nA=1\n");
    ConfigFile config;
    config.SetPath(m_path, true);
    config.Flush();  // clean: nothing written
    EXPECT_EQ(ReadFile(), "[General]\nA=1\n");
    config.Write("General", "B", "2");
    config.Flush();
    const std::string first = ReadFile();
    WriteFile("changed behind its back");
    config.Flush();  // still dirty: written again
    EXPECT_EQ(ReadFile(), first);
}

TEST_F(ConfigFileTest, WriteIfNotExist)
{
    WriteFile("[General]\nAircraftLabel=0\n");
    ConfigFile config;
    config.SetPath(m_path, true);
    config.WriteIfNotExist("general", "aircraftlabel", "1");
    EXPECT_FALSE(config.IsDirty());
    EXPECT_EQ(ReadFile(), "[General]\nAircraftLabel=0\n");

    config.WriteIfNotExist("General", "KivVisibilityRange", "50");
    EXPECT_TRUE(config.IsDirty());
    EXPECT_EQ(ReadFile(), "\n[GENERAL]\nAIRCRAFTLABEL=0\nKIVVISIBILITYRANGE=50\n");
}

TEST_F(ConfigFileTest, MissingFileIsNeverWritten)
{
    ConfigFile config;
    config.SetPath(m_path, true);
    EXPECT_FALSE(config.IsLoaded());
    EXPECT_EQ(config.Get("General", "X", "3"), "3");
    config.Write("General", "X", "1");
    config.Flush();
    EXPECT_FALSE(fs::exists(m_path));
}

TEST_F(ConfigFileTest, NotWritableFlagWritesNothing)
{
    WriteFile("[General]\nA=1\n");
    {
        ConfigFile config;
        config.SetPath(m_path, false);
        config.Write("General", "A", "2");
        config.Flush();
    }  // the destructor saves too
    EXPECT_EQ(ReadFile(), "[General]\nA=1\n");
}

TEST_F(ConfigFileTest, DestructorSaves)
{
    WriteFile("[General]\nA=1\n");
    {
        ConfigFile config;
        config.SetPath(m_path, true);
        config.Write("General", "A", "2");
    }
    EXPECT_EQ(ReadFile(), "\n[GENERAL]\nA=2\n");
}

TEST_F(ConfigFileTest, ReadOnlyFileIsNotReplaced)
{
    WriteFile("[General]\nA=1\n");
    ::chmod(m_path.c_str(), 0444);
    ConfigFile config;
    config.SetPath(m_path, true);
    config.Write("General", "A", "2");
    config.Flush();
    EXPECT_EQ(ReadFile(), "[General]\nA=1\n");
    EXPECT_TRUE(config.IsDirty());  // the next save tries again
}

// A save the disk refuses at any of its steps (a write or sync on a failing disk, a rename that is
// refused) leaves the old settings whole and no temporary file behind; the next save succeeds.
TEST_F(ConfigFileTest, FailedSaveKeepsOldFile)
{
    struct Case
    {
        SettingsDisk::Step step;
        int error;
    };
    const Case cases[] = {
        {SettingsDisk::Step::Write, ENOSPC},
        {SettingsDisk::Step::Sync, EIO},
        {SettingsDisk::Step::Rename, EACCES},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::strerror(c.error));
        WriteFile("[General]\nA=1\n");
        ConfigFile config;
        config.SetPath(m_path, true);
        config.SetDiskFault([&](SettingsDisk::Step step) { return step == c.step ? c.error : 0; });
        config.Write("General", "A", "2");
        config.Flush();
        EXPECT_EQ(ReadFile(), "[General]\nA=1\n");
        EXPECT_FALSE(fs::exists(m_path + ".tmp"));
        EXPECT_TRUE(config.IsDirty());
        config.SetDiskFault({});
        config.Flush();  // still dirty: the next save succeeds
        EXPECT_EQ(ReadFile(), "\n[GENERAL]\nA=2\n");
    }
}

TEST_F(ConfigFileTest, FullDiskKeepsOldFile)
{
    WriteFile("[General]\nA=1\n");
    ConfigFile config;
    config.SetPath(m_path, true);
    config.Write("General", "A", "2");
    {
        // The temporary file's bytes are refused past the first few, as a full disk refuses them.
        FileSizeLimit full(4);
        config.Flush();
    }
    EXPECT_EQ(ReadFile(), "[General]\nA=1\n");
    EXPECT_TRUE(config.IsDirty());
    for (const auto& entry : fs::directory_iterator(m_dir))
        EXPECT_EQ(entry.path().string(), m_path) << "left behind";
    config.Flush();  // the failed temporary file was cleared away; this one succeeds
    EXPECT_EQ(ReadFile(), "\n[GENERAL]\nA=2\n");
}

TEST_F(ConfigFileTest, SetPathSavesToOldPathFirst)
{
    WriteFile("[General]\nA=1\n");
    const std::string other = (m_dir / "other.conf").string();
    {
        std::ofstream out(other);
        out << "[General]\nB=2\n";
    }
    ConfigFile config;
    config.SetPath(m_path, true);
    config.Write("General", "A", "9");
    config.SetPath(other, true);
    EXPECT_EQ(ReadFile(), "\n[GENERAL]\nA=9\n");
    EXPECT_EQ(config.Get("General", "A", "none"), "none");
    EXPECT_EQ(config.Get("General", "B", "none"), "2");
}

namespace
{
// The log lines a test produced, read from its own log file.
class LogCapture
{
public:
    explicit LogCapture(const fs::path& dir) : m_path(dir / "test.log") { sLog->SetLogPath(m_path); }
    ~LogCapture() { sLog->Close(); }
    std::vector<std::string> LinesWith(const std::string& part) const
    {
        std::ifstream in(m_path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (line.find(part) != std::string::npos)
                lines.push_back(line);
        return lines;
    }

private:
    fs::path m_path;
};
}  // namespace

// A change made while the disk is full stays in memory, is reported once, and goes out with the
// next save that succeeds, which says so.
TEST_F(ConfigFileTest, ASaveOnAFullDiskIsLoggedOnceAndTheChangeGoesOutWithTheNextSave)
{
    LogCapture log(m_dir);
    WriteFile("[Audio]\nVolumeCOM1=50\n");
    ConfigFile config;
    config.SetPath(m_path, true);
    const auto diskFull = [&] { FillDiskFor(config); };

    diskFull();
    Settings::kVolumeCom1.Write(config, 70);
    config.SaveSoon();  // as the UI link saves
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         log.LinesWith("Cannot save").empty() && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto errors = log.LinesWith("[ERR] Cannot save the settings to " + m_path);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("No space left on device; the changes are kept in memory and saved when the disk takes "
                             "them"),
              std::string::npos)
        << errors[0];
    EXPECT_EQ(ReadFile(), "[Audio]\nVolumeCOM1=50\n");
    EXPECT_EQ(Settings::kVolumeCom1.Read(config), 70);

    // Still full: not told again.
    diskFull();
    Settings::kVolumeCom2.Write(config, 20);
    config.Flush();
    EXPECT_EQ(log.LinesWith("Cannot save").size(), 1u);

    config.Flush();
    EXPECT_EQ(ReadFile(), "\n[AUDIO]\nVOLUMECOM1=70\nVOLUMECOM2=20\n");
    EXPECT_EQ(log.LinesWith("[INF] Settings saved to " + m_path + " again").size(), 1u);
}

// The reader skips what it cannot place; a file where that is most of it, or that holds no setting
// beside such lines, is kept aside, with a log line, rather than overwritten unseen. Settings files
// as people edit them by hand are read as before.
TEST_F(ConfigFileTest, AFileThatHoldsNoSettingsIsMovedAsideBeforeItIsReplaced)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool movedAside;
        const char* kept;  // a line of the file that the next save still writes, when not moved aside
    };
    const Case cases[] = {
        {"binary", "\x7f" + std::string("ELF\x02\x01\x01") + std::string(3, '\0') + "[A]\nx=1\n", true, ""},
        {"text without a section", "Hello,\nthis is a letter, not settings.\n", true, ""},
        {"text that opens with a bracket", "[Dear reader,\nthis is a letter,\nnot settings.\nx=1\nRegards\n", true, ""},
        {"a bracket line and a line of prose", "[[[ not settings\nhello world, this is not a settings file\n", true,
         ""},
        {"a lone bracket line", "[[[ not settings\n", true, ""},
        {"a header over prose", "[General]\nhello world, this is not a settings file\n", true, ""},
        {"settings with comments", "# mine\n[General]\nA=1\n", false, "A=1\n"},
        {"settings with a stray line", "[General]\nA=1\nstray words\nC=3\n", false, "C=3\n"},
        {"settings edited by hand",
         "# my settings\n\n  [General]  \n\tA =  1 \n\n; A=0 before\n// note\nMyOwnKey = mine\n[ Audio ]\n", false,
         "MYOWNKEY=mine\n"},
        {"Windows line ends", "[General]\r\nA=1\r\n\r\n[Audio]\r\nVolumeCOM1=0.5\r\n", false, "VOLUMECOM1=0.5\n"},
        {"a header without its bracket", "[Audio\nDevice=Speakers\n", false, "DEVICE=Speakers\n"},
        {"section headers only", "[General]\n[Audio]\n", false, "\n[AUDIO]\n"},
        {"comments only", "# nothing yet\n; still nothing\n", false, "B=2\n"},
        {"empty", "", false, "B=2\n"},
    };
    for (const auto& c : cases)
    {
        LogCapture log(m_dir);
        WriteFile(c.text);
        {
            ConfigFile config;
            config.SetPath(m_path, true);
            config.Write("General", "B", "2");
            config.Flush();
        }
        // What could be parsed out of a file that is no settings file is not carried into the new one.
        if (c.movedAside)
        {
            EXPECT_EQ(ReadFile(), "\n[GENERAL]\nB=2\n") << c.what;
        }
        else
        {
            for (const char* line : {"B=2\n", c.kept})
            {
                EXPECT_NE(ReadFile().find(line), std::string::npos) << c.what << ": " << line;
            }
        }
        const auto notRead = log.LinesWith("[WRN] The settings file " + m_path + " is no settings file (");
        EXPECT_EQ(notRead.size(), c.movedAside ? 1u : 0u) << c.what;
        const std::string aside = m_path + ConfigFile::kUnreadableSuffix;
        EXPECT_EQ(fs::exists(aside), c.movedAside) << c.what;
        const auto lines =
            log.LinesWith("[WRN] The settings file " + m_path + " is no settings file; kept as " + aside);
        EXPECT_EQ(lines.size(), c.movedAside ? 1u : 0u) << c.what;
        if (c.movedAside)
        {
            std::ifstream in(aside, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.text) << c.what;
        }
        fs::remove(aside);
    }

    // A second such file does not replace the first one kept.
    WriteFile("not settings either\n");
    std::ofstream(m_path + ConfigFile::kUnreadableSuffix) << "kept before\n";
    ConfigFile config;
    config.SetPath(m_path, true);
    config.Write("General", "C", "3");
    config.Flush();
    EXPECT_TRUE(fs::exists(m_path + ConfigFile::kUnreadableSuffix + "2"));

    // A settings file that is a link to such a file: what it leads to is kept aside, and the link stays.
    fs::create_directories(m_dir / "synced");
    const std::string target = (m_dir / "synced" / "settings.conf").string();
    std::ofstream(target) << "not settings at all\n";
    fs::remove(m_path);
    fs::create_symlink(target, m_path);
    {
        ConfigFile linked;
        linked.SetPath(m_path, true);
        linked.Write("General", "D", "4");
        linked.Flush();
    }
    EXPECT_TRUE(fs::is_symlink(m_path));
    EXPECT_EQ(ReadFile(), "\n[GENERAL]\nD=4\n");
    std::ifstream aside(target + ConfigFile::kUnreadableSuffix);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), "not settings at all\n");
}

// A change the full disk refused is the pilot's still: it survives a reload of the same file (the
// plugin disabled and enabled), is saved by itself once the disk takes it, and only when it is
// given up after all (the object goes, or moves to another file) is it said to be lost.
TEST_F(ConfigFileTest, AChangeTheDiskRefusedIsKeptOverAReloadAndSavedWhenTheDiskTakesIt)
{
    LogCapture log(m_dir);
    WriteFile("[Audio]\nVolumeCOM1=50\n");
    const auto fileOnceItHolds = [&](const std::string& part) {
        std::string file;
        for (auto deadline = std::chrono::steady_clock::now() + 3 * ConfigFile::kRetryDelay;
             (file = ReadFile()).find(part) == std::string::npos && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return file;
    };
    {
        ConfigFile config;
        // The retry comes sooner than the plugin's, so the test need not wait for it.
        config.SetRetryDelay(std::chrono::milliseconds(100));
        config.SetPath(m_path, true);
        // Full until space returns.
        auto full = std::make_shared<std::atomic<bool>>(true);
        config.SetDiskFault(
            [full](SettingsDisk::Step step) { return step == SettingsDisk::Step::Write && full->load() ? ENOSPC : 0; });
        Settings::kVolumeCom1.Write(config, 70);
        config.Flush();
        ASSERT_EQ(log.LinesWith("Cannot save").size(), 1u);
        // Disabled and enabled while the disk is still full: the reload keeps the change.
        config.SetPath(m_path, true);
        EXPECT_EQ(Settings::kVolumeCom1.Read(config), 70);
        EXPECT_EQ(log.LinesWith("1 settings changes not yet saved to " + m_path + " are kept").size(), 1u);
        EXPECT_EQ(ReadFile(), "[Audio]\nVolumeCOM1=50\n");
        // Space returns: the change reaches the disk with no further call.
        *full = false;
        EXPECT_EQ(fileOnceItHolds("VOLUMECOM1=70"), "\n[AUDIO]\nVOLUMECOM1=70\n");
    }
    EXPECT_TRUE(log.LinesWith("are lost").empty());

    // Given up while the disk refuses: said plainly, naming what is lost.
    const std::string other = (m_dir / "other.conf").string();
    std::ofstream(other) << "[General]\nB=2\n";
    {
        ConfigFile config;
        config.SetPath(m_path, true);
        FillDiskFor(config);
        Settings::kVolumeCom2.Write(config, 20);
        config.SetPath(other, true);
        config.Write("General", "B", "3");
        FillDiskFor(config);
    }
    const auto lost = log.LinesWith("[ERR] 1 settings changes could not be saved to ");
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_NE(lost[0].find(m_path + " and are lost: AUDIO/VOLUMECOM2"), std::string::npos) << lost[0];
    EXPECT_NE(lost[1].find(other + " and are lost: GENERAL/B"), std::string::npos) << lost[1];
}

// A choice that repeats what the file holds (the simulator echoing the volume a user interface set)
// is no change: a disk that fills before the plugin stops does not make it "lost", for the file
// holds it already.
TEST_F(ConfigFileTest, AChoiceThatRepeatsTheStoredValueIsNoChange)
{
    LogCapture log(m_dir);
    WriteFile("[Audio]\nVolumeCOM1=50\n");
    vembrel::SimulatorData simulator;
    VoiceRequests voice;
    NullUIBroadcaster ui;
    {
        ConfigFile config;
        config.SetPath(m_path, true);
        PilotSettings pilot(config, simulator, voice, ui);
        pilot.SetRadioVolume(1, 70);
        config.Flush();
        ASSERT_EQ(ReadFile(), "\n[AUDIO]\nVOLUMECOM1=70\n");
        pilot.KeepRadioVolume(1, 70);
        FillDiskFor(config);  // the disk is full as the plugin stops
    }
    EXPECT_EQ(ReadFile(), "\n[AUDIO]\nVOLUMECOM1=70\n");
    EXPECT_TRUE(log.LinesWith("are lost").empty()) << log.LinesWith("are lost")[0];
}

namespace
{
// The text of a regular file (after links); empty for anything else.
std::string FileText(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return {};
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// While it lives, a reader that opened the named pipe at `path` and waits for a writer is let go
// (it reads the end of the pipe), so a start that would block on one fails its test instead of
// hanging it.
class PipeReaderRelease
{
public:
    explicit PipeReaderRelease(std::string path)
        : m_path(std::move(path)), m_thread([this] {
              std::unique_lock<std::mutex> lock(m_mutex);
              while (!m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stop; }))
              {
                  const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0)
                      ::close(fd);
              }
          })
    {
    }
    ~PipeReaderRelease()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};
}  // namespace

// The temporary files of saves beside the settings file at `path`.
std::vector<std::string> PartialSaves(const std::string& path)
{
    std::vector<std::string> names;
    const std::string prefix = fs::path(path).filename().string() + ".tmp";
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(path).parent_path(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().compare(0, prefix.size(), prefix) == 0)
            names.push_back(it->path().string());
    return names;
}

// A Unix socket at `path`, as a program that listens there leaves it.
void SocketAt(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.c_str(), path.size());
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << std::strerror(errno);
    ::close(fd);
}

// Settings files as pilots have them when the plugin starts: what they hold is read, a change is
// saved or kept until it can be, nothing they wrote goes without a word, and what is at the
// settings file's place keeps its kind (a link stays a link; a folder, a named pipe or a socket is
// never replaced by a file; a file that cannot be read is never replaced before it can be).
TEST_F(ConfigFileTest, WhatThePilotHasAtStartIsReadAndNothingOfItVanishesUnsaid)
{
    const std::string bom = "\xEF\xBB\xBF";
    const auto fileIn = [](const fs::path& dir, const std::string& text) {
        fs::create_directories(dir);
        std::ofstream(ConfigFile::PathIn(dir), std::ios::binary) << text;
        return dir;
    };
    // The settings file of `dir` is a link to the one of `target`, which need not exist.
    const auto linkIn = [](const fs::path& dir, const fs::path& target) {
        fs::create_directories(dir);
        fs::create_symlink(ConfigFile::PathIn(target), ConfigFile::PathIn(dir));
        return dir;
    };
    struct Case
    {
        const char* what = "";
        // Makes the case's settings in its own folder; gives the settings folder.
        std::function<fs::path(const fs::path&)> prepare = {};
        int volume1 = 50;  // VolumeCOM1 as read at start
        // The settings file cannot be made: said at start, the change is lost at the stop unless
        // the pilot mends it while the plugin runs, when the change reaches it unasked.
        bool cannotMake = false;
        // The settings file is there but cannot be read: said at start, never replaced, the change
        // lost at the stop unless the pilot mends it, when the file's own values are kept beside it.
        bool cannotRead = false;
        // Made by a file's mode, which does not bind root: left out there (the socket stands in).
        bool byMode = false;
        std::function<void(const fs::path&)> mend = {};
        // Done by hand between the plugin's first save and its second.
        std::function<void(const fs::path&)> meanwhile = {};
        std::string dropped = {};             // the log's count of lines a save leaves out; empty: none
        std::vector<std::string> keeps = {};  // lines of the pilot's that the saved file still holds
    };
    const std::string shopping = "[ this is my shopping list ]\neggs\nmilk=2 litres\nbread\n";
    const std::string todo = "[todo]\ncall mum\nbuy milk = 2 litres";
    // The pilot's own settings, which a file that could not be read keeps once it can be.
    const std::string pilots = "[AUDIO]\nVOLUMECOM1=33\n[GENERAL]\nAIRCRAFTLABEL=1\n";
    const std::vector<std::string> pilotsKept = {"VOLUMECOM1=33\n", "AIRCRAFTLABEL=1\n"};
    const auto folderMade = [](const fs::path& dir) {
        fs::remove(dir);
        fs::create_directory(dir);
    };
    const auto socketIn = [](const fs::path& d) {
        fs::create_directories(d);
        SocketAt(ConfigFile::PathIn(d).string());
        return d;
    };
    const auto unreadableIn = [&](const fs::path& d) {
        fileIn(d, pilots);
        fs::permissions(ConfigFile::PathIn(d), fs::perms::none);
        return d;
    };
    const auto unsearchableIn = [&](const fs::path& d) {
        fileIn(d, pilots);
        fs::permissions(d, fs::perms::none);
        return d;
    };
    const Case cases[] = {
        {.what = "a byte-order mark",
         .prepare = [&](const fs::path& d) { return fileIn(d, bom + "[AUDIO]\nVOLUMECOM1=33\nVOLUMECOM2=22\n"); },
         .volume1 = 33},
        {.what = "a byte-order mark and Windows line ends",
         .prepare = [&](const fs::path& d) { return fileIn(d, bom + "[AUDIO]\r\nVOLUMECOM1=33\r\nVOLUMECOM2=22\r\n"); },
         .volume1 = 33},
        {.what = "a folder that does not exist", .prepare = [](const fs::path& d) { return d / "new" / "sim"; }},
        {.what = "a folder that is a file",
         .prepare =
             [](const fs::path& d) {
                 fs::create_directories(d);
                 std::ofstream(d / "sim") << "not a folder\n";
                 return d / "sim" / "inner";
             },
         .cannotMake = true},
        {.what = "a folder that is a file until later",
         .prepare =
             [](const fs::path& d) {
                 fs::create_directories(d);
                 std::ofstream(d / "sim") << "not a folder\n";
                 return d / "sim";
             },
         .cannotMake = true,
         .mend = folderMade},
        {.what = "a folder that is a link to itself",
         .prepare =
             [](const fs::path& d) {
                 fs::create_directories(d);
                 fs::create_symlink("sim", d / "sim");
                 return d / "sim";
             },
         .cannotMake = true},
        {.what = "a folder that is a link to itself until a real folder replaces it",
         .prepare =
             [](const fs::path& d) {
                 fs::create_directories(d);
                 fs::create_symlink("sim", d / "sim");
                 return d / "sim";
             },
         .cannotMake = true,
         .mend = folderMade},
        {.what = "a settings file that is a folder",
         .prepare =
             [](const fs::path& d) {
                 fs::create_directories(ConfigFile::PathIn(d));
                 return d;
             },
         .cannotMake = true},
        {.what = "a settings file that is a folder until later",
         .prepare =
             [](const fs::path& d) {
                 fs::create_directories(ConfigFile::PathIn(d));
                 return d;
             },
         .cannotMake = true,
         .mend = [](const fs::path& dir) { fs::remove(ConfigFile::PathIn(dir)); }},
        {.what = "a settings file that is a named pipe",
         .prepare =
             [](const fs::path& d) {
                 fs::create_directories(d);
                 ::mkfifo(ConfigFile::PathIn(d).c_str(), 0644);
                 return d;
             },
         .cannotMake = true},
        {.what = "a settings file that is a socket", .prepare = socketIn, .cannotMake = true},
        {.what = "a settings file that is a socket until the pilot's file is put back",
         .prepare = socketIn,
         .cannotMake = true,
         .mend =
             [&](const fs::path& dir) {
                 const fs::path back = dir / "put back";
                 std::ofstream(back) << pilots;
                 fs::rename(back, ConfigFile::PathIn(dir));
             },
         .keeps = pilotsKept},
        {.what = "a settings file that may not be read", .prepare = unreadableIn, .cannotRead = true, .byMode = true},
        {.what = "a settings file that may not be read until its mode is mended",
         .prepare = unreadableIn,
         .cannotRead = true,
         .byMode = true,
         .mend = [](const fs::path& dir) { fs::permissions(ConfigFile::PathIn(dir), fs::perms::owner_all); },
         .keeps = pilotsKept},
        {.what = "a settings folder that may not be searched",
         .prepare = unsearchableIn,
         .cannotRead = true,
         .byMode = true},
        {.what = "a settings folder that may not be searched until its mode is mended",
         .prepare = unsearchableIn,
         .cannotRead = true,
         .byMode = true,
         .mend = [](const fs::path& dir) { fs::permissions(dir, fs::perms::owner_all); },
         .keeps = pilotsKept},
        {.what = "a settings file that is a link to a synced one",
         .prepare =
             [&](const fs::path& d) {
                 fileIn(d / "synced", "[AUDIO]\nVOLUMECOM1=33\n");
                 return linkIn(d / "sim", d / "synced");
             },
         .volume1 = 33},
        {.what = "a link into a share not mounted",
         .prepare = [&](const fs::path& d) { return linkIn(d / "sim", d / "share"); },
         .cannotMake = true},
        {.what = "a link into a share mounted later",
         .prepare = [&](const fs::path& d) { return linkIn(d / "sim", d / "share"); },
         .cannotMake = true,
         .mend = [](const fs::path& dir) { fs::create_directory(dir.parent_path() / "share"); }},
        {.what = "a save an earlier run did not finish",
         .prepare =
             [&](const fs::path& d) {
                 fileIn(d, "[AUDIO]\nEFFECTS=1\nVOLUMECOM1=33\n[GENERAL]\nAIRCRAFTLABEL=0\nDISPLAYSIMMESSAGE=1\n"
                           "KIVVISIBILITYRANGE=50\n");
                 std::ofstream(ConfigFile::PathIn(d).string() + ".tmp") << "[AUDIO]\nVOLU";
                 std::ofstream(ConfigFile::PathIn(d).string() + ".tmp.4000000.1") << "[AUDIO]\nVOLUMECOM1=3";
                 return d;
             },
         .volume1 = 33},
        {.what = "a shopping list",
         .prepare = [&](const fs::path& d) { return fileIn(d, shopping); },
         .dropped = "2 lines that are no section or setting",
         .keeps = {"MILK=2 litres\n"}},
        {.what = "a to-do list",
         .prepare = [&](const fs::path& d) { return fileIn(d, todo); },
         .dropped = "1 line that is no section or setting",
         .keeps = {"MILK=2 litres\n"}},
        {.what = "comments",
         .prepare =
             [&](const fs::path& d) { return fileIn(d, "# mine\n[AUDIO]\n; club net\nVOLUMECOM1=33\n// end\n"); },
         .volume1 = 33,
         .dropped = "3 comment lines"},
        {.what = "a key set twice",
         .prepare = [&](const fs::path& d) { return fileIn(d, "[AUDIO]\nVOLUMECOM1=20\n[audio]\nvolumecom1=33\n"); },
         .volume1 = 33,
         .dropped = "1 earlier value of a key set again below it"},
        {.what = "prose added by hand while the plugin runs, no key changed",
         .prepare = [&](const fs::path& d) { return fileIn(d, "[AUDIO]\nVOLUMECOM1=33\n"); },
         .volume1 = 33,
         .meanwhile =
             [](const fs::path& dir) {
                 std::ofstream(ConfigFile::PathIn(dir), std::ios::app) << "remember: COM1 at 33 on the club net\n";
             },
         .dropped = "1 line that is no section or setting"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.byMode && ::geteuid() == 0)
            continue;
        LogCapture log(m_dir);
        const fs::path dir = c.prepare(m_dir / ("case" + std::to_string(++n)));
        const std::string path = ConfigFile::PathIn(dir).string();
        std::string before = FileText(path);
        std::error_code ec;
        const fs::file_type kind = fs::symlink_status(path, ec).type();
        const std::vector<std::string> partial = PartialSaves(path);
        {
            PipeReaderRelease release(path);
            ConfigFile config;
            config.SetRetryDelay(std::chrono::milliseconds(100));
            Settings::Open(config, ConfigFile::PathIn(dir));
            EXPECT_TRUE(PartialSaves(path).empty());
            for (const std::string& name : partial)
            {
                EXPECT_EQ(log.LinesWith("[INF] Removed " + name +
                                        ", a save of the settings that an earlier run did not finish")
                              .size(),
                          1u)
                    << name;
            }
            EXPECT_EQ(Settings::kVolumeCom1.Read(config), c.volume1);
            Settings::kVolumeCom2.Write(config, 44);
            config.Flush();
            if (c.meanwhile)
            {
                c.meanwhile(dir);
                before = FileText(path);
            }
            Settings::kKivVisibilityRange.Write(config, 40);
            config.Flush();
            EXPECT_EQ(Settings::kVolumeCom2.Read(config), 44);
            EXPECT_EQ(log.LinesWith("[ERR] Cannot create the settings file " + path + " (").size(),
                      c.cannotMake ? 1u : 0u);
            EXPECT_EQ(log.LinesWith("[ERR] Cannot read the settings file " + path + " (Permission denied)").size(),
                      c.cannotRead ? 1u : 0u);
            if (c.mend)
            {
                c.mend(dir);
                for (auto deadline = std::chrono::steady_clock::now() + 3 * ConfigFile::kRetryDelay;
                     FileText(path).find("KIVVISIBILITYRANGE=40") == std::string::npos &&
                     std::chrono::steady_clock::now() < deadline;)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        // What was at the settings file's place keeps its kind: only a missing file is made.
        if (kind == fs::file_type::symlink || (!c.mend && kind != fs::file_type::not_found))
        {
            EXPECT_EQ(fs::symlink_status(path, ec).type(), kind);
        }
        const auto errors = log.LinesWith("[ERR] ");
        if ((c.cannotMake || c.cannotRead) && !c.mend)
        {
            // The pilot's changes are named, not the defaults the start filled in.
            const auto lines = log.LinesWith("settings changes could not be saved to " + path + " and are lost: ");
            EXPECT_EQ(lines.size(), 1u);
            if (!lines.empty())
            {
                EXPECT_NE(lines[0].find("2 settings changes could not be saved to " + path +
                                        " and are lost: AUDIO/VOLUMECOM2, GENERAL/KIVVISIBILITYRANGE"),
                          std::string::npos)
                    << lines[0];
            }
            if (c.cannotRead)
            {
                // Nothing said twice, and the file as the pilot left it.
                EXPECT_EQ(errors.size(), 2u);
                fs::permissions(dir, fs::perms::owner_all);
                fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
                EXPECT_EQ(FileText(path), pilots);
            }
            else
            {
                EXPECT_FALSE(fs::is_regular_file(path, ec));
            }
            continue;
        }
        EXPECT_TRUE(log.LinesWith("are lost").empty());
        if (!c.cannotMake && !c.cannotRead)
        {
            EXPECT_TRUE(errors.empty()) << errors[0];
        }
        if (c.cannotRead)
        {
            EXPECT_EQ(errors.size(), 1u);
            EXPECT_EQ(log.LinesWith("[INF] Settings saved to " + path + " again").size(), 1u);
        }
        const std::string after = FileText(path);
        if (c.volume1 != 50)
        {
            EXPECT_NE(after.find("VOLUMECOM1=" + std::to_string(c.volume1) + "\n"), std::string::npos) << after;
        }
        for (const std::string& line : c.keeps)
        {
            EXPECT_NE(after.find(line), std::string::npos) << line << " in " << after;
        }
        EXPECT_NE(after.find("VOLUMECOM2=44\n"), std::string::npos) << after;
        EXPECT_NE(after.find("KIVVISIBILITYRANGE=40\n"), std::string::npos) << after;
        // The garbage rule has nothing to do with any of these.
        EXPECT_TRUE(log.LinesWith("is no settings file").empty());
        EXPECT_FALSE(fs::exists(path + ConfigFile::kUnreadableSuffix));
        // Lines a save leaves out are kept in the file as it was, said once, however often it saves.
        const std::string original = path + ConfigFile::kOriginalSuffix;
        const auto kept = log.LinesWith("[WRN] The settings file " + path + " holds ");
        EXPECT_EQ(kept.size(), c.dropped.empty() ? 0u : 1u);
        if (!c.dropped.empty() && !kept.empty())
        {
            EXPECT_NE(kept[0].find(" holds " + c.dropped +
                                   ", which the saved settings leave out; the file as it was is kept as " + original),
                      std::string::npos)
                << kept[0];
        }
        if (!c.dropped.empty())
        {
            EXPECT_EQ(FileText(original), before);
        }
        EXPECT_EQ(fs::exists(original), !c.dropped.empty());
        EXPECT_FALSE(fs::exists(original + "2"));
    }
}

// The file changed on disk since the plugin read it: the pilot edited it by hand while the
// simulator runs, or a second simulator on the same folder saved. A save keeps the file's own
// values for every key the plugin did not change since it read them, and says which it took.
TEST_F(ConfigFileTest, AFileChangedOnDiskKeepsItsValuesForTheKeysThePluginLeftAlone)
{
    LogCapture log(m_dir);
    WriteFile("[Audio]\nVolumeCOM1=50\nVolumeCOM2=50\nInput=Mic\n[General]\nAircraftLabel=0\nKeep=same\n");
    ConfigFile config;
    config.SetPath(m_path, true);
    Settings::kVolumeCom2.Write(config, 60);
    config.Flush();
    // By hand: COM1 and COM2 changed, the device line gone, the label switched, a key and a stray
    // line added.
    WriteFile("# mine\n[Audio]\nVolumeCOM1=70\nVolumeCOM2=65\n[General]\nAircraftLabel=1\nKeep=same\nNew=x\n"
              "stray words\n");
    const std::string edited = ReadFile();
    Settings::kVolumeCom1.Write(config, 90);  // changed by the plugin since: its own value stays
    config.Write("Audio", "PTT", "F1");
    config.Flush();
    EXPECT_EQ(ReadFile(), "\n[AUDIO]\nPTT=F1\nVOLUMECOM1=90\nVOLUMECOM2=65\n"
                          "\n[GENERAL]\nAIRCRAFTLABEL=1\nKEEP=same\nNEW=x\n");
    EXPECT_TRUE(Settings::kAircraftLabel.Read(config));
    EXPECT_EQ(config.Get("Audio", "Input", "none"), "none");
    const auto taken = log.LinesWith("[INF] The settings file " + m_path +
                                     " changed on disk since it was read; "
                                     "these settings are taken from the disk: ");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_NE(taken[0].find("from the disk: AUDIO/INPUT (removed), AUDIO/VOLUMECOM2, GENERAL/AIRCRAFTLABEL, "
                            "GENERAL/NEW"),
              std::string::npos)
        << taken[0];
    EXPECT_EQ(FileText(m_path + ConfigFile::kOriginalSuffix), edited);  // the stray line is kept
    // Nothing changed on disk since: nothing taken again.
    Settings::kVolumeCom1.Write(config, 91);
    config.Flush();
    EXPECT_EQ(log.LinesWith("taken from the disk").size(), 1u);

    // Two simulators on one folder: each save keeps what the other saved.
    ConfigFile first, second;
    first.SetPath(m_path, true);
    second.SetPath(m_path, true);
    Settings::kVolumeCom1.Write(first, 11);
    first.Flush();
    Settings::kVolumeCom2.Write(second, 22);
    second.Flush();
    first.Write("Audio", "PTT", "F2");
    first.Flush();
    const std::string both = ReadFile();
    for (const char* line : {"VOLUMECOM1=11\n", "VOLUMECOM2=22\n", "PTT=F2\n"})
        EXPECT_NE(both.find(line), std::string::npos) << line << " in " << both;
}

namespace
{
// A value of the setting's type other than its default, one the setting takes.
template <typename T>
typename Settings::Setting<T>::Value OtherThanDefault(const Settings::Setting<T>& setting)
{
    if constexpr (std::is_same_v<T, bool>)
        return !setting.defaultValue;
    else if constexpr (std::is_same_v<T, int>)
    {
        const int up = setting.bounds.Nearest(setting.defaultValue + 1);
        return up != setting.defaultValue ? up : setting.bounds.Nearest(setting.defaultValue - 1);
    }
    else
        return std::string(setting.defaultValue) + "-other";
}
}  // namespace

// A change that lands while a save runs (between its read of the file and its rename): the pilot's
// hand, or a second simulator's save into the same folder. The save notices it, takes it as it takes
// any hand edit, and replaces nothing it did not read; each writer has a temporary file of its own.
TEST_F(ConfigFileTest, AChangeThatLandsWhileASaveRunsIsTakenAsAHandEditIs)
{
    const std::string start = "[Audio]\nVolumeCOM1=50\nVolumeCOM2=50\n";
    const std::string byHand = "# turned down by hand\n[Audio]\nVolumeCOM1=50\nVolumeCOM2=65\n";
    for (const SettingsDisk::Step step :
         {SettingsDisk::Step::Write, SettingsDisk::Step::Sync, SettingsDisk::Step::Rename})
    {
        for (const bool otherSimulator : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "step " << static_cast<int>(step)
                                            << (otherSimulator ? ", a second simulator's save" : ", a hand edit"));
            LogCapture log(m_dir);
            for (const std::string& name : PartialSaves(m_path))
                fs::remove(name);
            fs::remove(m_path + ConfigFile::kOriginalSuffix);
            WriteFile(start);
            int landed = 0;
            std::vector<std::string> temporaries;
            ConfigFile other, config;
            config.SetPath(m_path, true);
            other.SetPath(m_path, true);
            Settings::kVolumeCom1.Write(config, 70);
            Settings::kVolumeCom2.Write(other, 22);
            config.SetDiskFault([&](SettingsDisk::Step at) {
                if (at == step && landed++ == 0)
                {
                    if (otherSimulator)
                        other.Flush();
                    else
                        WriteFile(byHand);
                    temporaries = PartialSaves(m_path);
                }
                return 0;
            });
            config.Flush();
            EXPECT_EQ(landed, 2) << "the save did not start again from the change";
            const std::string expected = otherSimulator ? "\n[AUDIO]\nVOLUMECOM1=70\nVOLUMECOM2=22\n"
                                                        : "\n[AUDIO]\nVOLUMECOM1=70\nVOLUMECOM2=65\n";
            EXPECT_EQ(ReadFile(), expected);
            EXPECT_EQ(Settings::kVolumeCom2.Read(config), otherSimulator ? 22 : 65);
            const auto taken = log.LinesWith("changed on disk since it was read; these settings are taken from the "
                                             "disk: AUDIO/VOLUMECOM2");
            EXPECT_EQ(taken.size(), 1u);
            EXPECT_TRUE(log.LinesWith("Cannot save").empty()) << log.LinesWith("Cannot save")[0];
            EXPECT_TRUE(PartialSaves(m_path).empty());
            // The save's own temporary file, there while the change landed, was no other's.
            EXPECT_EQ(temporaries.size(), 1u);
            // What the hand wrote that the saved file leaves out is kept beside it.
            EXPECT_EQ(FileText(m_path + ConfigFile::kOriginalSuffix), otherSimulator ? "" : byHand);
        }
    }

    // A start clears what killed saves left, never the temporary file of a save still running.
    WriteFile(start);
    const std::string running = m_path + ".tmp.4000000.7";
    const int fd = ::open(running.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    std::ofstream(m_path + ".tmp.4000000.8") << "[AUDIO]\nVOL";
    {
        ConfigFile started;
        Settings::Open(started, m_path);
    }
    EXPECT_EQ(PartialSaves(m_path), std::vector<std::string>{running});
    ::close(fd);
}

// The table names every setting once, the start writes each default it writes as the table declares
// it, and every setting reads back what was written and saved.
TEST_F(ConfigFileTest, EverySettingHasOneNameAndOneDefault)
{
    std::set<std::string> names;
    Settings::ForEach([&](const auto& setting) {
        const std::string name = SettingsText::Name(setting.section) + "/" + SettingsText::Name(setting.key);
        EXPECT_TRUE(names.insert(name).second) << name << " is named twice";
    });

    const fs::path dir = m_dir / "start";
    {
        ConfigFile started;
        Settings::Open(started, ConfigFile::PathIn(dir));
    }
    const SettingsText::Sections written = SettingsText::Parse(FileText(ConfigFile::PathIn(dir))).sections;
    Settings::ForEach([&](const auto& setting) {
        using Value = typename std::decay_t<decltype(setting)>::Value;
        const std::string section = SettingsText::Name(setting.section), key = SettingsText::Name(setting.key);
        const auto s = written.find(section);
        const bool atStart = (setting.writers & Settings::kAtStart) != 0;
        ASSERT_EQ(s != written.end() && s->second.count(key) != 0, atStart) << section << "/" << key;
        if (atStart)
        {
            EXPECT_EQ(s->second.at(key), Settings::detail::Text(Value(setting.defaultValue))) << section << "/" << key;
        }
    });

    LogCapture log(m_dir);
    {
        ConfigFile saved;
        saved.SetPath(m_path, true, ConfigFile::IfMissing::Empty);
        Settings::ForEach([&](const auto& setting) { setting.Write(saved, OtherThanDefault(setting)); });
        saved.Flush();
    }
    ConfigFile read;
    read.SetPath(m_path, false);
    Settings::ForEach([&](const auto& setting) {
        using Value = typename std::decay_t<decltype(setting)>::Value;
        const Value other = OtherThanDefault(setting);
        EXPECT_NE(other, Value(setting.defaultValue)) << setting.key;
        EXPECT_EQ(setting.Read(read), other) << setting.section << "/" << setting.key;
    });
    EXPECT_TRUE(log.LinesWith("[WRN]").empty()) << log.LinesWith("[WRN]")[0];
}
