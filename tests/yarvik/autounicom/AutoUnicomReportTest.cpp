// Every flight stage's report and error texts, one row per case: the pilot's selections, the
// flight plan, the own aircraft and the text the window must show.

#include <gtest/gtest.h>

#include <QSet>

#include <cctype>
#include <functional>
#include <string>

#include "yarvik/viewmodels/AutoUnicomReportBuilder.h"
#include "yarvik/viewmodels/AutoUnicomViewModel.h"

namespace
{
using VM = AutoUnicomViewModel;

// Runs a table of cases through AutoUnicomReportBuilder::build and compares the message, or the
// error text, with what the row expects. Each row's function makes the pilot's selections on a
// fresh AutoUnicomViewModel; the test then sets the flight stage and hands build the row's flight
// plan and on-ground flag, so no row depends on another. Rows share this plan unless they bring
// their own: departure reports name LFPG, arrival reports EGLL, and the climb report takes FL350
// as the level aimed for. A last test walks the stage numbers and checks that each one has a row.
const AutoUnicomFlightPlan Plan{QStringLiteral("IFR"),  QStringLiteral("A320"), QStringLiteral("LFPG"),
                                QStringLiteral("EGLL"), QStringLiteral("EGKK"), QStringLiteral("EGSS"),
                                QStringLiteral("FL350")};

// Shared by the stages that refuse a report without a runway. The intersection take-off words this
// error differently, so its row spells the text out.
const char* const RunwayError = "A runway MUST be selected before this message can be generated";

// Rows fill the members by position, so their order here matters. The defaulted ones stand last: a
// row that stops after expectedMessage expects no error, an aircraft on the ground and the shared
// plan. A row that needs a later member must write those before it too, which is why many airborne
// rows carry an empty error text ahead of false.
struct Case
{
    // Becomes part of the test's name through caseName, which reads it up to its terminating zero,
    // so it must not be null.
    const char* name;
    // Set on the view model after select has run. The coverage test collects these values as
    // numbers.
    VM::FlightStage stage;
    // Gets a view model in its initial state, so whatever a row leaves unset shows the default
    // behaviour.
    std::function<void(VM&)> select;
    const char* expectedMessage;  // checked when no error is expected
    // A non-empty text makes the row an error case, and the message is then not compared. The test
    // reads the first character, so this must point to a string, never be null.
    const char* expectedError = "";
    // Climb and cruise reports leave out the height when this is true, even if an altitude is set.
    bool onGround = true;
    // Copied from the shared plan while the table is initialised, so Plan must stay defined above
    // Cases in this file.
    AutoUnicomFlightPlan plan = Plan;
};

// Sets both parts each time. Without a designator the report has the bare number: "09" gives
// runway 09, while "27" and "L" give runway 27L.
void departureRunway(VM& vm, const char* number, const char* designator = "")
{
    vm.setDepartureRunwayNumber(QString::fromUtf8(number));
    vm.setDepartureRunwayDesignator(QString::fromUtf8(designator));
}

// Without arguments this selects 27R. A row that wants a plain number must pass an empty
// designator as well, or it would get the R: "09" alone would select 09R.
void arrivalRunway(VM& vm, const char* number = "27", const char* designator = "R")
{
    vm.setArrivalRunwayNumber(QString::fromUtf8(number));
    vm.setArrivalRunwayDesignator(QString::fromUtf8(designator));
}

// The two altitudes are set apart because reports use them differently: the airborne row's 1450
// and 1400 show the first being reported, and the two holding rows differ in the second alone and
// change from feet to a flight level.
void at(VM& vm, int altitude, int pressureAltitude)
{
    vm.setAltitude(altitude);
    vm.setPressureAltitude(pressureAltitude);
}

// Sets the waypoint and nothing else. A hold counts as published until a row switches that off, so
// rows that use just this helper expect "as published".
void hold(VM& vm, const char* waypoint = "KOLIN") { vm.setHoldWaypoint(QString::fromUtf8(waypoint)); }

// Fills in a complete westbound position report, which rows then alter by setting single fields
// again after this call. The oceanic mode is left at its default, which gives a report to North
// Atlantic Traffic.
void oceanicPosition(VM& vm)
{
    vm.setNatDirection(QStringLiteral("westbound"));
    vm.setNatTrkID(QStringLiteral("ALPHA"));
    // Latitude and longitude are joined to 45N030W when the row names no current waypoint.
    vm.setNatCNorth(QStringLiteral("45N"));
    vm.setNatCWest(QStringLiteral("030W"));
    vm.setNatCurrentHH(QStringLiteral("12"));
    // One digit on purpose: the report must pad it, so 12 and 5 become 1205z.
    vm.setNatCurrentMM(QStringLiteral("5"));
    vm.setNatNNorth(QStringLiteral("45N"));
    vm.setNatNWest(QStringLiteral("040W"));
    vm.setNatNextHH(QStringLiteral("12"));
    vm.setNatNextMM(QStringLiteral("45"));
    vm.setNatSPD(QStringLiteral("M0.84"));
    at(vm, 35000, 35000);
}

// Rows follow the course of a flight. A row's position becomes the number in front of its test
// name, so a row put in the middle renumbers those after it.
const Case Cases[] = {
    // Start-up and push-back: the parking phrase follows the parking type.
    {"push at gate", VM::PUSH_AND_START,
     [](VM& vm) {
         vm.setParkingType("Gate");
         vm.setGateNumber("A12");
     },
     "LFPG Traffic, IFR A320 at Gate A12, pushing back"},
    {"push from a domestic terminal gate", VM::PUSH_AND_START,
     [](VM& vm) {
         // The type is expanded in the text: "Domestic" with gate 5 reads "at Domestic Terminal
         // Gate 5".
         vm.setParkingType("Domestic");
         vm.setGateNumber("5");
     },
     "LFPG Traffic, IFR A320 at Domestic Terminal Gate 5, pushing back"},
    {"push from an international terminal without gate", VM::PUSH_AND_START,
     [](VM& vm) { vm.setParkingType("International"); },
     "LFPG Traffic, IFR A320 at International Terminal , pushing back"},
    {"start on the GA apron", VM::PUSH_AND_START,
     [](VM& vm) {
         vm.setParkingType("GA Apron");
         // The number is set to show that it is left out: on the GA apron the report names no
         // stand, and the engines are started without a push-back.
         vm.setGateNumber("7");
     },
     "LFPG Traffic, IFR A320 on the GA Apron, starting engines"},
    {"push without parking", VM::PUSH_AND_START, [](VM&) {}, "LFPG Traffic, IFR A320, pushing back"},
    {"a stand named like a placeholder arrives literally", VM::PUSH_AND_START,
     [](VM& vm) {
         vm.setParkingType("Stand");
         // QString::arg replaces the lowest-numbered place marker it finds, also one that came in
         // with an earlier value. Filling the text value by value could therefore overwrite this
         // stand name; it must come out as typed.
         vm.setGateNumber("%2");
     },
     "LFPG Traffic, IFR A320 on Stand %2, pushing back"},
    {"cargo ramp", VM::PUSH_AND_START,
     [](VM& vm) {
         vm.setParkingType("Cargo Ramp");
         // Unlike on the GA apron, the number is kept here: "on the Cargo Ramp C1".
         vm.setGateNumber("C1");
     },
     "LFPG Traffic, IFR A320 on the Cargo Ramp C1, pushing back"},
    {"without a flight plan the places stay empty", VM::PUSH_AND_START, [](VM&) {}, " Traffic,  , pushing back", "",
     true, AutoUnicomFlightPlan{}},

    // Taxi.
    {"taxi from a gate via a route", VM::TAXI_TO_RUNWAY,
     [](VM& vm) {
         vm.setParkingType("Gate");
         vm.setGateNumber("A12");
         // Blanks at the ends are dropped and the one inside stays, so the report reads "via W2
         // W".
         vm.setTaxiRoute(" W2 W ");
         departureRunway(vm, "27", "L");
     },
     "LFPG Traffic, A320 leaving Gate A12, taxiing holding point runway 27L via W2 W"},
    {"taxi to an intersection without route", VM::TAXI_TO_RUNWAY,
     [](VM& vm) {
         vm.setParkingType("Gate");
         vm.setGateNumber("A12");
         // With no route, the intersection alone follows "via".
         vm.setIntersection("E1");
         departureRunway(vm, "27", "L");
     },
     "LFPG Traffic, A320 leaving Gate A12, taxiing holding point runway 27L via E1"},
    {"taxi via a route to an intersection", VM::TAXI_TO_RUNWAY,
     [](VM& vm) {
         vm.setParkingType("Gate");
         vm.setGateNumber("A12");
         vm.setTaxiRoute("W2");
         // With both set, the route comes first and the intersection closes it: "via W2 E1".
         vm.setIntersection("E1");
         departureRunway(vm, "27", "L");
     },
     "LFPG Traffic, A320 leaving Gate A12, taxiing holding point runway 27L via W2 E1"},
    {"taxi from the GA apron", VM::TAXI_TO_RUNWAY,
     [](VM& vm) {
         vm.setParkingType("GA Apron");
         // Neither a route nor an intersection is set, so the text ends at the runway and has no
         // "via".
         departureRunway(vm, "09");
     },
     "LFPG Traffic, A320 leaving the GA apron, taxiing holding point runway 09"},
    {"taxi with a designator but no runway number", VM::TAXI_TO_RUNWAY, [](VM& vm) { departureRunway(vm, "", "L"); },
     "", RunwayError},

    // Holding short and backtracking.
    {"hold short of an intersection needs no runway", VM::HOLD_SHORT,
     [](VM& vm) {
         vm.setTaxiRoute("W2");
         // The intersection is named as the place to stop, so the runway can stay unselected.
         // Without either, the stage gives the runway error, as a later row shows.
         vm.setIntersection("E1");
     },
     "LFPG Traffic, A320 taxiing via W2, holding short of E1"},
    {"hold short of the runway's holding point", VM::HOLD_SHORT, [](VM& vm) { departureRunway(vm, "27", "L"); },
     "LFPG Traffic, A320 holding short of holding point runway 27L"},
    {"hold short of nothing", VM::HOLD_SHORT, [](VM&) {}, "", RunwayError},
    {"backtrack from an intersection", VM::BACKTRACK_RUNWAY,
     [](VM& vm) {
         vm.setIntersection("E1");
         departureRunway(vm, "27", "L");
     },
     "LFPG Traffic, A320 backtracking runway 27L, intersection E1"},
    {"backtrack without runway", VM::BACKTRACK_RUNWAY, [](VM&) {}, "", RunwayError},

    // Take-off: another departure type replaces the SID; the initial climb follows the transition altitude.
    {"visual departure replaces the SID", VM::TAKE_OFF,
     [](VM& vm) {
         // Set so that the row can show it being dropped: the other departure type wins and ABC1D
         // must not appear.
         vm.setSid("ABC1D");
         vm.setOtherDeparture("Visual");
         // Low enough to be given in feet; the 12000 of the next row is divided by 100 and given
         // as FL120.
         vm.setInitialClimbAltitude(5000);
         departureRunway(vm, "27", "L");
     },
     "LFPG Traffic, A320 lining up and taking off runway 27L, visual departure, initial climb 5000ft"},
    {"SID with an initial climb above the transition altitude", VM::TAKE_OFF,
     [](VM& vm) {
         // The blanks around the SID must not reach the report.
         vm.setSid(" ABC1D ");
         vm.setInitialClimbAltitude(12000);
         departureRunway(vm, "27", "L");
     },
     "LFPG Traffic, A320 lining up and taking off runway 27L, ABC1D departure, initial climb FL120"},
    {"departing to the north", VM::TAKE_OFF,
     [](VM& vm) {
         // The direction is put in capitals and the rest in small letters: "departing to the
         // NORTH".
         vm.setOtherDeparture("To The North");
         departureRunway(vm, "09");
     },
     "LFPG Traffic, A320 lining up and taking off runway 09, departing to the NORTH"},
    {"a departure of the pilot's own words", VM::TAKE_OFF,
     [](VM& vm) {
         // Words that match none of the known departure types are passed on unchanged, with no
         // "departure" added.
         vm.setOtherDeparture("noise abatement");
         departureRunway(vm, "09");
     },
     "LFPG Traffic, A320 lining up and taking off runway 09, noise abatement"},
    {"take-off without runway", VM::TAKE_OFF, [](VM& vm) { vm.setSid("ABC1D"); }, "", RunwayError},
    {"intersection take-off", VM::INTERSECTION_TAKE_OFF,
     [](VM& vm) {
         vm.setIntersection("E1");
         // A circuit leg gets a phrase of its own, "departing via right downwind", placed after
         // the intersection.
         vm.setOtherDeparture("Right Downwind");
         departureRunway(vm, "27", "L");
     },
     "LFPG Traffic, A320 lining up and taking off runway 27L, intersection E1, departing via right downwind"},
    {"intersection take-off without intersection", VM::INTERSECTION_TAKE_OFF, [](VM& vm) { departureRunway(vm, "27"); },
     "",
     "Please use the holding point as your taxiway intersection, this MUST be done before the message can be "
     "generated"},
    {"intersection take-off without runway", VM::INTERSECTION_TAKE_OFF, [](VM& vm) { vm.setIntersection("E1"); }, "",
     "The runway MUST be selected before this message can be generated"},

    // Airborne and climbing.
    {"airborne passing an altitude", VM::AIRBORNE,
     [](VM& vm) {
         departureRunway(vm, "27", "L");
         // 1450 rounds to 1500 and 1400 would stay 1400, so the expected 1500ft shows that the
         // altitude is reported here, not the pressure altitude, and that a half hundred goes up.
         at(vm, 1450, 1400);
     },
     "LFPG Traffic, A320 airborne off runway 27L, passing 1500ft", "", false},
    {"airborne at zero altitude names none", VM::AIRBORNE, [](VM& vm) { departureRunway(vm, "27", "L"); },
     "LFPG Traffic, A320 airborne off runway 27L"},
    {"airborne without runway", VM::AIRBORNE, [](VM&) {}, "", RunwayError},
    {"climbing on a SID", VM::ON_CLIMB,
     [](VM& vm) {
         vm.setSid("ABC1D");
         // The height being passed comes from here; the FL350 after "for" comes from the flight
         // plan.
         at(vm, 8000, 8000);
     },
     "Traffic, A320 climbing out of LFPG on the ABC1D departure, passing 8000ft for FL350", "", false},
    {"climb report on the ground has no height", VM::ON_CLIMB, [](VM& vm) { at(vm, 8000, 8000); },
     "Traffic, A320 climbing out of LFPG"},

    // Cruise: the height follows the step altitude when there is one.
    {"cruise direct to a VOR", VM::CRUISE,
     [](VM& vm) {
         vm.setTrackType("direct");
         vm.setFlightPlanNextWaypoint("KOLIN");
         // The kind of waypoint follows its name, giving "KOLIN VOR".
         vm.setNav("VOR");
         at(vm, 35000, 35040);
     },
     "Traffic, A320 proceeding direct KOLIN VOR, maintaining FL350", "", false},
    {"cruise on an airway at the step altitude", VM::CRUISE,
     [](VM& vm) {
         vm.setTrackType("on airway");
         // The same field holds the airway's name when the track type is "on airway".
         vm.setFlightPlanNextWaypoint("UL975");
         // Differs from the current 35000 so that the row can tell the two apart: FL370 must be
         // reported.
         vm.setStepClimbAltitude(37000);
         at(vm, 35000, 35000);
     },
     "Traffic, A320 on the UL975 airway, maintaining FL370", "", false},
    {"cruise overhead a waypoint with '%'", VM::CRUISE,
     [](VM& vm) {
         vm.setTrackType("overhead");
         // A value with a percent sign must pass through the filling of the text unharmed.
         vm.setFlightPlanNextWaypoint("100%");
         at(vm, 9000, 9000);
     },
     "Traffic, A320 is overhead 100%, continuing as filed , maintaining 9000ft", "", false},
    {"cruise report on the ground has no height", VM::CRUISE,
     [](VM& vm) {
         vm.setTrackType("tracking direct");
         // No altitude is set and the aircraft is on the ground, so the report ends after the
         // routing.
         vm.setFlightPlanNextWaypoint("KOLIN");
     },
     "Traffic, A320 tracking direct KOLIN, then, continue as filed "},
    {"cruise without target", VM::CRUISE, [](VM& vm) { vm.setTrackType("direct"); }, "",
     "Cruise message needs additional options (check Enroute tab)."},
    {"cruise without situation", VM::CRUISE, [](VM& vm) { vm.setFlightPlanNextWaypoint("KOLIN"); }, "",
     "Cruise message needs additional options (check Enroute tab)."},

    // Step climbs and descents compare against the rounded current altitude.
    {"step climb", VM::STEP_CLIMB_DESCENT,
     [](VM& vm) {
         vm.setTrackType("direct");
         vm.setFlightPlanNextWaypoint("KOLIN");
         // 37000 is above the current 35000, which makes this a climb. In the next row 31000 is
         // below it and gives a descent.
         vm.setStepClimbAltitude(37000);
         at(vm, 35000, 35000);
     },
     "Traffic, A320 direct KOLIN, initiating a step climb, leaving FL350 for FL370", "", false},
    {"step descent with a waypoint type only", VM::STEP_CLIMB_DESCENT,
     [](VM& vm) {
         // With neither a track type nor a waypoint name, the waypoint type stands alone after the
         // aircraft.
         vm.setNav("VOR");
         vm.setStepClimbAltitude(31000);
         at(vm, 35000, 35000);
     },
     "Traffic, A320 VOR, initiating a step descent, leaving FL350 for FL310", "", false},
    {"step to the rounded current altitude", VM::STEP_CLIMB_DESCENT,
     [](VM& vm) {
         vm.setStepClimbAltitude(35000);
         // 35040 rounds to 35000, the same as the selected altitude, so there is no step to
         // report. Comparing the unrounded value would give a step descent of 40 feet.
         at(vm, 35040, 35040);
     },
     "", "Selected altitude is the same as the current altitude", false},
    {"step without a new altitude", VM::STEP_CLIMB_DESCENT, [](VM& vm) { at(vm, 35000, 35000); }, "",
     "Selected altitude is the same as the current altitude", false},

    // Holds.
    {"entering a hold without leg length", VM::ENTERING_HOLD,
     [](VM& vm) {
         hold(vm);
         // A hold that is not the published one needs its leg length. Direction and inbound track
         // are set below, so the missing length is the one thing left to complain about.
         vm.setHoldAsPublished(false);
         vm.setHoldDirection("right turns");
         vm.setHoldInboundTrack(90);
     },
     "", "A holding length must be selected before this message can be generated"},
    {"entering a hold of the pilot's own", VM::ENTERING_HOLD,
     [](VM& vm) {
         hold(vm);
         vm.setNav("VOR");
         vm.setHoldAsPublished(false);
         vm.setHoldDirection("right turns");
         // Written with three digits: 90 becomes "090 degrees".
         vm.setHoldInboundTrack(90);
         vm.setHoldLength("2 mins");
     },
     "Traffic, A320, entering a hold over KOLIN VOR, right turns, inbound track 090 degrees, 2 mins legs"},
    {"entering a published hold to lose height", VM::ENTERING_HOLD,
     [](VM& vm) {
         hold(vm);
         vm.setHoldReasoning("To lose some height");
         // Losing height is the reason that brings in the target altitude, as "while descending to
         // FL120".
         vm.setHoldAltitude("FL120");
     },
     "Traffic, A320, entering a hold over KOLIN as published, to lose some height, while descending to FL120"},
    {"entering a hold to jettison fuel", VM::ENTERING_HOLD,
     [](VM& vm) {
         hold(vm);
         // This reason is not repeated as selected but turned into a phrase about jettisoning
         // fuel.
         vm.setHoldReasoning("Too heavy");
     },
     "Traffic, A320, entering a hold over KOLIN as published, as we jettison some excess fuel"},
    {"entering a hold for weather", VM::ENTERING_HOLD,
     [](VM& vm) {
         hold(vm);
         // This one is kept, with a small first letter, and adds no altitude.
         vm.setHoldReasoning("Due to weather");
     },
     "Traffic, A320, entering a hold over KOLIN as published, due to weather"},
    {"a hold without waypoint", VM::HOLDING_DESCENT, [](VM&) {}, "",
     "A holding waypoint must be selected before this message can be generated"},
    {"holding below the transition level", VM::HOLDING,
     [](VM& vm) {
         hold(vm);
         // The pressure altitude decides the form: 10949 rounds to 10900, so the height stays in
         // feet. One foot more, in the next row, rounds to 11000.
         at(vm, 10900, 10949);
     },
     "Traffic, A320 maintaining 10900ft whilst holding over KOLIN as published", "", false},
    {"holding at the transition level", VM::HOLDING,
     [](VM& vm) {
         hold(vm);
         // 10950 rounds to 11000 and is reported as FL110, although the altitude beside it is
         // still 10900.
         at(vm, 10900, 10950);
     },
     "Traffic, A320 maintaining FL110 whilst holding over KOLIN as published", "", false},
    {"descending in the hold", VM::HOLDING_DESCENT,
     [](VM& vm) {
         hold(vm);
         // Already a text with its FL, taken over as it is, whereas the height being passed is
         // worked out from the 15000 below.
         vm.setHoldAltitude("FL120");
         at(vm, 15000, 15000);
     },
     "Traffic, A320, in a hold over KOLIN on descent passing FL150 for FL120", "", false},
    {"descending in the hold without target altitude", VM::HOLDING_DESCENT, [](VM& vm) { hold(vm); }, "",
     "A holding altitude must be selected before this message can be generated"},
    {"exiting the hold", VM::EXITING_HOLD,
     [](VM& vm) {
         hold(vm);
         // The pilot's choice is placed in the text as selected, followed by the current height.
         vm.setHoldExiting("then continue as filed");
         at(vm, 12000, 12000);
     },
     "Traffic, A320, exiting the hold over KOLIN, then continue as filed maintaining FL120", "", false},
    {"exiting the hold without exit", VM::EXITING_HOLD, [](VM& vm) { hold(vm); }, "",
     "A holding exit must be selected before this message can be generated"},

    // Oceanic: positions from latitude and longitude when no waypoint is named; times in two digits each.
    {"approaching the oceanic area on a NAT track", VM::APPROACHING_OCA, [](VM& vm) { oceanicPosition(vm); },
     "North Atlantic Traffic, A320, heading via westbound track ALPHA, estimating 45N030W at time 1205z, FL350, M0.84",
     "", false},
    {"entering on a PACOTS track: ten placeholders, values with '%'", VM::ENTERING_OCA,
     [](VM& vm) {
         // Must come first: the lines after it replace the helper's direction and track, which
         // would otherwise overwrite them.
         oceanicPosition(vm);
         vm.setOceanicMode(VM::PACOTS);
         vm.setNatDirection("eastbound");
         vm.setNatTrkID("1");
         // Named waypoints take the place of the coordinates. These two look like place markers,
         // so the row fails if a value already filled in is searched for markers again.
         vm.setNatCurrentWP("%10");
         vm.setNatNextWP("%1");
     },
     "Pacific Traffic, A320 entering the eastbound track 1, passed %10 at time 1205z, FL350, M0.84, estimating %1 at "
     "time 1245z",
     "", false},
    {"position report with a new level", VM::POSITION_REPORT,
     [](VM& vm) {
         oceanicPosition(vm);
         vm.setNatSPD("M0.84");
         // A new level adds "climbing FL370" at the end; the FL is supplied by the report and the
         // comparison is with the current FL350.
         vm.setNatALT("370");
     },
     "North Atlantic Traffic, A320 heading westbound, passed 45N030W at time 1205z, FL350, M0.84, estimating 45N040W "
     "at time 1245z, climbing FL370",
     "", false},
    {"exiting a random routing without times", VM::EXITING_OCA,
     [](VM& vm) {
         oceanicPosition(vm);
         vm.setOceanicMode(VM::RANDOM_ROUTING);
         vm.setNatCurrentWP("DOGAL");
         // An empty hour and an empty minute each count as 00, giving 0000z instead of an error.
         vm.setNatCurrentHH("");
         vm.setNatCurrentMM("");
     },
     "Oceanic Traffic, A320 westbound, passed DOGAL at time 0000z, FL350, M0.84, next is domestic", "", false},
    {"approaching on a random routing", VM::APPROACHING_OCA,
     [](VM& vm) {
         oceanicPosition(vm);
         vm.setOceanicMode(VM::RANDOM_ROUTING);
         // The routing stands where a track's name would: the helper's ALPHA must not appear.
         vm.setOceanicRoute("50N020W 52N030W");
     },
     "Oceanic Traffic, A320, heading via westbound random routing 50N020W 52N030W, estimating 45N030W at time 1205z, "
     "FL350, M0.84",
     "", false},

    // IFR arrival.
    {"top of descent", VM::TOP_OF_DESCENT,
     [](VM& vm) {
         arrivalRunway(vm);
         // The direction, the arrival and the runway each add a fragment; the next row leaves the
         // first two out and their words vanish with them.
         vm.setInboundFrom("North");
         vm.setStar("LAM3A");
         at(vm, 35000, 35000);
     },
     "EGLL Traffic, A320, inbound from the North at TOD, leaving FL350, expecting LAM3A arrival runway 27R", "", false},
    {"top of descent at the step altitude, bare", VM::TOP_OF_DESCENT,
     [](VM& vm) {
         arrivalRunway(vm, "09", "");
         // Reported in place of the current 35000, and low enough to be given in feet.
         vm.setStepClimbAltitude(10900);
         at(vm, 35000, 35000);
     },
     "EGLL Traffic, A320, at TOD, leaving 10900ft, expecting runway 09", "", false},
    {"top of descent without runway", VM::TOP_OF_DESCENT, [](VM&) {}, "", RunwayError, false},
    {"on descent with every fragment", VM::ON_DESCENT,
     [](VM& vm) {
         // Sets each optional part to pin down their order: direction, track, arrival, approach,
         // runway, height.
         arrivalRunway(vm);
         vm.setInboundFrom("North");
         vm.setTrackType("direct");
         vm.setFlightPlanNextWaypoint("LAM");
         vm.setNav("VOR");
         vm.setStar("LAM3A");
         vm.setApproach("ILS");
         at(vm, 12000, 12000);
     },
     "EGLL Traffic, A320 inbound from the North, direct LAM VOR, on the LAM3A arrival, for ILS approach runway 27R, "
     "on descent passing FL120",
     "", false},
    {"on descent for an RNAV approach", VM::ON_DESCENT,
     [](VM& vm) {
         arrivalRunway(vm);
         // Without a STAR the approach follows the aircraft directly.
         vm.setApproach("RNAV");
         at(vm, 9000, 9000);
     },
     "EGLL Traffic, A320 for RNAV approach runway 27R, on descent passing 9000ft", "", false},
    {"approach to the diversion airport", VM::APPROACH,
     [](VM& vm) {
         arrivalRunway(vm);
         // The active flag together with the airport moves the report from EGLL to EGKK. The next
         // row sets the airport alone and stays with EGLL.
         vm.setDiversionActive(true);
         vm.setDiversionAirport("EGKK");
         vm.setTrackType("direct");
         vm.setFlightPlanNextWaypoint("MAY");
         at(vm, 5000, 5000);
     },
     "EGKK Traffic, A320 direct MAY, for runway 27R, on descent passing 5000ft", "", false},
    {"an inactive diversion leaves the destination", VM::APPROACH,
     [](VM& vm) {
         arrivalRunway(vm);
         vm.setDiversionAirport("EGKK");
         at(vm, 5000, 5000);
     },
     "EGLL Traffic, A320 for runway 27R, on descent passing 5000ft", "", false},
    {"approach without runway", VM::APPROACH, [](VM&) {}, "", RunwayError, false},
    {"established on the ILS", VM::ON_FINAL,
     [](VM& vm) {
         arrivalRunway(vm);
         // Three approaches, three wordings: ILS keeps its name, LOC is written out as Localizer
         // in the next row, and RNP after it falls back to "on final".
         vm.setApproach("ILS");
     },
     "EGLL Traffic, A320 established on the ILS runway 27R", "", false},
    {"established on the localizer", VM::ON_FINAL,
     [](VM& vm) {
         arrivalRunway(vm);
         vm.setApproach("LOC");
     },
     "EGLL Traffic, A320 established on the Localizer runway 27R", "", false},
    {"on final for another approach", VM::ON_FINAL,
     [](VM& vm) {
         arrivalRunway(vm);
         vm.setApproach("RNP");
     },
     "EGLL Traffic, A320 on final runway 27R", "", false},
    {"on final without runway", VM::ON_FINAL, [](VM&) {}, "", RunwayError, false},
    {"short final needs no runway", VM::SHORT_FINAL, [](VM&) {},
     "EGLL Traffic, A320 on SHORT FINAL runway  - Landing is imminent", "", false},
    {"missed approach", VM::MISSED_APPROACH, [](VM& vm) { arrivalRunway(vm); },
     "EGLL Traffic, A320, declaring Missed Approach runway 27R, going around", "", false},
    {"runway vacated", VM::RUNWAY_VACATED, [](VM& vm) { arrivalRunway(vm); },
     "EGLL Traffic, runway 27R vacated, taxiing to the gate"},
    {"runway vacated without runway", VM::RUNWAY_VACATED, [](VM&) {}, "", RunwayError},

    // VFR circuit.
    {"joining left-hand downwind", VM::DOWNWIND,
     [](VM& vm) {
         arrivalRunway(vm);
         vm.setCircEntry("joining");
         // Turned into small letters with "-hand" added. When entry and direction are both unset,
         // as in the base row, the leg's name stands alone.
         vm.setCircDirection("LEFT");
     },
     "EGLL Traffic, A320, joining left-hand downwind runway 27R", "", false},
    {"base without entry or direction", VM::BASE, [](VM& vm) { arrivalRunway(vm); },
     "EGLL Traffic, A320, base runway 27R", "", false},
    {"downwind without runway", VM::DOWNWIND, [](VM&) {}, "", RunwayError, false},
    {"final for a touch and go", VM::ON_FINAL_VFR,
     [](VM& vm) {
         arrivalRunway(vm);
         // The intention goes into the report in small letters.
         vm.setCircIntentions("Touch And Go");
     },
     "EGLL Traffic, A320 on final runway 27R, touch and go", "", false},
    {"final to a full stop", VM::ON_FINAL_VFR,
     [](VM& vm) {
         arrivalRunway(vm);
         vm.setCircIntentions("Full Stop");
     },
     "EGLL Traffic, A320 on final runway 27R, full stop", "", false},

    // Diversion names the planned destination first.
    {"diverting", VM::DIVERTING,
     [](VM& vm) {
         // Even with the diversion active this stage still addresses EGLL, unlike the approach
         // report; EGKK is named as the place the aircraft is going to.
         vm.setDiversionActive(true);
         vm.setDiversionAirport("EGKK");
     },
     "EGLL Traffic, A320 diverting to our alternate airport EGKK", "", false},
    {"diverting for a reason", VM::DIVERTING,
     [](VM& vm) {
         // The active flag is left off here, and the report names the alternate all the same.
         vm.setDiversionAirport("EGKK");
         vm.setDiversionReason("due to weather");
     },
     "EGLL Traffic, A320 diverting to our alternate airport EGKK due to weather", "", false},

    {"before the first stage", VM::NONE, [](VM&) {}, "",
     "Welcome to Auto Unicom. Please double check your messages before sending!"},
    {"after the flight", VM::END_OF_FLIGHT, [](VM&) {}, "", "Thank you for using Auto Unicom."},
};

// Holds no state; it exists to give the parameterised test its row type. The view model is made
// inside the test.
class AutoUnicomReports : public ::testing::TestWithParam<Case>
{
};

// Selections and stage must both be on the view model before build reads it. A row is checked
// either for its error or for its message, never for both.
TEST_P(AutoUnicomReports, buildsTheStagesTextOrItsError)
{
    const Case& c = GetParam();
    AutoUnicomViewModel vm;
    c.select(vm);
    vm.setFlightStage(c.stage);
    const AutoUnicomReport report = AutoUnicomReportBuilder::build(vm, c.plan, c.onGround);
    if (*c.expectedError)
    {
        // Compares the whole list, so a second error beside the expected one fails the row too.
        EXPECT_EQ(report.errorMessages, QStringList{QString::fromUtf8(c.expectedError)});
    }
    else
    {
        // Checked ahead of the message so that an unexpected error shows its own text in the
        // output.
        EXPECT_TRUE(report.errorMessages.isEmpty()) << report.errorMessages.join(u'|').toStdString();
        // An exact comparison: blanks and punctuation in the expected text count.
        EXPECT_EQ(report.message.toStdString(), c.expectedMessage);
    }
}

// GoogleTest accepts letters, digits and underscores in these names and wants them unique. Other
// characters become underscores, and the index keeps two names apart that would then be alike: the
// first row becomes 0_push_at_gate.
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name = std::to_string(info.index) + "_";
    // The cast is needed because std::isalnum is undefined for negative values, which a plain char
    // may have.
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// Makes one test per row, for example
// EveryStage/AutoUnicomReports.buildsTheStagesTextOrItsError/0_push_at_gate, so a single row can
// be run by filter.
INSTANTIATE_TEST_SUITE_P(EveryStage, AutoUnicomReports, ::testing::ValuesIn(Cases), caseName);

// Fails when a stage between NONE and END_OF_FLIGHT has no row. It counts through the numbers, so
// it relies on the stages being consecutive and on those two being the first and the last; a stage
// numbered after END_OF_FLIGHT would not be looked at.
TEST(AutoUnicomReportCoverage, everyStageHasARow)
{
    QSet<int> covered;
    for (const Case& c : Cases)
        covered.insert(c.stage);
    for (int stage = VM::NONE; stage <= VM::END_OF_FLIGHT; ++stage)
        EXPECT_TRUE(covered.contains(stage)) << "stage " << stage;
}
}
