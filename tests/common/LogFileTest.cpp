// A program's log file: instances that start in the same second never write into one file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <stdlib.h>

#include "common/LogFile.h"

namespace
{
// Checks that LogFile::claimFreeName finds an unused name and creates the file at once, so that a
// following call moves on to the next number. TempFolder gives each test a new directory and
// deletes it with its contents at the end of the scope. An existing log must keep its text, and a
// folder that cannot be used yields an empty path.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvelin_logfile_XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so the string must be writable and
        // afterwards holds the real path.
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}

TEST(LogFile, NamesAlreadyInUseAreNeverTakenOver)
{
    TempFolder folder;
    const std::string stem = "zarn_yarvik_20261214_110000";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a name is claimed.
    std::ofstream(folder.path() / (stem + ".log")) << "the running instance's lines\n";

    const std::filesystem::path second = LogFile::claimFreeName(folder.path(), stem);
    const std::filesystem::path third = LogFile::claimFreeName(folder.path(), stem);

    EXPECT_EQ(second.filename(), stem + "_2.log");
    EXPECT_EQ(third.filename(), stem + "_3.log");
    EXPECT_TRUE(std::filesystem::exists(third));  // claimed at once, before anyone writes to it
    EXPECT_EQ(readAll(folder.path() / (stem + ".log")), "the running instance's lines\n");
}

TEST(LogFile, AFolderThatCannotBeWrittenGivesNoFile)
{
    TempFolder folder;
    EXPECT_TRUE(LogFile::claimFreeName(folder.path() / "missing", "zarn_yarvik_x").empty());
}
