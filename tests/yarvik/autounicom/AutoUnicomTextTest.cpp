// The pieces the reports are made of: template filling, altitude texts, the stage after sending,
// the METAR request and the cut to the network's message length.

#include <gtest/gtest.h>

#include "yarvik/viewmodels/AutoUnicomAltitudes.h"
#include "yarvik/viewmodels/AutoUnicomFlightStages.h"
#include "yarvik/viewmodels/AutoUnicomReportBuilder.h"
#include "yarvik/viewmodels/AutoUnicomTemplate.h"

namespace
{
using VM = AutoUnicomViewModel;

// Filling by repeated replacement would fail here: with the values "%2" and "b", "%1 and %2" would
// first become "%2 and %2" and then "b and b". The second row expects "%2 and b", so inserted text
// has to stay out of the search.
TEST(AutoUnicomTemplate, fillsPlaceholdersInOnePass)
{
    struct Row
    {
        const char* text;
        QStringList values;
        const char* expected;
    };
    const Row rows[] = {
        {"%1 Traffic, %2 %3", {"LFPG", "A320", "x"}, "LFPG Traffic, A320 x"},
        // Values are never scanned again, whatever they contain.
        {"%1 and %2", {"%2", "b"}, "%2 and b"},
        {"%1 at %2", {"100%", "%1"}, "100% at %1"},
        // Two-digit placeholders take their own value, after %9.
        {"%1%2%3%4%5%6%7%8%9|%10z", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, "abcdefghi|jz"},
        // The lowest-numbered placeholder left takes the next value; a repeated one takes it everywhere.
        {"%3 then %7", {"x", "y"}, "x then y"},
        {"%1-%1", {"x"}, "x-x"},
        // Empty values leave nothing; placeholders without a value and lone '%' stay.
        {"a%1b", {""}, "ab"},
        {"%1 %2", {"x"}, "x %2"},
        {"100% %1", {"y"}, "100% y"},
        {"%", {"y"}, "%"},
    };
    // Both sides are compared as UTF-8 text, and the template is printed on failure so that the
    // broken row can be found in the table.
    for (const Row& row : rows)
        EXPECT_EQ(AutoUnicomTemplate::fill(QString::fromUtf8(row.text), row.values).toStdString(), row.expected)
            << row.text;
}

TEST(AutoUnicomAltitudes, roundToHundredsWithHalvesUp)
{
    using namespace AutoUnicomAltitudes;
    EXPECT_EQ(formatAltitude(4450), "4500ft");
    EXPECT_EQ(formatAltitude(4449), "4400ft");
    // Halves go towards positive infinity, not away from zero: -50 lies midway between -100 and 0
    // and becomes 0, written without a minus sign. One foot lower, -51 is nearer to -100.
    EXPECT_EQ(formatAltitude(-50), "0ft");
    EXPECT_EQ(formatAltitude(-51), "-100ft");
    EXPECT_EQ(formatFlightLevel(9000), "FL90");
    // Levels are rounded to the nearest hundred feet, not truncated: 35040 gives 350, while 10950
    // is a half and goes up to 110. Levels under 100 get no leading zero, as FL90 shows.
    EXPECT_EQ(formatFlightLevel(35040), "FL350");
    EXPECT_EQ(formatFlightLevel(10950), "FL110");
}

TEST(AutoUnicomAltitudes, transitionAltitudeAndLevelRules)
{
    using namespace AutoUnicomAltitudes;
    // The rows below only hold if the defaults are an altitude of 10000 and a level of 110. The
    // last argument picks the rule: false tests against the transition altitude, true against the
    // transition level.
    const Transition defaults;
    // Transition altitude: feet up to and including it, above it the level of the pressure altitude.
    EXPECT_EQ(formatCurrent(10000, 10400, defaults, false), "10000ft");
    // The altitude decides and the pressure altitude supplies the text: 10100 is above 10000, and
    // 10240 gives FL102. Formatting the altitude itself would give FL101.
    EXPECT_EQ(formatCurrent(10100, 10240, defaults, false), "FL102");
    // Transition level: feet while the pressure altitude rounds below it.
    EXPECT_EQ(formatCurrent(10800, 10949, defaults, true), "10800ft");
    // 10949 rounds to 109, below 110, so the altitude 10800 is shown in feet; 10950 rounds to 110
    // and switches to the level.
    EXPECT_EQ(formatCurrent(10800, 10950, defaults, true), "FL110");
    EXPECT_EQ(formatAltitudeOrFlightLevel(10000, defaults, false), "10000ft");
    // The comparison uses the unrounded value: 10001 is already above 10000, although its level
    // still reads FL100.
    EXPECT_EQ(formatAltitudeOrFlightLevel(10001, defaults, false), "FL100");
    EXPECT_EQ(formatAltitudeOrFlightLevel(10949, defaults, true), "10900ft");
    EXPECT_EQ(formatAltitudeOrFlightLevel(10950, defaults, true), "FL110");
    // Transition altitude first, then transition level. 6000 is above 5000 and becomes FL60; 5949
    // rounds to 59, below 60, and stays in feet.
    const Transition low{5000, 60};
    EXPECT_EQ(formatAltitudeOrFlightLevel(6000, low, false), "FL60");
    EXPECT_EQ(formatAltitudeOrFlightLevel(5949, low, true), "5900ft");
}

TEST(AutoUnicomFlightStages, advanceAfterSending)
{
    struct Row
    {
        VM::FlightStage sent;
        VM::FlightStage next;
        // Rows with two values keep false. The flag belongs to the stage that was sent, not to the
        // one that follows: ON_CLIMB and EXITING_OCA lead to CRUISE with true, but CRUISE itself
        // stays at CRUISE with false.
        bool enroute = false;
    };
    const Row rows[] = {
        {VM::PUSH_AND_START, VM::TAXI_TO_RUNWAY},
        {VM::TAXI_TO_RUNWAY, VM::TAKE_OFF},
        {VM::HOLD_SHORT, VM::TAKE_OFF},
        {VM::BACKTRACK_RUNWAY, VM::TAKE_OFF},
        {VM::TAKE_OFF, VM::AIRBORNE},
        {VM::AIRBORNE, VM::ON_CLIMB},
        {VM::ON_CLIMB, VM::CRUISE, true},
        {VM::TOP_OF_DESCENT, VM::ON_DESCENT},
        {VM::ON_DESCENT, VM::APPROACH},
        {VM::APPROACH, VM::ON_FINAL},
        {VM::ON_FINAL, VM::RUNWAY_VACATED},
        {VM::SHORT_FINAL, VM::RUNWAY_VACATED},
        {VM::RUNWAY_VACATED, VM::END_OF_FLIGHT},
        {VM::APPROACHING_OCA, VM::ENTERING_OCA},
        {VM::ENTERING_OCA, VM::POSITION_REPORT},
        {VM::EXITING_OCA, VM::CRUISE, true},
        {VM::ENTERING_HOLD, VM::HOLDING},
        {VM::HOLDING, VM::HOLDING_DESCENT},
        {VM::HOLDING_DESCENT, VM::EXITING_HOLD},
        {VM::DOWNWIND, VM::BASE},
        {VM::BASE, VM::ON_FINAL_VFR},
        {VM::MISSED_APPROACH, VM::DOWNWIND},
        // Stages whose report repeats, and the ends, stay.
        {VM::NONE, VM::NONE},
        {VM::CRUISE, VM::CRUISE},
        {VM::STEP_CLIMB_DESCENT, VM::STEP_CLIMB_DESCENT},
        {VM::EXITING_HOLD, VM::EXITING_HOLD},
        {VM::DIVERTING, VM::DIVERTING},
        {VM::POSITION_REPORT, VM::POSITION_REPORT},
        {VM::END_OF_FLIGHT, VM::END_OF_FLIGHT},
        {VM::INTERSECTION_TAKE_OFF, VM::INTERSECTION_TAKE_OFF},
    };
    for (const Row& row : rows)
    {
        // ON_FINAL_VFR is absent from the table because its successor depends on the second
        // argument; the checks after the loop cover it.
        EXPECT_EQ(AutoUnicomFlightStages::next(row.sent, QStringLiteral("Full Stop")), row.next) << row.sent;
        EXPECT_EQ(AutoUnicomFlightStages::showsEnrouteAfterSending(row.sent), row.enroute) << row.sent;
    }
    EXPECT_EQ(AutoUnicomFlightStages::next(VM::ON_FINAL_VFR, QStringLiteral("Touch And Go")), VM::DOWNWIND);
    EXPECT_EQ(AutoUnicomFlightStages::next(VM::ON_FINAL_VFR, QStringLiteral("Full Stop")), VM::RUNWAY_VACATED);
    // An empty intention counts as a full stop, so a pilot who has selected nothing is not sent
    // round the circuit again.
    EXPECT_EQ(AutoUnicomFlightStages::next(VM::ON_FINAL_VFR, QString()), VM::RUNWAY_VACATED);
}

TEST(AutoUnicomSending, metarRequestOnlyForFourLetterCodes)
{
    EXPECT_EQ(AutoUnicomReportBuilder::metarRequest(QStringLiteral("EDDF")), ".metar EDDF");
    // Codes that are too short, too long or empty give an empty string instead of a shortened or
    // padded request.
    EXPECT_EQ(AutoUnicomReportBuilder::metarRequest(QStringLiteral("EDF")), "");
    EXPECT_EQ(AutoUnicomReportBuilder::metarRequest(QStringLiteral("EDDFX")), "");
    EXPECT_EQ(AutoUnicomReportBuilder::metarRequest(QString()), "");
}

TEST(AutoUnicomSending, cutsTo254UnitsWithoutSplittingACharacter)
{
    const QString long300(300, u'x');
    EXPECT_EQ(AutoUnicomReportBuilder::cutForSending(long300), QString(254, u'x'));
    const QString exact(254, u'y');
    EXPECT_EQ(AutoUnicomReportBuilder::cutForSending(exact), exact);

    // A character of two UTF-16 units across the limit is left out whole.
    const QString plane = QString::fromUcs4(U"\U0001F6EB");
    // The character's first unit would be number 254 and its second 255. Cutting at 254 would
    // leave half a surrogate pair, so the result is one unit shorter than the limit.
    const QString across = QString(253, u'z') + plane + QStringLiteral("tail");
    const QString cut = AutoUnicomReportBuilder::cutForSending(across);
    EXPECT_EQ(cut, QString(253, u'z'));
    // Here the pair fills units 253 and 254 and fits exactly, so only the tail is lost.
    const QString inside = QString(252, u'z') + plane + QStringLiteral("tail");
    EXPECT_EQ(AutoUnicomReportBuilder::cutForSending(inside), QString(252, u'z') + plane);
}
}
