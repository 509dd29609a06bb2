// The Kiv list and the ATC list against the test web API over HTTPS: the texture list after a
// login, the shipped list after a failed request, and stations completed with ATIS frequencies.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "web/ZarnApiFixture.h"
#include "yarvik/models/ATCListModel.h"
#include "yarvik/models/KivAircraftListModel.h"

namespace
{
// Runs the Kiv and ATC lists against a local test server, with each test working in an empty
// temporary directory. A test starts the server side, builds the model on the client, attaches its
// signal spy and only then logs in, so that no early signal is missed. Replies arrive
// asynchronously, so the tests wait for a signal or a value before they check rows, and they count
// the peer's requests to prove that none is repeated.
class ModelsWebApiTest : public ZarnApiFixture
{
protected:
    void SetUp() override
    {
        ZarnApiFixture::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs in the wrong
        // directory.
        ASSERT_TRUE(workDir.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(workDir.path());  // no "data/kivList.xml" here
    }
    void TearDown() override
    {
        // Leaves the temporary directory before workDir's destructor removes it; otherwise the
        // process would stay in a deleted directory and later tests with relative paths would
        // fail.
        QDir::setCurrent(previousDir);
        ZarnApiFixture::TearDown();
    }
    QTemporaryDir workDir;
    QString previousDir;
};

TEST_F(ModelsWebApiTest, KivListComesFromTheWebApiAfterTheLogin)
{
    start();
    KivAircraftListModel kiv(api.get());
    QAbstractItemModelTester tester(&kiv, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy loaded(&kiv, &KivAircraftListModel::kivListLoaded);
    ASSERT_TRUE(logIn());
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, 10000));
    EXPECT_EQ(peer->requestsTo("/v2/aircrafts/all/textures").size(), 1);
    ASSERT_EQ(kiv.count(), 1);
    EXPECT_EQ(kiv.getKivListModelByIndex(0)->code(), "A320");
    EXPECT_EQ(kiv.getKivListModelByIndex(0)->getKivByIndex(0)->kivName(), "AFR");

    // A second login (after logging out) asks nothing more.
    api->deauthorize();
    ASSERT_TRUE(logIn());
    // Runs the events already pending, so that work queued by the second login has its chance to
    // show up in the counts below.
    QCoreApplication::processEvents();
    EXPECT_EQ(peer->requestsTo("/v2/aircrafts/all/textures").size(), 1);
    EXPECT_EQ(kiv.count(), 1);
    EXPECT_EQ(loaded.count(), 1);
}

TEST_F(ModelsWebApiTest, KivListFallsBackToTheShippedListWhenTheRequestFails)
{
    start();
    // The fault has to be in place before the login, because the login is what triggers the
    // texture request.
    peer->fault({{"path", "/v2/aircrafts/all/textures"}, {"status", 500}, {"json", QJsonObject{{"error", "down"}}}});
    KivAircraftListModel kiv(api.get());
    QSignalSpy loaded(&kiv, &KivAircraftListModel::kivListLoaded);
    ASSERT_TRUE(logIn());
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, 10000));
    // The server's own list has one entry, as the test above shows, so 92 can only come from the
    // shipped list.
    EXPECT_EQ(kiv.count(), 92);
}

TEST_F(ModelsWebApiTest, StationsGetTheirAirportsAtisFrequency)
{
    start();
    ATCListModel atc(api.get());
    QAbstractItemModelTester tester(&atc, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy answers(api.get(), &ZarnApi::atisFrequencyReceived);
    ASSERT_TRUE(logIn());

    SATCListEntry tower;
    tower.callsign = "LFPG_TWR";
    tower.frequency = 119250;
    // The copies keep the tower's frequency, so the three stations differ only in callsign; the
    // first two share the airport LFPG.
    SATCListEntry ground = tower;
    ground.callsign = "LFPG_GND";
    SATCListEntry orly = tower;
    orly.callsign = "LFPO_TWR";
    atc.onAtcListReceived({tower, ground, orly});
    // Waiting on the second LFPG station shows that the single reply reaches more than the first
    // match.
    ASSERT_TRUE(waitUntil([&] { return atc.position(1)->atisFrequency() == 128025; }, 10000));
    EXPECT_EQ(atc.position(0)->atisFrequency(), 128025);
    EXPECT_EQ(peer->requestsTo("/v2/airports/LFPG/ATCPositions").size(), 1);  // one request per airport
    // Orly's reply names another airport: the station keeps 0.
    ASSERT_TRUE(waitUntil(
        [&] { return std::any_of(answers.cbegin(), answers.cend(), [](const auto& a) { return a.at(0) == "LFPB"; }); },
        10000));
    EXPECT_EQ(atc.position(2)->atisFrequency(), 0);
    EXPECT_EQ(peer->requestsTo("/v2/airports/LFPO/ATCPositions").size(), 1);
}
}  // namespace

YARVIK_TEST_APP_ENVIRONMENT;
