// Numbers are written and read as in the C locale even when the process runs under a locale
// whose decimal point is a comma (the user-interface program adopts the user's locale).
#include "common/LogUtility.h"
#include "common/StringUtility.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace
{
// Finds a comma-decimal locale: installed, or compiled from the system's locale sources into a
// temporary folder (LOCPATH) when only those are present.
class CommaLocale
{
public:
    CommaLocale()
    {
        if (Try())
            return;
        if (std::system("command -v localedef >/dev/null 2>&1") != 0)
            return;
        m_dir = std::make_unique<TempDir>();
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (m_dir->Path() / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) > 1)  // 1 means warnings only
            return;
        setenv("LOCPATH", m_dir->Path().c_str(), 1);
        Try();
    }
    ~CommaLocale() { unsetenv("LOCPATH"); }

    const char* Name() const { return m_name; }

private:
    bool Try()
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
        {
            if (std::setlocale(LC_NUMERIC, name) != nullptr)
            {
                m_name = name;
                return true;
            }
        }
        return false;
    }

    const char* m_name = nullptr;
    std::unique_ptr<TempDir> m_dir;
};
}  // namespace

TEST(Locale, NumbersIgnoreACommaDecimalLocale)
{
    CommaLocale locale;
    if (locale.Name() == nullptr)
        GTEST_SKIP() << "no comma-decimal locale available (install the Debian package 'locales')";

    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale " << locale.Name() << " did not take effect";

    EXPECT_EQ(StringUtility::Format("%f", 48.353783), "48.353783");
    EXPECT_EQ(StringUtility::FormatUnbounded("%f|%.2f", -1.5, 0.25), "-1.500000|0.25");
    double value = 0;
    EXPECT_TRUE(StringUtility::ParseDouble("48.353783", value));
    EXPECT_DOUBLE_EQ(value, 48.353783);

    TempDir dir;
    LogUtility log;
    log.SetLogPath(dir.Path() / "a.log");
    testing::internal::CaptureStderr();
    log.Info("altitude %f", 1234.5);
    testing::internal::GetCapturedStderr();
    std::ifstream in(dir.Path() / "a.log");
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_NE(content.str().find("altitude 1234.500000"), std::string::npos) << content.str();

    // The caller's locale is left as it was.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");
    std::setlocale(LC_NUMERIC, "C");
}
