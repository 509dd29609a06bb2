// The flight plan model: the plan line's fields, the ICAO message text, rules, level and status.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ModelTestSupport.h"
#include "yarvik/models/FlightPlanModel.h"

namespace
{
// Fields 0..19 of a plan line; unused fields hold markers that must never show.
QStringList examplePlanFields()
{
    // The position is what counts, since tests replace values by index: 2 is the rules, 3 the
    // aircraft, 4 the speed, 6 the departure time, 8 the level, 10 and 11 hours and minutes, 14
    // and 19 the alternates, 15 the remarks. No used field contains a small x, so one in the
    // output means that an unused field leaked.
    return {"DLH4AB",
            "x1",
            "I",
            "1/A320/M-SDFGW/C",
            "N0450",
            "EDDF",
            "930",
            "x7",
            "F350",
            "EDDM",
            "0",
            "45",
            "x12",
            "x13",
            "EDDN",
            "PBN/B1 RMK/TCAS",
            "ANEKI Y163 NATAG",
            "S",
            "x18",
            "EDDS"};
}

// A value that held a colon itself would shift the fields after it.
QString line(const QStringList& fields) { return fields.join(':'); }

// Each test starts with a plan that has received nothing. Whole plans go in as one colon-separated
// line through onFlightPlanReceived, single edits through the setters, and both announce
// themselves with the same flightPlanChanged signal.
class FlightPlanModelTest : public ::testing::Test
{
protected:
    void SetUp() override { ensureApp(); }
    FlightPlanModel plan;
};

TEST_F(FlightPlanModelTest, PlanLineGivesTheIcaoMessageAndTheViewsFields)
{
    QSignalSpy changed(&plan, &FlightPlanModel::flightPlanChanged);
    plan.onFlightPlanReceived(line(examplePlanFields()));
    // The line is taken over as a whole: one signal, not one for each field.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(plan.isValid());
    // The departure time 930 is padded to 0930, and the hours 0 and minutes 45 become 0045. The S
    // behind the rules is field 17, and the two alternates come from the distant fields 14 and 19.
    EXPECT_EQ(plan.formattedFP(), "(FPL-DLH4AB-IS\n"
                                  "-1/A320/M-SDFGW/C\n"
                                  "-EDDF0930\n"
                                  "-N0450F350 ANEKI Y163 NATAG\n"
                                  "-EDDM0045 EDDN EDDS\n"
                                  "-PBN/B1 RMK/TCAS)");
    EXPECT_EQ(plan.property("formattedFlightPlan").toString(), plan.formattedFP());
    EXPECT_EQ(plan.statusText(), "(EDDF - EDDM)");
    // The type is the part between the first two slashes.
    EXPECT_EQ(plan.aircraftType(), "A320");
    EXPECT_EQ(plan.flightRules(), "IFR");
    // The views get FL350 where the message above keeps the F350 of the plan line.
    EXPECT_EQ(plan.formattedAltitude(), "FL350");
    EXPECT_EQ(plan.route(), "ANEKI Y163 NATAG");
    EXPECT_EQ(plan.aircraft(), "1/A320/M-SDFGW/C");
    EXPECT_EQ(plan.alternateAirport(), "EDDN");
    EXPECT_EQ(plan.secondAlternateAirport(), "EDDS");
    EXPECT_FALSE(plan.formattedFP().contains('x'));

    // Extra fields after the twentieth are ignored.
    plan.onFlightPlanReceived(line(examplePlanFields() << "extra"
                                                       << "more"));
    EXPECT_EQ(plan.statusText(), "(EDDF - EDDM)");
}

TEST_F(FlightPlanModelTest, EmptyPlanAndPaddings)
{
    EXPECT_FALSE(plan.isValid());
    // The message has its six lines even without a plan: times become 0000 and the separating
    // blanks stay. The remarks are empty here, whereas a received plan without remarks shows a 0
    // in their place.
    EXPECT_EQ(plan.formattedFP(), "(FPL--\n-\n-0000\n- \n-0000  \n-)");
    EXPECT_EQ(plan.statusText(), "( - )");
    EXPECT_EQ(plan.aircraftType(), "");

    struct Case
    {
        QString time, hours, minutes, expectedLine3, expectedLine5;
    };
    // Hours and minutes are padded separately to two digits each, so 1 and 5 give 0105, and 123
    // and 7 give 12307. The departure time is padded to four digits as one value.
    const Case cases[] = {
        {"5", "1", "5", "-EDDF0005", "-EDDM0105 EDDN EDDS"},
        {"1230", "12", "30", "-EDDF1230", "-EDDM1230 EDDN EDDS"},
        {"12345", "123", "7", "-EDDF12345", "-EDDM12307 EDDN EDDS"},  // longer values are kept
        {"", "", "", "-EDDF0000", "-EDDM0000 EDDN EDDS"},
    };
    for (const Case& c : cases)
    {
        QStringList fields = examplePlanFields();
        fields[6] = c.time;
        fields[10] = c.hours;
        fields[11] = c.minutes;
        plan.onFlightPlanReceived(line(fields));
        const QStringList lines = plan.formattedFP().split('\n');
        // Stops the test before the indexing below could run past the end of the list.
        ASSERT_EQ(lines.size(), 6);
        EXPECT_EQ(lines[2], c.expectedLine3) << c.time.toStdString();
        EXPECT_EQ(lines[4], c.expectedLine5) << c.time.toStdString();
    }

    // Empty alternates keep their blanks.
    QStringList fields = examplePlanFields();
    fields[14] = "";
    fields[19] = "";
    plan.onFlightPlanReceived(line(fields));
    // One blank stands before each alternate, so two remain when both are empty.
    EXPECT_EQ(plan.formattedFP().split('\n')[4], "-EDDM0045  ");
}

// A plan as the network delivers it (the forms a pilot types into a network client: speed in knots,
// "FL350" or feet, the voice tag among the remarks) reads as an ICAO message in the popup.
TEST_F(FlightPlanModelTest, NetworkFormsOfSpeedLevelAndRemarksAreWrittenTheIcaoWay)
{
    // The two colons at the end supply the empty fields 18 and 19; without them the line would be
    // too short and be refused.
    plan.onFlightPlanReceived("TVL101:*A:I:1/A320/M-SDFGRWY/LB1:450:EDDM:1100:1100:FL350:LFPG:1:35:3:35:LFPO:/V/:"
                              "GIVMI DCT ERNAS:S::");
    // 450 becomes N0450 and FL350 becomes F350. The remarks held nothing but the voice tag, so a 0
    // takes their place. The blank after LFPO belongs to the empty second alternate.
    EXPECT_EQ(plan.formattedFP(), "(FPL-TVL101-IS\n"
                                  "-1/A320/M-SDFGRWY/LB1\n"
                                  "-EDDM1100\n"
                                  "-N0450F350 GIVMI DCT ERNAS\n"
                                  "-LFPG0135 LFPO \n"
                                  "-0)");
    // The fields the other views read stay as the network sent them.
    EXPECT_EQ(plan.plannedAltitude(), "FL350");
    EXPECT_EQ(plan.formattedAltitude(), "FL350");

    // Each case replaces one field of the same plan and looks at the one message line which that
    // field feeds.
    struct Case
    {
        int field;
        QString value, expectedLine;
    };
    // A bare speed is taken as knots and padded to four digits, 95 to N0095, while values with a
    // K, M or N stay and an empty one is left out. Levels in feet are divided by 100: 35000 gives
    // F350, 18000 gives F180 and 5000 gives A050, while 4550 is rounded up to A046. A short number
    // such as 350 is already a flight level, and text such as VFR passes unchanged.
    const Case cases[] = {
        {4, "N0450", "-N0450F350 GIVMI DCT ERNAS"},  // already ICAO
        {4, "K0830", "-K0830F350 GIVMI DCT ERNAS"},
        {4, "M082", "-M082F350 GIVMI DCT ERNAS"},
        {4, "95", "-N0095F350 GIVMI DCT ERNAS"},
        {4, "", "-F350 GIVMI DCT ERNAS"},
        {8, "F350", "-N0450F350 GIVMI DCT ERNAS"},
        {8, "fl085", "-N0450F085 GIVMI DCT ERNAS"},
        {8, "350", "-N0450F350 GIVMI DCT ERNAS"},
        {8, "35000", "-N0450F350 GIVMI DCT ERNAS"},
        {8, "18000", "-N0450F180 GIVMI DCT ERNAS"},
        {8, "5000", "-N0450A050 GIVMI DCT ERNAS"},
        {8, "4550", "-N0450A046 GIVMI DCT ERNAS"},
        {8, "A045", "-N0450A045 GIVMI DCT ERNAS"},
        {8, "VFR", "-N0450VFR GIVMI DCT ERNAS"},
        {15, "/v/", "-0)"},
        {15, "/R/ /T/", "-0)"},
        {15, "", "-0)"},
        {15, "PBN/B1 /V/ RMK/TCAS", "-PBN/B1 RMK/TCAS)"},
        {15, "/V/ FIRST FLIGHT", "-RMK/FIRST FLIGHT)"},
        {15, "RMK/NONE", "-RMK/NONE)"},
    };
    for (const Case& c : cases)
    {
        QStringList fields = QString("TVL101:*A:I:1/A320/M:450:EDDM:1100:1100:FL350:LFPG:1:35:3:35:LFPO:/V/:"
                                     "GIVMI DCT ERNAS:S::")
                                 .split(':');
        fields[c.field] = c.value;
        plan.onFlightPlanReceived(line(fields));
        const QStringList lines = plan.formattedFP().split('\n');
        ASSERT_EQ(lines.size(), 6);
        // Remarks are the sixth line, speed and level share the fourth. Voice tags are removed in
        // either case of letter; if nothing is left a 0 is written, and plain text such as FIRST
        // FLIGHT gets RMK/ in front, while remarks that already have an indicator such as PBN/ do
        // not.
        EXPECT_EQ(lines[c.field == 15 ? 5 : 3], c.expectedLine) << c.value.toStdString();
    }
}

TEST_F(FlightPlanModelTest, FlightRulesLevelsAndAircraftTypes)
{
    struct Case
    {
        QString rules, expected;
    };
    // The single letters are matched exactly, so y and i give an empty text, as does the unknown
    // S. A value already spelled IFR is kept.
    for (const Case& c : {Case{"I", "IFR"}, Case{"V", "VFR"}, Case{"Y", "IFR/VFR"}, Case{"Z", "VFR/IFR"}, Case{"y", ""},
                          Case{"i", ""}, Case{"", ""}, Case{"S", ""}, Case{"IFR", "IFR"}})
    {
        QStringList fields = examplePlanFields();
        fields[2] = c.rules;
        plan.onFlightPlanReceived(line(fields));
        EXPECT_EQ(plan.flightRules(), c.expected) << c.rules.toStdString();
    }

    struct Level
    {
        QString field, expected;
    };
    // Only a leading F that is not yet FL is widened: F350F becomes FL350F and FL350 does not
    // change. Feet stay as sent here, although the message turns 35000 into F350.
    for (const Level& c :
         {Level{"F350", "FL350"}, Level{"F350F", "FL350F"}, Level{"FL350", "FL350"}, Level{"A045", "A045"},
          Level{"S1130", "S1130"}, Level{"", ""}, Level{"  ", "  "}, Level{"VFR", "VFR"}, Level{"35000", "35000"}})
    {
        QStringList fields = examplePlanFields();
        fields[8] = c.field;
        plan.onFlightPlanReceived(line(fields));
        EXPECT_EQ(plan.formattedAltitude(), c.expected) << c.field.toStdString();
    }

    struct Type
    {
        QString aircraft, expected;
    };
    // Without slashes there is no middle part, so a bare A320 gives no type.
    for (const Type& c :
         {Type{"1/A320/M-SDFGW/C", "A320"}, Type{"H/B744/L", "B744"}, Type{"A320", ""}, Type{"", ""}, Type{"//", ""}})
    {
        QStringList fields = examplePlanFields();
        fields[3] = c.aircraft;
        plan.onFlightPlanReceived(line(fields));
        EXPECT_EQ(plan.aircraftType(), c.expected) << c.aircraft.toStdString();
    }
}

TEST_F(FlightPlanModelTest, SecondPlanReplacesTheFirstAndClearEmptiesIt)
{
    QSignalSpy changed(&plan, &FlightPlanModel::flightPlanChanged);
    plan.onFlightPlanReceived(line(examplePlanFields()));
    plan.setAlternateAirport("EDDK");  // a view's edit, overwritten by the next plan
    // The empty fields 14 and 19 have to overwrite the earlier alternates, EDDK and EDDS, rather
    // than leave them standing.
    const QStringList second{"BAW1", "", "V", "1/C172/L-S/C", "N0100", "EGLL", "1200", "", "A045", "EGKK", "1", "5",
                             "",     "", "",  "RMK/NONE",     "DCT",   "G",    "",     ""};
    plan.onFlightPlanReceived(line(second));
    // One signal each for the first plan, the edit and the second plan.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(plan.formattedFP(), "(FPL-BAW1-VG\n-1/C172/L-S/C\n-EGLL1200\n-N0100A045 DCT\n-EGKK0105  \n-RMK/NONE)");
    EXPECT_EQ(plan.alternateAirport(), "");
    EXPECT_EQ(plan.secondAlternateAirport(), "");

    plan.clear();
    EXPECT_EQ(changed.count(), 4);
    EXPECT_FALSE(plan.isValid());
    EXPECT_EQ(plan.statusText(), "( - )");
    EXPECT_EQ(plan.route(), "");
    // The same text as a plan that never received anything, including the remarks without a 0.
    EXPECT_EQ(plan.formattedFP(), "(FPL--\n-\n-0000\n- \n-0000  \n-)");
}

TEST_F(FlightPlanModelTest, ViewWritesSignalOnlyOnChange)
{
    QSignalSpy changed(&plan, &FlightPlanModel::flightPlanChanged);
    plan.setDepartureAirport("EDDF");
    plan.setDepartureAirport("EDDF");
    EXPECT_TRUE(plan.setProperty("destinationAirport", "EDDM"));
    plan.setProperty("destinationAirport", "EDDM");
    // Two fields were each written twice, and the second write of the same value is silent,
    // whether it comes through the setter or the property.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(plan.statusText(), "(EDDF - EDDM)");
    EXPECT_FALSE(plan.isValid());  // edits are not a received plan
}

TEST_F(FlightPlanModelTest, ShortPlanLineIsRefusedWithWarning)
{
    // A good plan comes first, so the checks below can show that a refused line leaves it
    // untouched.
    plan.onFlightPlanReceived(line(examplePlanFields()));
    QSignalSpy changed(&plan, &FlightPlanModel::flightPlanChanged);
    LogCapture log;
    plan.onFlightPlanReceived("BAW1::V:1/C172/L-S/C:N0100:EGLL");
    // Fields 0 to 18 only: one short of the twenty needed, the closest line that is still refused.
    plan.onFlightPlanReceived(line(examplePlanFields().mid(0, 19)));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(plan.isValid());
    EXPECT_EQ(plan.statusText(), "(EDDF - EDDM)");
    const QStringList warnings = log.lines(QtWarningMsg);
    ASSERT_EQ(warnings.size(), 2);
    // The blank before the number keeps a count such as 16 from matching.
    EXPECT_TRUE(warnings[0].contains(" 6 fields")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[1].contains(" 19 fields")) << warnings[1].toStdString();
}
}  // namespace
