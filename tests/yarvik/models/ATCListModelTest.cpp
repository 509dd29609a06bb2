// The ATC list: merging the plugin's station lists into the rows and completing the stations
// with their airports' ATIS frequencies.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ModelTestSupport.h"
#include "RecordingZarnApi.h"
#include "yarvik/models/ATCListModel.h"

namespace
{
// Feeds station lists to an ATCListModel and checks the rows, signals, log lines and ATIS requests
// that follow. The entries built here differ only in callsign, frequency and distance, so a
// changed row can be traced to one of these. RecordingZarnApi plays the other side: it notes the
// airports asked for, and the tests emit its atisFrequencyReceived as the answer. Requests are
// queued, so the event loop has to run before they are read.
SATCListEntry station(const char* callsign, uint32_t frequency, uint32_t distance = 10)
{
    SATCListEntry entry;
    entry.callsign = callsign;
    entry.frequency = frequency;
    entry.realName = "Jörg Müller";
    entry.userId = 123456;
    entry.rating = 5;
    entry.facility = 4;
    entry.distance = distance;
    return entry;
}

class ATCListModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApp();
        tester = checkModel(&model);
    }
    QStringList callsigns() const
    {
        QStringList out;
        for (int row = 0; row < model.count(); ++row)
            out << model.get(row).toMap().value("callsign").toString();
        return out;
    }
    // Delivers the queued ATIS requests.
    QStringList requests()
    {
        // The recorded list is returned without being cleared, so a second call in the same test
        // shows the earlier requests too.
        QCoreApplication::processEvents();
        return api.atisRequests;
    }

    // Members die in reverse order: first the tester, then the model, then the api, so the model's
    // pointer to the api stays valid for the model's whole life.
    RecordingZarnApi api;
    ATCListModel model{&api};
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(ATCListModelTest, NewStationsAreAppendedAndAskForTheirAirportsAtis)
{
    QSignalSpy size(&model, &ATCListModel::sizeChanged);
    model.onAtcListReceived(
        {station("EDDF_TWR", 119900, 12), station("UNICOM", 122800), station("EDDF_N_APP", 120800)});
    EXPECT_TRUE(api.atisRequests.isEmpty());  // asked only after the merge
    // The airport is the callsign up to its first underscore: EDDF_N_APP gives EDDF, and UNICOM,
    // having none, is used whole. Two stations of one airport ask twice.
    EXPECT_EQ(requests(), (QStringList{"EDDF", "UNICOM", "EDDF"}));
    // One merge gives one signal, however many rows it adds.
    EXPECT_EQ(size.count(), 1);
    EXPECT_EQ(model.size(), 3);

    // The numeric user id comes out as a string, and an ATIS frequency of 0 stands for none
    // received yet. The facility set in the entry is not among the values.
    EXPECT_EQ(model.get(0).toMap(), (QVariantMap{{"callsign", "EDDF_TWR"},
                                                 {"frequency", 119900},
                                                 {"atisFrequency", 0},
                                                 {"realName", "Jörg Müller"},
                                                 {"userId", "123456"},
                                                 {"rating", 5},
                                                 {"distance", 12}}));
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
}

TEST_F(ATCListModelTest, MergeCases)
{
    // The first list only prepares the model; rows, requests and signals are judged after the
    // second one.
    struct Case
    {
        const char* name;
        QList<SATCListEntry> first;
        QList<SATCListEntry> second;
        QStringList rows;
        QStringList newRequests;
        // Depends on the row counts before and after the merge: 3 rows to 2 gives one signal, 2 to
        // 2 gives none even if the stations differ.
        int sizeSignals;
        // -1 skips the check, for the case that leaves no row to look at.
        int frequencyOfFirstRow;
    };
    // Kept stations hold their order and new ones go to the end, whatever their place in the new
    // list. With A and B followed by the list C, B, row A goes, B moves up to row 0 and C is
    // appended, so the first row has frequency 2. In the duplicate case A_TWR stays one row and
    // ends with 7, not 5. As callsigns are compared exactly, eddf_TWR replaces EDDF_TWR as a new
    // station and asks for its own ATIS.
    const Case cases[] = {
        {"same list twice",
         {station("A_TWR", 1), station("B_GND", 2)},
         {station("A_TWR", 1), station("B_GND", 2)},
         {"A_TWR", "B_GND"},
         {},
         0,
         1},
        {"a station gone",
         {station("A_TWR", 1), station("B_GND", 2), station("C_APP", 3)},
         {station("A_TWR", 1), station("C_APP", 3)},
         {"A_TWR", "C_APP"},
         {},
         1,
         1},
        {"one gone, one new: size unchanged",
         {station("A_TWR", 1), station("B_GND", 2)},
         {station("C_APP", 3), station("B_GND", 2)},
         {"B_GND", "C_APP"},
         {"C"},
         0,
         2},
        {"duplicate callsign: the later entry wins",
         {station("A_TWR", 1)},
         {station("A_TWR", 5), station("D_DEL", 4), station("A_TWR", 7)},
         {"A_TWR", "D_DEL"},
         {"D"},
         1,
         7},
        {"empty list removes all", {station("A_TWR", 1)}, {}, {}, {}, 1, -1},
        {"callsigns differ by case", {station("EDDF_TWR", 1)}, {station("eddf_TWR", 2)}, {"eddf_TWR"}, {"eddf"}, 0, 2},
    };
    for (const Case& c : cases)
    {
        // These hide the fixture's members, so each case starts with an empty model and nothing
        // recorded.
        RecordingZarnApi api;
        ATCListModel model(&api);
        auto tester = checkModel(&model);
        model.onAtcListReceived(c.first);
        // The first list's requests have to be delivered before the record is cleared; otherwise
        // they would arrive later and be counted for the second list.
        QCoreApplication::processEvents();
        api.atisRequests.clear();
        QSignalSpy size(&model, &ATCListModel::sizeChanged);
        model.onAtcListReceived(c.second);
        QCoreApplication::processEvents();

        QStringList rows;
        for (int row = 0; row < model.count(); ++row)
            rows << model.position(row)->callsign();
        EXPECT_EQ(rows, c.rows) << c.name;
        EXPECT_EQ(api.atisRequests, c.newRequests) << c.name;
        EXPECT_EQ(size.count(), c.sizeSignals) << c.name;
        if (c.frequencyOfFirstRow >= 0)
        {
            EXPECT_EQ(model.position(0)->frequency(), c.frequencyOfFirstRow) << c.name;
        }
    }
}

TEST_F(ATCListModelTest, ListReportsAndLogsOnlyWhatChanged)
{
    model.onAtcListReceived(
        {station("EDDF_TWR", 119900, 12), station("EDDF_GND", 121800, 11), station("EDDM_TWR", 118700, 80)});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Starts after the first list, so the lines about adding those stations are not captured.
    LogCapture log;
    model.onAtcListReceived(
        {station("EDDF_TWR", 119900, 12), station("EDDF_GND", 121800, 11), station("EDDM_TWR", 118700, 80)});
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(log.lines(QtInfoMsg).isEmpty());

    // Two neighbouring rows move (one report for both); one of them also changes frequency.
    model.onAtcListReceived(
        {station("EDDF_TWR", 119900, 13), station("EDDF_GND", 121900, 10), station("EDDM_TWR", 118700, 80)});
    // Rows 0 and 1 changed and row 2 did not, so a single report spans 0 to 1.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 1);
    EXPECT_EQ(model.position(0)->distance(), 13);
    EXPECT_EQ(model.position(1)->frequency(), 121900);
    // EDDF_TWR only changed its distance from 12 to 13, which is reported to the views but not
    // logged. The frequency change of EDDF_GND is, and its line gives the new distance as well.
    EXPECT_EQ(log.lines(QtInfoMsg), (QStringList{"Updating ATC position EDDF_GND : frequency 121900 / distance 10"}));
}

TEST_F(ATCListModelTest, StationBackAgainStartsWithoutAtisAndAsksAgain)
{
    model.onAtcListReceived({station("EDDF_TWR", 119900)});
    requests();
    emit api.atisFrequencyReceived("EDDF", 118025);
    EXPECT_EQ(model.position(0)->atisFrequency(), 118025);

    LogCapture log;
    // Removing the row drops the ATIS frequency with it. The station coming back is a new one: it
    // starts at 0 and asks again, which makes the second EDDF in the record below.
    model.onAtcListReceived({});
    EXPECT_TRUE(log.lines(QtInfoMsg).contains("Removing ATC position EDDF_TWR"));
    model.onAtcListReceived({station("EDDF_TWR", 119900)});
    EXPECT_TRUE(log.lines(QtInfoMsg).contains("Adding ATC position EDDF_TWR"));
    EXPECT_EQ(model.position(0)->atisFrequency(), 0);
    EXPECT_EQ(requests(), (QStringList{"EDDF", "EDDF"}));
}

TEST_F(ATCListModelTest, AtisFrequencyGoesToTheStationsOfThatAirportOnly)
{
    // Only an exact airport matches: eddf differs by case and EDDFX is longer, while the bare
    // callsign EDDF counts as its own airport.
    model.onAtcListReceived({station("EDDF_TWR", 1), station("EDDF_GND", 2), station("EDDM_TWR", 3),
                             station("eddf_TWR", 4), station("EDDF", 5), station("EDDFX_TWR", 6)});
    emit api.atisFrequencyReceived("EDDF", 118025);
    QList<int> atis;
    for (int row = 0; row < model.count(); ++row)
        atis << model.get(row).toMap().value("atisFrequency").toInt();
    EXPECT_EQ(atis, (QList<int>{118025, 118025, 0, 0, 118025, 0}));
}

TEST_F(ATCListModelTest, AtisFrequencyFindsTheStationsAfterRowsMoved)
{
    model.onAtcListReceived({station("EDDF_TWR", 1), station("EDDM_TWR", 2), station("EDDF_GND", 3)});
    // Given to EDDM_TWR while it is in row 1; the value has to move with the station to row 0.
    emit api.atisFrequencyReceived("EDDM", 118000);
    // The first row goes and a new EDDF station comes: every row after it has a new number.
    model.onAtcListReceived({station("EDDM_TWR", 2), station("EDDF_GND", 3), station("EDDF_APP", 4)});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    emit api.atisFrequencyReceived("EDDF", 118025);
    QList<int> atis;
    for (int row = 0; row < model.count(); ++row)
        atis << model.position(row)->atisFrequency();
    EXPECT_EQ(atis, (QList<int>{118000, 118025, 118025}));
    // Rows 1 and 2 are neighbours, yet an ATIS answer reports each station by itself, unlike a
    // list merge, which joins them.
    EXPECT_EQ(changed.count(), 2);
    emit api.atisFrequencyReceived("EDDF", 118025);  // no news: no report
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ATCListModelTest, OnlyFrequenciesAndDistanceCanBeWritten)
{
    model.onAtcListReceived({station("EDDF_TWR", 119900, 12)});
    AtcPosition* twr = model.position(0);
    QSignalSpy distance(twr, &AtcPosition::distanceChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Refused writes must leave the station as it was and report nothing.
    EXPECT_FALSE(model.setData(model.index(0), "EDDM_TWR", ATCListModel::CallsignRole));
    EXPECT_FALSE(model.setData(model.index(0), "x", ATCListModel::RealNameRole));
    EXPECT_EQ(twr->callsign(), "EDDF_TWR");
    EXPECT_EQ(changed.count(), 0);

    EXPECT_TRUE(model.setData(model.index(0), 5, ATCListModel::DistanceRole));
    EXPECT_TRUE(model.setData(model.index(0), 5, ATCListModel::DistanceRole));
    EXPECT_EQ(distance.count(), 1);  // the station signals a real change only
    EXPECT_EQ(changed.count(), 2);   // the row is reported every time
    EXPECT_TRUE(model.setData(model.index(0), 121500, ATCListModel::FrequencyRole));
    EXPECT_EQ(twr->frequency(), 121500);
    // The model has one row, so index(1) is invalid and the write is refused.
    EXPECT_FALSE(model.setData(model.index(1), 5, ATCListModel::DistanceRole));
}
}  // namespace
