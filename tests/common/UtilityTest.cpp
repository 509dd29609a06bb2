// Text, number, geo, clock and process helpers.
#include "common/EndianUtility.h"
#include "common/GeoUtility.h"
#include "common/MathUtility.h"
#include "common/ProcessUtility.h"
#include "common/StringUtility.h"
#include "common/SystemUtility.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>

using Pieces = std::vector<std::string>;

TEST(StringUtility, Trim)
{
    std::string s = " \t\r\n a b \t";
    StringUtility::Trim(s);
    EXPECT_EQ(s, "a b");
    std::string blanks = " \t \t";
    StringUtility::Trim(blanks);
    EXPECT_EQ(blanks, "");
}

// Any single character of the delimiter text splits. Empty pieces are kept except one at the very
// end: "::" cuts into three empty pieces and yields two, "a:b:" yields "a" and "b", and the empty
// text yields none. Without delimiters the text comes back whole.
TEST(StringUtility, ExplodeTable)
{
    struct Case
    {
        std::string text, delimiters;
        Pieces expected;
    };
    const Case cases[] = {
        {"a:b::c", ":", {"a", "b", "", "c"}},
        {":a", ":", {"", "a"}},
        {"a:b:", ":", {"a", "b"}},
        {"", ":", {}},
        {"abc", ":", {"abc"}},
        {"abc", "", {"abc"}},
        {"a;b,c", ",;", {"a", "b", "c"}},
        {" a | b ", "|", {" a ", " b "}},  // no trimming
        {"1|2|", "|", {"1", "2"}},
        {"::", ":", {"", ""}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(StringUtility::Explode(c.text, c.delimiters), c.expected) << c.text;
        EXPECT_EQ(StringUtility::ExplodeNoTrim(c.text, c.delimiters), c.expected) << c.text;
    }
}

TEST(StringUtility, EndsWith)
{
    EXPECT_TRUE(StringUtility::EndsWith("", ""));
    EXPECT_TRUE(StringUtility::EndsWith("abc", ""));
    EXPECT_TRUE(StringUtility::EndsWith("abc", "bc"));
    EXPECT_FALSE(StringUtility::EndsWith("bc", "abc"));
    EXPECT_FALSE(StringUtility::EndsWith("abc", "ab"));
}

TEST(StringUtility, FormatCutsAt511Bytes)
{
    const std::string long600(600, 'x');
    const std::string formatted = StringUtility::Format("%s", long600.c_str());
    EXPECT_EQ(formatted, std::string(511, 'x'));
    // The double nearest to 1.005 lies slightly below it, so two decimals give 1.00, not 1.01.
    EXPECT_EQ(StringUtility::Format("%d|%s|%.2f", 7, "ab", 1.005), "7|ab|1.00");
    EXPECT_EQ(StringUtility::FormatUnbounded("%s", long600.c_str()).size(), 600u);
}

TEST(StringUtility, ReplaceAll)
{
    std::string s = "a:b:c";
    StringUtility::ReplaceAll(s, ":", "$C");
    EXPECT_EQ(s, "a$Cb$Cc");
    // The replacement contains the search text, so the scan must go on behind what it inserted;
    // searching that again would never end.
    std::string dollars = "$a$";
    StringUtility::ReplaceAll(dollars, "$", "$$");
    EXPECT_EQ(dollars, "$$a$$");
    // Matches are taken from the left without overlap: "aa" at index 0 becomes "b" and the single
    // "a" left over stays.
    std::string overlap = "aaa";
    StringUtility::ReplaceAll(overlap, "aa", "b");
    EXPECT_EQ(overlap, "ba");
    std::string unchanged = "abc";
    StringUtility::ReplaceAll(unchanged, "", "x");
    EXPECT_EQ(unchanged, "abc");
}

TEST(StringUtility, StringToUpperTouchesOnlyAscii)
{
    std::string s = "ab1z_\xC3\xA9";
    StringUtility::StringToUpper(s);
    EXPECT_EQ(s, "AB1Z_\xC3\xA9");
}

TEST(StringUtility, HashIsMurmurHash64AWithFixedSeed)
{
    // Values of the published MurmurHash64A with seed 0xc70f6907, computed independently.
    EXPECT_EQ(StringUtility::Hash(""), 0x553e93901e462a6eULL);
    // The algorithm takes blocks of 8 bytes and then a tail: the lengths 1, 3 and 6 use the tail
    // alone, 12 uses one block and 4 tail bytes, and 16 uses two blocks with no tail.
    EXPECT_EQ(StringUtility::Hash("a"), 0x454ddee488c1ed6bULL);
    EXPECT_EQ(StringUtility::Hash("abc"), 0x32d82bf8ed3dba39ULL);
    EXPECT_EQ(StringUtility::Hash("SWR123"), 0x659a18110c1b0c98ULL);
    EXPECT_EQ(StringUtility::Hash("hello world!"), 0x5b83cb3a55a9669fULL);
    EXPECT_EQ(StringUtility::Hash("zarn_vembrel_xpl"), 0x3d41fbaf9f4634f8ULL);
}

TEST(StringUtility, ParseIntegers)
{
    int32_t i = 0;
    EXPECT_TRUE(StringUtility::ParseInt32("  -42abc", i));
    EXPECT_EQ(i, -42);
    EXPECT_TRUE(StringUtility::ParseInt32("+7", i));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(StringUtility::ParseInt32("2147483647", i));
    EXPECT_EQ(i, INT32_MAX);
    // A marker value: the four failing calls below must leave the output alone, which the last
    // check on i shows.
    i = 5;
    EXPECT_FALSE(StringUtility::ParseInt32("2147483648", i));
    EXPECT_FALSE(StringUtility::ParseInt32("abc", i));
    EXPECT_FALSE(StringUtility::ParseInt32("", i));
    EXPECT_FALSE(StringUtility::ParseInt32("-", i));
    EXPECT_EQ(i, 5);

    uint64_t u = 0;
    EXPECT_TRUE(StringUtility::ParseUInt64("18446744073709551615", u));
    EXPECT_EQ(u, UINT64_MAX);
    // A minus sign is accepted and wraps modulo 2^64, as strtoull does, so -1 becomes the largest
    // value.
    EXPECT_TRUE(StringUtility::ParseUInt64("-1", u));
    EXPECT_EQ(u, UINT64_MAX);
    EXPECT_FALSE(StringUtility::ParseUInt64("18446744073709551616", u));
    EXPECT_FALSE(StringUtility::ParseUInt64("x1", u));
}

TEST(StringUtility, ParseDouble)
{
    double d = 0;
    EXPECT_TRUE(StringUtility::ParseDouble("48.353783", d));
    EXPECT_DOUBLE_EQ(d, 48.353783);
    EXPECT_TRUE(StringUtility::ParseDouble(" -1.5e3xyz", d));
    EXPECT_DOUBLE_EQ(d, -1500.0);
    EXPECT_TRUE(StringUtility::ParseDouble("1,5", d));  // stops at the comma
    EXPECT_DOUBLE_EQ(d, 1.0);
    EXPECT_FALSE(StringUtility::ParseDouble("1e999", d));
    EXPECT_FALSE(StringUtility::ParseDouble("", d));
    EXPECT_FALSE(StringUtility::ParseDouble("abc", d));
}

TEST(EndianUtility, LittleEndianHost)
{
    // Asked twice because a second call must agree with the first. The test passes only on a
    // little-endian host.
    EXPECT_FALSE(EndianUtility::IsPlatformBigEndian());
    EXPECT_FALSE(EndianUtility::IsPlatformBigEndian());
}

TEST(MathUtility, RoundDoubleDecimals)
{
    EXPECT_DOUBLE_EQ(MathUtility::RoundDoubleDecimals(1.23456, 2), 1.23);
    // With zero or negative decimals the value comes back unrounded.
    EXPECT_DOUBLE_EQ(MathUtility::RoundDoubleDecimals(2.5, 0), 2.5);
    EXPECT_DOUBLE_EQ(MathUtility::RoundDoubleDecimals(2.5, -1), 2.5);
    EXPECT_DOUBLE_EQ(MathUtility::RoundDoubleDecimals(-1.23455, 4), -1.2346);  // half away from zero
    EXPECT_DOUBLE_EQ(MathUtility::RoundDoubleDecimals(48.123456789, 4), 48.1235);
}

TEST(MathUtility, PowerTable)
{
    struct Case
    {
        double x, y, expected;
    };
    // A negative base keeps its sign outside a fractional power: -4 to the 0.5 is -2, where
    // std::pow gives NaN, while -2 to the 2 is 4. With the tolerance of 1e-9, the 0 expected for
    // 1e-16 cubed would also accept the exact 1e-48.
    const Case cases[] = {
        {0, 0, 1},  {0, 2, 0},     {1e-16, 3, 0}, {2, -1, 0.5},  {-8, 1, -8},    {-2, 3, -8},
        {-2, 2, 4}, {-4, 0.5, -2}, {3, 1e-16, 1}, {2, 10, 1024}, {-2, -2, 0.25}, {9, 0.5, 3},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MathUtility::Power(c.x, c.y), c.expected, 1e-9) << c.x << "^" << c.y;
}

TEST(MathUtility, Clip)
{
    EXPECT_EQ(MathUtility::Clip(5, 10, 1), 10);  // min tested first
    EXPECT_EQ(MathUtility::Clip(0, 10, 1), 10);
    EXPECT_EQ(MathUtility::Clip(-1, 0, 1), 0);
    EXPECT_EQ(MathUtility::Clip(2, 0, 1), 1);
    EXPECT_EQ(MathUtility::Clip(0.5, 0, 1), 0.5);
}

TEST(MathUtility, AngleRanges)
{
    struct Case
    {
        double in, to360, to180;
    };
    // Both 0 and 360 stay as they are in the first range. 7210 is 20 turns plus 10, so it gives
    // 10; -7210 leaves -10, which becomes 350 in the first range and stays -10 in the second.
    const Case cases[] = {
        {0.0, 0.0, 0.0},        {360.0, 360.0, 0.0},    {-10.0, 350.0, -10.0}, {370.0, 10.0, 10.0},
        {190.0, 190.0, -170.0}, {-190.0, 170.0, 170.0}, {7210.0, 10.0, 10.0},  {-7210.0, 350.0, -10.0},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(MathUtility::Normalise360(c.in), c.to360, 1e-9) << c.in;
        EXPECT_NEAR(MathUtility::Normalise180(c.in), c.to180, 1e-9) << c.in;
    }
    // Values that are not finite come back as they are instead of looping for ever.
    EXPECT_TRUE(std::isnan(MathUtility::Normalise360(NAN)));
    EXPECT_TRUE(std::isinf(MathUtility::Normalise360(INFINITY)));
    EXPECT_TRUE(std::isinf(MathUtility::Normalise180(-INFINITY)));
    // At this size subtracting 360 does not change a double, so stepping down turn by turn would
    // never end.
    EXPECT_NEAR(MathUtility::Normalise360(1e300), std::fmod(1e300, 360.0), 1e-6);
}

TEST(GeoUtility, DistanceInNauticalMiles)
{
    EXPECT_NEAR(GeoUtility::GetDistanceNm(10, 20, 11, 20), 60.0, 1e-9);
    EXPECT_DOUBLE_EQ(GeoUtility::GetDistanceNm(48.35, 11.78, 48.35, 11.78), 0.0);
    EXPECT_NEAR(GeoUtility::GetDistanceNm(0, 0, 0, 180), 180 * 60.0, 1e-6);
    // Across the 180th meridian the points are 1 degree apart, not 359, and a degree is 60
    // nautical miles.
    EXPECT_NEAR(GeoUtility::GetDistanceNm(0, 179.5, 0, -179.5), 60.0, 1e-6);
}

TEST(SystemUtility, ClockAndTestHooks)
{
    // The clock hooks are shared by the whole process, so whatever an earlier test set is cleared
    // first.
    SystemUtility::ClearTestClock();
    SystemUtility::SetTestClock(1'000'000);
    SystemUtility::InitTimer();
    EXPECT_EQ(SystemUtility::GetTimerMilliseconds(), 0);
    SystemUtility::AdvanceTestClock(1500);
    EXPECT_EQ(SystemUtility::GetTimerMilliseconds(), 1500);
    SystemUtility::ClearTestClock();

    // Real clock: the origin is now, the value small and not behind.
    SystemUtility::InitTimer();
    const int64_t t0 = SystemUtility::GetTimerMilliseconds();
    EXPECT_GE(t0, 0);
    EXPECT_LT(t0, 1000);
    // The offset is added to the reading while the origin stays, and ClearTestClock takes it away
    // again.
    SystemUtility::SetClockOffsetMilliseconds(60'000);
    EXPECT_GE(SystemUtility::GetTimerMilliseconds(), 60'000);
    SystemUtility::ClearTestClock();
    EXPECT_LT(SystemUtility::GetTimerMilliseconds(), 60'000);
}

TEST(ProcessUtility, ExecutableDirectory)
{
    const std::filesystem::path dir = ProcessUtility::GetCurrentExecutableDirectory();
    // An empty path would make the lookup below relative to the working directory, so the test
    // stops here.
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    // Holds only while the test program keeps this file name.
    EXPECT_TRUE(std::filesystem::exists(dir / "common_utility_test"));
}
