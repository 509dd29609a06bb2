// Version texts, their order, and the download endpoints chosen by the plugin's simulator type.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

#include "QtTestSupport.h"
#include "protocol/VembrelUIProtocol.h"
#include "yarvik/web/SoftwareVersion.h"
#include "yarvik/web/ZarnApi.h"

// Checks how a version text is split into numbers and suffix, how versions compare, how list
// entries are read from JSON, and which download endpoints ZarnApi picks. The version tests work
// on objects of their own. The endpoint test instead goes through the simulator type set
// statically on VembrelUIProtocol, which one ZarnApi follows from call to call, so the type has to
// be set before an endpoint is asked for.
YARVIK_TEST_APP_ENVIRONMENT;

namespace
{
TEST(SoftwareVersionTest, VersionTextsAreFoundWhereTheyStand)
{
    struct Row
    {
        const char* text;
        const char* version;
        const char* suffix;
        std::array<int, 4> numbers;
    };
    // The version may stand inside other text. Leading zeros stay in the text but not in the
    // number: 032 is kept and counts as 32. Only a and b are taken as suffix here, so the c is
    // dropped. Three numbers are no version at all, and a part too big for an int becomes 0 while
    // its text stays.
    const Row rows[] = {
        {"1.13.0.32", "1.13.0.32", "", {1, 13, 0, 32}},
        {"1.13.0.33b", "1.13.0.33", "b", {1, 13, 0, 33}},
        {"Tarvelin v1.14.0.0a (test)", "1.14.0.0", "a", {1, 14, 0, 0}},
        {"1.13.0.032", "1.13.0.032", "", {1, 13, 0, 32}},
        {"1.13.0.32c", "1.13.0.32", "", {1, 13, 0, 32}},
        {"1.13.0", "", "", {0, 0, 0, 0}},
        {"1.99999999999.0.1", "1.99999999999.0.1", "", {1, 0, 0, 1}},
        {"", "", "", {0, 0, 0, 0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        const SoftwareVersion version{QString(row.text)};
        EXPECT_EQ(version.version(), row.version);
        EXPECT_EQ(version.versionSuffix(), row.suffix);
        EXPECT_EQ(version.numbers(), row.numbers);
        // An id of -1 and the name "current" mark a version made from a bare text, not from a list
        // entry.
        EXPECT_EQ(version.id(), -1);
        EXPECT_EQ(version.name(), "current");
        EXPECT_FALSE(version.valid());
    }
}

TEST(SoftwareVersionTest, ListEntriesOrderByNumbersThenReleaseBetaAlpha)
{
    // The constructor takes the suffix before the version; the helper turns them round so that
    // rows read naturally.
    const auto entry = [](const char* version, const char* suffix) {
        return std::make_unique<SoftwareVersion>(1, "Tarvelin", suffix, version, true, "");
    };
    struct Row
    {
        const char* left;
        const char* leftSuffix;
        const char* right;
        const char* rightSuffix;
        bool greater;
        bool equal;
    };
    const Row rows[] = {
        {"1.13.0.33", "", "1.13.0.32", "", true, false},   {"1.13.0.32", "", "1.13.0.32", "b", true, false},
        {"1.13.0.32", "b", "1.13.0.32", "a", true, false}, {"1.13.0.32", "a", "1.13.0.32", "b", false, false},
        {"1.14.0.0", "a", "1.13.0.32", "", true, false},   {"1.13.0.32", "", "1.13.0.032", "", false, false},
        {"1.13.0.032", "", "1.13.0.32", "", false, false}, {"1.13.0.32", "", "1.13.0.32", "", false, true},
        {"1.13.0.32", "a", "1.13.0.32", "a", false, true}, {"0.0.0.1", "", "1.13.0", "", true, false},
        {"1.13.0.32.1", "", "0.0.0.0", "", false, false},  {"1..0.5", "", "0.0.0.4", "", true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.left) + row.leftSuffix + " vs " + row.right + row.rightSuffix);
        const auto left = entry(row.left, row.leftSuffix);
        const auto right = entry(row.right, row.rightSuffix);
        EXPECT_EQ(*left > *right, row.greater);
        EXPECT_EQ(*left == *right, row.equal);
        EXPECT_EQ(*left != *right, !row.equal);
    }
    // The list entry keeps its text even when it has no four numbers.
    EXPECT_EQ(entry("1.13.0", "")->version(), "1.13.0");
    EXPECT_EQ(entry("1.13.0", "")->numbers(), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(entry("1.13.0.33", "b")->fullVersion(), "1.13.0.33b");
}

TEST(SoftwareVersionTest, ReadsListEntriesOfAnyShape)
{
    // The caller owns what fromJson returns; the unique_ptr deletes it.
    const auto read = [](const char* json) {
        return std::unique_ptr<SoftwareVersion>(SoftwareVersion::fromJson(QJsonDocument::fromJson(json).object()));
    };
    const auto full = read(
        R"({"id":7,"name":"Tarvelin","versionSuffix":"b","version":"1.13.0.40","valid":true,"changeLog":"Fixes"})");
    EXPECT_EQ(full->id(), 7);
    EXPECT_EQ(full->fullVersion(), "1.13.0.40b");
    EXPECT_TRUE(full->valid());
    EXPECT_EQ(full->changeLog(), "Fixes");
    const auto odd = read(R"({"id":"7","name":3,"version":1.13,"valid":"true"})");
    EXPECT_EQ(odd->id(), 0);
    EXPECT_EQ(odd->name(), "");
    EXPECT_EQ(odd->version(), "");
    EXPECT_FALSE(odd->valid());
}

TEST(DownloadEndpointTest, EndpointsFollowTheSimulatorType)
{
    ensureApp();
    ZarnApi api(nullptr);
    struct Row
    {
        uint32_t type;
        int vembrelType;  // 0: none
        int yarvikType;
    };
    // Types 1, 2 and 4 have a vembrel endpoint each but share the yarvik endpoint of type 6. Type
    // 5 has its own for both, and 0 and 7 get a null pointer, compared as 0.
    const Row rows[] = {{0, 0, 0}, {1, 1, 6}, {2, 2, 6}, {4, 4, 6}, {5, 5, 5}, {6, 6, 6}, {7, 0, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.type);
        VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SimulatorType(row.type));
        SoftwareDownloadEndpoint* vembrel = api.vembrelEndpoint();
        SoftwareDownloadEndpoint* yarvik = api.yarvikEndpoint();
        EXPECT_EQ(vembrel ? int(vembrel->simulatorType()) : 0, row.vembrelType);
        EXPECT_EQ(yarvik ? int(yarvik->simulatorType()) : 0, row.yarvikType);
    }
    VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SimulatorType(1));
    SoftwareDownloadEndpoint* first = api.vembrelEndpoint();
    const QString base = api.baseUrl() + "/v2/softwares/tarvelin/";
    EXPECT_EQ(first->releaseUrl(), base + "52/files");
    // The last letter picks the software id: a gives 89, b gives 80. A capital B is no suffix and
    // falls back to the release, 52.
    EXPECT_EQ(first->urlForVersion("1.13.0.33a"), base + "89/files");
    EXPECT_EQ(first->urlForVersion("1.13.0.33b"), base + "80/files");
    EXPECT_EQ(first->urlForVersion("1.13.0.33B"), base + "52/files");
    EXPECT_EQ(api.yarvikEndpoint()->downloadUrlForVersion("1.14.0.0b"), base + "76/files/latest/download");
    // The type outlives this test, so it is put back to unknown for whatever runs next in the same
    // process.
    VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_UNKNOWN);
}
}
