// The Kiv lists: their three sources in order (the user's file, the web reply, the shipped list
// after a failed request), malformed input, the limits on the user's file, and the lookups.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "ModelTestSupport.h"
#include "RecordingZarnApi.h"
#include "yarvik/models/KivAircraftListModel.h"
#include "yarvik/models/SearchModel.h"

namespace
{
// Fills a KivAircraftListModel from its sources and checks the aircraft types, one per row, and
// the KivListModel of liveries behind each row. The api's authorized signal starts the loading: a
// user file in the working directory is read at once, otherwise the api is asked and answers with
// kivListReceived or kivListRequestFailed, and the failure brings in the shipped list. Once types
// are present, later answers change nothing. Several tests skip the login and call load or emit
// the answer themselves.
constexpr const char* WebReply = R"([
  {"icaoCode": "A320", "iataCode": "320", "model": "A320-200", "manufacture": {"id": 1, "name": "Airbus"},
   "aircraftTextures": [
     {"id": 10, "kivId": "A320DLH", "name": "Lufthansa", "airlineId": 3, "active": true},
     {"id": 11, "kivId": "A320AFR", "name": "Air France", "active": false}]},
  {"icaoCode": "B738", "model": "737-800", "manufacture": {"name": "Boeing"},
   "aircraftTextures": [{"kivId": 738, "name": "numeric id"}]},
  {"icaoCode": "ZZZC", "model": "Follow me", "manufacture": "not an object"}
])";

// Runs each test in a working directory of its own, where "data/kivList.xml" may be written.
class KivListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApp();
        ASSERT_TRUE(dir.isValid());
        // The working directory belongs to the whole process, so the old one is kept to be
        // restored for the tests that follow.
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        tester = checkModel(&list);
    }
    // Runs before the members are destroyed, so the process has left the temporary directory when
    // QTemporaryDir removes it.
    void TearDown() override { QDir::setCurrent(previous); }

    // Opening with WriteOnly truncates, so a second call replaces the file. A failed ASSERT in
    // here ends only this helper, not the calling test.
    void writeUserList(const QByteArray& xml)
    {
        QDir().mkpath("data");
        QFile file("data/kivList.xml");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(xml);
    }
    QStringList codes() const
    {
        QStringList out;
        for (int row = 0; row < list.count(); ++row)
            out << list.get(row).toMap().value("code").toString();
        return out;
    }
    // Sums the liveries over all types, which shows lost or doubled ones without naming them.
    int liveries() const
    {
        int total = 0;
        for (int row = 0; row < list.count(); ++row)
            total += list.getKivListModelByIndex(row)->count();
        return total;
    }

    QTemporaryDir dir;
    QString previous;
    RecordingZarnApi api;
    KivAircraftListModel list{&api};
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(KivListsTest, UserFileComesFirstAndItsTexturesFollowTheLastAircraft)
{
    // The LOST texture has no aircraft to follow and is dropped, which leaves the two of A320 and
    // the one of C172: three liveries.
    writeUserList(R"(<?xml version="1.0"?>
<kiv>
  <texture kiv_name="LOST" name="before any aircraft"/>
  <aircraft designator="A320" name="A320-200" manufacturer="Airbus">
    <texture kiv_name="A320DLH" name="Lufthansa"/>
    <texture kiv_name="A320BAW" name="British Airways"/>
  </aircraft>
  <aircraft designator="C172" name="Skyhawk"/>
  <group><texture kiv_name="C172X" name="outside the aircraft element"/></group>
</kiv>)");
    QSignalSpy loaded(&list, &KivAircraftListModel::kivListLoaded);
    QSignalSpy webFailure(&api, &ZarnApi::kivListRequestFailed);
    LogCapture log;
    // The file is read within this call, so the checks below need no waiting.
    emit api.authorized();

    EXPECT_EQ(codes(), (QStringList{"A320", "C172"}));
    EXPECT_EQ(list.get(1).toMap(), (QVariantMap{{"name", "Skyhawk"}, {"code", "C172"}, {"manufacturer", ""}}));
    KivListModel* a320 = list.getKivListModelByAircraftCode("A320");
    ASSERT_TRUE(a320);
    EXPECT_EQ(a320->count(), 2);
    EXPECT_EQ(a320->get(1).toMap().value("kivName").toString(), "A320BAW");
    EXPECT_EQ(a320->get(1).toMap().value("display").toString(), "British Airways");
    EXPECT_EQ(list.getKivListModelByIndex(1)->kivIndex("C172X"), 0);  // nesting is not checked
    EXPECT_EQ(liveries(), 3);
    // Reading the user's file does not raise kivListLoaded, unlike the web reply and the shipped
    // list.
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_EQ(webFailure.count(), 0);  // the web API was not asked
    EXPECT_TRUE(log.contains("Initialise KIV list from user defined kivList.xml"));

    // A later login finds the list filled.
    log.clear();
    emit api.authorized();
    EXPECT_TRUE(log.contains("KIV list already loaded"));
    EXPECT_EQ(list.count(), 2);
}

TEST_F(KivListsTest, WebReplyFillsTheListAndLaterAnswersAreIgnored)
{
    QSignalSpy loaded(&list, &KivAircraftListModel::kivListLoaded);
    // Emitting the signal directly stands for the answer, so no network is involved.
    emit api.kivListReceived(QJsonDocument::fromJson(WebReply));
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(codes(), (QStringList{"A320", "B738", "ZZZC"}));
    EXPECT_EQ(list.get(0).toMap(), (QVariantMap{{"name", "A320-200"}, {"code", "A320"}, {"manufacturer", "Airbus"}}));
    // The manufacture of this type is a string instead of an object, which gives an empty name and
    // does not cost the type its row.
    EXPECT_EQ(list.get(2).toMap().value("manufacturer").toString(), "");

    KivListModel* a320 = list.getKivListModelByIndex(0);
    EXPECT_EQ(a320->count(), 2);  // the inactive livery is listed too
    EXPECT_EQ(a320->getKivByName("A320AFR")->description(), "Air France");
    EXPECT_EQ(list.getKivListModelByIndex(1)->getKivByIndex(0)->kivName(), "");  // a number is no identifier
    // A type without an aircraftTextures entry still has a livery list, an empty one rather than
    // null.
    EXPECT_EQ(list.getKivListModelByIndex(2)->count(), 0);

    // The fallback arriving after the reply does not double the list.
    emit api.kivListRequestFailed();
    emit api.kivListReceived(QJsonDocument::fromJson(WebReply));
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(loaded.count(), 1);
}

TEST_F(KivListsTest, FailedRequestFallsBackToTheShippedList)
{
    QSignalSpy loaded(&list, &KivAircraftListModel::kivListLoaded);
    LogCapture log;
    emit api.authorized();  // no user file: the web API is asked, and without a login it fails
    ASSERT_TRUE(waitUntil([&] { return loaded.count() == 1; }));
    EXPECT_TRUE(log.contains("KIV list request failed"));
    // The counts are those of the shipped list; when that list changes, they have to change here
    // and in the tests below that expect 92.
    EXPECT_EQ(list.count(), 92);
    EXPECT_EQ(liveries(), 1694);
    EXPECT_GE(list.aircraftIndex("A320"), 0);
    // With 92 types the valid rows are 0 to 91; outside them the lookup gives null.
    EXPECT_FALSE(list.getKivListModelByIndex(92));
    EXPECT_FALSE(list.getKivListModelByIndex(-1));
}

TEST_F(KivListsTest, MalformedInputs)
{
    // JSON that is no list: no types, but the views hear that loading ended.
    for (const QByteArray& json :
         {QByteArray("{\"error\": 1}"), QByteArray("[1, \"x\", null]"), QByteArray("not json")})
    {
        // Parsing a document needs no api, so null is enough here.
        KivAircraftListModel fresh(nullptr);
        QSignalSpy loaded(&fresh, &KivAircraftListModel::kivListLoaded);
        fresh.loadKivList(QJsonDocument::fromJson(json));
        EXPECT_EQ(loaded.count(), 1) << json.toStdString();
        EXPECT_EQ(fresh.count(), json.startsWith('[') ? 3 : 0) << json.toStdString();  // non-objects give empty types
    }

    // A broken user file keeps what was read before the fault, and asks nothing of the web API.
    writeUserList(R"(<kiv><aircraft designator="A320" name="A320-200"><texture kiv_name="A320DLH" name="LH"/>
                     <aircraft designator="B738"><texture kiv_name="B738RYR" name="Ryanair"</kiv>)");
    QSignalSpy webFailure(&api, &ZarnApi::kivListRequestFailed);
    LogCapture log;
    list.load();
    EXPECT_EQ(codes(), (QStringList{"A320", "B738"}));
    // The fault lies inside the second texture's tag, so B738 was already added but its livery was
    // not: only A320DLH counts.
    EXPECT_EQ(liveries(), 1);
    EXPECT_EQ(webFailure.count(), 0);
    EXPECT_FALSE(log.lines(QtWarningMsg).isEmpty());
}

TEST_F(KivListsTest, BrokenUserFileWithoutTypesIsReadAgainAtTheNextLogin)
{
    // Nothing can be read from this, so the list stays empty and the next load is not turned away
    // as already loaded.
    writeUserList("<<<");
    list.load();
    EXPECT_EQ(list.count(), 0);
    writeUserList(R"(<kiv><aircraft designator="A320"/></kiv>)");
    list.load();
    EXPECT_EQ(codes(), QStringList{"A320"});
}

TEST_F(KivListsTest, OversizedUserFilesAreRefusedForTheShippedList)
{
    struct Case
    {
        const char* name;
        qint64 maxBytes;
        qint64 maxElements;
    };
    QByteArray xml = "<kiv>";
    for (int i = 0; i < 20; ++i)
        xml += "<aircraft designator=\"T" + QByteArray::number(i) + "\"/>";
    xml += "</kiv>";
    writeUserList(xml);

    // Each case sets one limit to exactly the file's own measure and leaves the other generous, so
    // it is clear which one refuses. The elements are 20 aircraft plus the kiv root, 21 in all,
    // and reaching a limit is already too much.
    for (const Case& c : {Case{"too many bytes", xml.size(), 1000}, Case{"too many elements", 1 << 20, 21}})
    {
        KivAircraftListModel fresh(&api);
        fresh.setUserListLimits(c.maxBytes, c.maxElements);
        QSignalSpy loaded(&fresh, &KivAircraftListModel::kivListLoaded);
        LogCapture log;
        fresh.load();
        // The shipped list is in place as soon as load returns, so this refusal needs no wait.
        EXPECT_EQ(fresh.count(), 92) << c.name;
        EXPECT_EQ(loaded.count(), 1) << c.name;
        EXPECT_EQ(log.lines(QtWarningMsg).size(), 1) << c.name;
    }
    // Just inside both limits the file is used.
    KivAircraftListModel inside(&api);
    // One above each measure: the size plus 1, and 22 for the 21 elements.
    inside.setUserListLimits(xml.size() + 1, 22);
    inside.load();
    EXPECT_EQ(inside.count(), 20);
}

TEST_F(KivListsTest, DefaultLimitRefusesAFiftyMegabyteFile)
{
    writeUserList("<kiv><aircraft designator=\"A320\"/></kiv>");
    QFile file("data/kivList.xml");
    ASSERT_TRUE(file.resize(KivAircraftListModel::DefaultMaxUserListBytes));  // sparse: cheap to make
    // The file still begins with a valid list of one aircraft, so 92 types instead of 1 show that
    // its size ruled it out. It has exactly the limit's size, which is already refused.
    list.load();
    EXPECT_EQ(list.count(), 92);
}

TEST_F(KivListsTest, LookupsAndAppending)
{
    EXPECT_FALSE(list.getKivListModelByIndex(0));
    EXPECT_EQ(list.aircraftIndex("A320"), -1);
    KivListModel* a320 = list.createKivListModel("A320", "A320-200", "Airbus");
    // Appending does not check for a code that is already there, so both types get a row.
    KivListModel* second = list.createKivListModel("A320", "duplicate", "");
    auto typeTester = checkModel(a320);
    a320->createKiv("A320DLH", "Lufthansa");
    a320->createKiv("A320BAW", "British Airways");

    EXPECT_EQ(list.getKivListModelByAircraftCode("A320"), a320);  // the first of a code
    EXPECT_EQ(list.getKivListModelByIndex(1), second);
    // Codes and livery names are compared exactly, unlike in the search further down.
    EXPECT_FALSE(list.getKivListModelByAircraftCode("a320"));
    EXPECT_EQ(a320->kivIndex("A320BAW"), 1);
    EXPECT_EQ(a320->kivIndex("a320baw"), -1);
    EXPECT_FALSE(a320->getKivByIndex(-1));
    EXPECT_FALSE(a320->getKivByIndex(2));
    EXPECT_FALSE(a320->getKivByName("X"));
    EXPECT_EQ(a320->getKivByIndex(0)->property("kivName").toString(), "A320DLH");
    EXPECT_FALSE(a320->data(a320->index(0), Qt::ToolTipRole).isValid());
    EXPECT_EQ(a320->roleNames().value(Qt::ToolTipRole), "toolTip");  // the standard names are kept

    // The views search the types by code.
    SearchModel search;
    search.setSourceModel(&list);
    search.setFilterRoleName("code");
    // The role is found by its name among the source model's roles, so the source has to be set
    // before the name.
    EXPECT_EQ(search.filterRole(), KivAircraftListModel::AircraftCodeRole);
    // Added after the search was attached, so the filter has to take in rows that arrive later.
    list.createKivListModel("B738", "737-800", "Boeing");
    search.setFilterFixedString("a3");
    // The search ignores case, so a3 finds both A320 rows and leaves out B738.
    EXPECT_EQ(search.rowCount(), 2);
}
}  // namespace
