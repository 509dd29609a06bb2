/*
 * Turns the view model's selections, the flight plan and the on-ground flag into the one radio
 * text that fits the current flight stage. A short-lived Builder prepares the runway names and the
 * arrival airport, then dispatches on the stage to a method that joins optional fragments into a
 * sentence template. Missing selections do not stop most messages: the text comes back together
 * with an error, and only a few cases return an error alone. Nothing is written back to the view
 * model or the plan. Two small functions beside it make the METAR request and shorten text to the
 * sending limit.
 */
#include "yarvik/viewmodels/AutoUnicomReportBuilder.h"

#include "yarvik/viewmodels/AutoUnicomAltitudes.h"
#include "yarvik/viewmodels/AutoUnicomTemplate.h"
#include "yarvik/viewmodels/AutoUnicomViewModel.h"

namespace
{
using VM = AutoUnicomViewModel;
using AutoUnicomTemplate::fill;

const QString RunwayError = QStringLiteral("A runway MUST be selected before this message can be generated");
// Used by the intersection take-off only; the other runway checks answer with RunwayError.
const QString TheRunwayError = QStringLiteral("The runway MUST be selected before this message can be generated");
const QString IntersectionError = QStringLiteral(
    "Please use the holding point as your taxiway intersection, this MUST be done before the message can be generated");
const QString CruiseError = QStringLiteral("Cruise message needs additional options (check Enroute tab).");
const QString SameAltitudeError = QStringLiteral("Selected altitude is the same as the current altitude");
const QString HoldWaypointError =
    QStringLiteral("A holding waypoint must be selected before this message can be generated");
const QString HoldLengthError =
    QStringLiteral("A holding length must be selected before this message can be generated");
const QString HoldAltitudeError =
    QStringLiteral("A holding altitude must be selected before this message can be generated");
const QString HoldExitError = QStringLiteral("A holding exit must be selected before this message can be generated");
// This text and WelcomeText travel in the error list with an empty message, so END_OF_FLIGHT and
// NONE produce nothing to send.
const QString ThankYouText = QStringLiteral("Thank you for using Auto Unicom.");
const QString WelcomeText = QStringLiteral("Welcome to Auto Unicom. Please double check your messages before sending!");

// "prefix + value" when the value is not empty, else nothing.
QString fragment(const QString& prefix, const QString& value, const QString& suffix = {})
{
    // The suffix disappears together with the prefix. Callers therefore put blanks and commas into
    // these two, so that a missing value leaves no stray separator: " via " with "A B" gives " via
    // A B", and with an empty value gives nothing.
    return value.isEmpty() ? QString() : prefix + value + suffix;
}

// Serves a single build() call. It reads the stage and selections afresh from the view model in
// each method, while the values prepared in the constructor stay as they were, so the view model
// must not change between construction and run().
class Builder
{
public:
    Builder(const VM& vm, const AutoUnicomFlightPlan& plan, bool onGround)
        : m_vm(vm), m_plan(plan), m_onGround(onGround), m_transition{vm.transitionAltitude(), vm.transitionLevel()}
    {
        // Number and designator are joined without a blank, so "27" and "L" become "27L". With
        // neither selected the name is empty and the sentence simply has a gap there.
        m_departureRunway = vm.departureRunwayNumber() + vm.departureRunwayDesignator();
        m_arrivalRunway = vm.arrivalRunwayNumber() + vm.arrivalRunwayDesignator();
        // While a diversion is active its airport replaces the planned destination in the arrival
        // messages. An active diversion with no airport chosen yet still addresses the
        // destination.
        m_arrival = vm.diversionActive() && !vm.diversionAirport().isEmpty() ? vm.diversionAirport() : plan.destination;
    }

    AutoUnicomReport run()
    {
        switch (m_vm.flightStage())
        {
        case VM::NONE: return error(WelcomeText);
        case VM::END_OF_FLIGHT: return error(ThankYouText);
        case VM::PUSH_AND_START: return pushAndStart();
        case VM::TAXI_TO_RUNWAY: return taxiToRunway();
        case VM::HOLD_SHORT: return holdShort();
        case VM::BACKTRACK_RUNWAY: return backtrack();
        case VM::TAKE_OFF: return takeOff();
        case VM::INTERSECTION_TAKE_OFF: return intersectionTakeOff();
        case VM::AIRBORNE: return airborne();
        case VM::ON_CLIMB: return onClimb();
        case VM::CRUISE: return cruise();
        case VM::STEP_CLIMB_DESCENT: return stepClimb();
        // The four hold stages share one method because waypoint and hold instructions are put
        // together the same way; hold() switches on the stage again for the wording. oceanic() and
        // vfrCircuit() work alike.
        case VM::ENTERING_HOLD:
        case VM::HOLDING:
        case VM::HOLDING_DESCENT:
        case VM::EXITING_HOLD: return hold();
        case VM::APPROACHING_OCA:
        case VM::ENTERING_OCA:
        case VM::POSITION_REPORT:
        case VM::EXITING_OCA: return oceanic();
        case VM::TOP_OF_DESCENT: return topOfDescent();
        case VM::ON_DESCENT:
        case VM::APPROACH: return onDescent();
        case VM::ON_FINAL: return onFinal();
        case VM::SHORT_FINAL:
            return report(fill(QStringLiteral("%1 Traffic, %2 on SHORT FINAL runway %3 - Landing is imminent"),
                               {m_arrival, type(), m_arrivalRunway}));
        case VM::MISSED_APPROACH:
            return report(fill(QStringLiteral("%1 Traffic, %2, declaring Missed Approach runway %3, going around"),
                               {m_arrival, type(), m_arrivalRunway}));
        case VM::RUNWAY_VACATED:
            return needsArrivalRunway(fill(QStringLiteral("%1 Traffic, runway %2 vacated, taxiing to the gate"),
                                           {m_arrival, m_arrivalRunway}));
        case VM::DOWNWIND:
        case VM::BASE:
        case VM::ON_FINAL_VFR: return vfrCircuit();
        case VM::DIVERTING: return diverting();
        }
        // Reached when the stage matches none of the cases; message and error list are then both
        // empty.
        return {};
    }

private:
    const QString& type() const { return m_plan.aircraftType; }
    const QString& departure() const { return m_plan.departure; }
    // Looks at the number alone: a designator without a number makes m_departureRunway non-empty
    // but still counts as no runway selected. The arrival check follows the same rule.
    bool departureRunwaySelected() const { return !m_vm.departureRunwayNumber().isEmpty(); }
    bool arrivalRunwaySelected() const { return !m_vm.arrivalRunwayNumber().isEmpty(); }

    QString current(bool checkTransitionLevel) const
    {
        // Hands over both the altitude and the pressure altitude and leaves the choice of wording
        // to formatCurrent, so every message that states the present height goes through the same
        // formatting.
        return AutoUnicomAltitudes::formatCurrent(m_vm.altitude(), m_vm.pressureAltitude(), m_transition,
                                                  checkTransitionLevel);
    }
    QString altitudeText(int feet, bool checkTransitionLevel) const
    {
        return AutoUnicomAltitudes::formatAltitudeOrFlightLevel(feet, m_transition, checkTransitionLevel);
    }

    // The three helpers cover the possible outcomes: a message alone, an error alone, or a message
    // accompanied by one error. No path reports more than one error at a time.
    static AutoUnicomReport report(const QString& message) { return {message, {}}; }
    static AutoUnicomReport error(const QString& text) { return {{}, {text}}; }
    static AutoUnicomReport reportWithError(const QString& message, const QString& text) { return {message, {text}}; }
    AutoUnicomReport needsDepartureRunway(const QString& message) const
    {
        // The message is kept even when the runway is missing, so the caller receives the text so
        // far along with the reason it is incomplete.
        return departureRunwaySelected() ? report(message) : reportWithError(message, RunwayError);
    }
    AutoUnicomReport needsArrivalRunway(const QString& message) const
    {
        return arrivalRunwaySelected() ? report(message) : reportWithError(message, RunwayError);
    }

    // Trimming first makes a route of blanks count as no route, which taxiToRunway() relies on
    // when it decides whether to add its own "via".
    QString taxiFragment() const { return fragment(QStringLiteral(" via "), m_vm.taxiRoute().trimmed()); }

    AutoUnicomReport pushAndStart() const
    {
        const QString& parking = m_vm.parkingType();
        const QString& gate = m_vm.gateNumber();
        // Only the two terminal phrases use this label, because they name the terminal first: gate
        // "12" gives "at Domestic Terminal Gate 12, pushing back". The gate, stand and ramp
        // phrases insert the bare number.
        const QString gateLabel = fragment(QStringLiteral("Gate "), gate);
        QString phrase;
        if (parking == QStringLiteral("Gate"))
            phrase = fill(QStringLiteral("at Gate %1, pushing back"), {gate});
        else if (parking == QStringLiteral("Stand"))
            phrase = fill(QStringLiteral("on Stand %1, pushing back"), {gate});
        else if (parking == QStringLiteral("Cargo Ramp"))
            phrase = fill(QStringLiteral("on the Cargo Ramp %1, pushing back"), {gate});
        else if (parking == QStringLiteral("Domestic"))
            phrase = fill(QStringLiteral("at Domestic Terminal %1, pushing back"), {gateLabel});
        else if (parking == QStringLiteral("International"))
            phrase = fill(QStringLiteral("at International Terminal %1, pushing back"), {gateLabel});
        else if (parking == QStringLiteral("GA Apron"))
            phrase = QStringLiteral("on the GA Apron, starting engines");
        // An empty or unlisted parking type ends here and gets a sentence without a position. The
        // GA apron has a phrase of its own that names no gate and starts engines instead of
        // pushing back.
        if (phrase.isEmpty())
            return report(
                fill(QStringLiteral("%1 Traffic, %2 %3, pushing back"), {departure(), m_plan.flightRules, type()}));
        return report(fill(QStringLiteral("%1 Traffic, %2 %3 %4"), {departure(), m_plan.flightRules, type(), phrase}));
    }

    AutoUnicomReport taxiToRunway() const
    {
        const QString& parking = m_vm.parkingType();
        QString parkingFragment;
        // The apron is named without a gate number. Other parking types are used as they stand, so
        // "Stand" with "12" gives " leaving Stand 12,". The leading blank and closing comma belong
        // to the fragment because the template puts no separators around it.
        if (parking == QStringLiteral("GA Apron"))
            parkingFragment = QStringLiteral(" leaving the GA apron,");
        else if (!parking.isEmpty())
            parkingFragment = QStringLiteral(" leaving ") + parking + u' ' + m_vm.gateNumber() + u',';
        const QString taxi = taxiFragment();
        QString runway = fill(QStringLiteral(" taxiing holding point runway %1"), {m_departureRunway}) + taxi;
        // The intersection is the last element of the route, so "via" may appear only once: route
        // "A B" with intersection "C" gives " via A B C", and without a route it gives " via C".
        if (!m_vm.intersection().isEmpty())
            runway += (taxi.isEmpty() ? QStringLiteral(" via") : QString()) + u' ' + m_vm.intersection();
        return needsDepartureRunway(
            fill(QStringLiteral("%1 Traffic, %2%3%4"), {departure(), type(), parkingFragment, runway}));
    }

    AutoUnicomReport holdShort() const
    {
        // With an intersection the sentence does not name the runway, so no runway is required.
        // Only the variant below, which does name it, goes through the runway check.
        if (!m_vm.intersection().isEmpty())
            return report(fill(QStringLiteral("%1 Traffic, %2 taxiing%3, holding short of %4"),
                               {departure(), type(), taxiFragment(), m_vm.intersection()}));
        return needsDepartureRunway(fill(QStringLiteral("%1 Traffic, %2 holding short of holding point runway %3"),
                                         {departure(), type(), m_departureRunway}));
    }

    AutoUnicomReport backtrack() const
    {
        // The intersection is optional here and vanishes with its comma when empty; the runway is
        // required.
        const QString phrase = QStringLiteral("backtracking runway ") + m_departureRunway +
                               fragment(QStringLiteral(", intersection "), m_vm.intersection());
        return needsDepartureRunway(fill(QStringLiteral("%1 Traffic, %2 %3"), {departure(), type(), phrase}));
    }

    QString departureFragment() const
    {
        // A choice in otherDeparture outranks the SID, which is used only when that choice is
        // empty. Each non-empty result starts with a comma so that it can follow the runway or the
        // intersection directly.
        const QString& other = m_vm.otherDeparture();
        if (other.isEmpty())
            return fragment(QStringLiteral(", "), m_vm.sid().trimmed(), QStringLiteral(" departure"));
        // Static, so the list is built on the first call and shared by later builders. The first
        // text of each pair must equal the view model's choice exactly.
        static const QList<std::pair<QString, QString>> phrases = {
            {QStringLiteral("Visual"), QStringLiteral(", visual departure")},
            {QStringLiteral("Straight Out"), QStringLiteral(", straight out departure")},
            {QStringLiteral("Left Downwind"), QStringLiteral(", departing via left downwind")},
            {QStringLiteral("Right Downwind"), QStringLiteral(", departing via right downwind")},
            {QStringLiteral("To The North"), QStringLiteral(", departing to the NORTH")},
            {QStringLiteral("To The East"), QStringLiteral(", departing to the EAST")},
            {QStringLiteral("To The South"), QStringLiteral(", departing to the SOUTH")},
            {QStringLiteral("To The West"), QStringLiteral(", departing to the WEST")},
        };
        for (const auto& [choice, phrase] : phrases)
            if (other == choice)
                return phrase;
        // A choice outside the list is spoken as it stands rather than dropped, so free text works
        // here too.
        return QStringLiteral(", ") + other;
    }

    QString initialClimbFragment() const
    {
        // Zero or a negative value counts as no initial climb selected and leaves the sentence
        // without that part.
        if (m_vm.initialClimbAltitude() <= 0)
            return {};
        return fill(QStringLiteral(", initial climb %1"), {altitudeText(m_vm.initialClimbAltitude(), false)});
    }

    AutoUnicomReport takeOff() const
    {
        return needsDepartureRunway(
            fill(QStringLiteral("%1 Traffic, %2 lining up and taking off runway %3%4%5"),
                 {departure(), type(), m_departureRunway, departureFragment(), initialClimbFragment()}));
    }

    AutoUnicomReport intersectionTakeOff() const
    {
        const QString message = fill(
            QStringLiteral("%1 Traffic, %2 lining up and taking off runway %3, intersection %4%5%6"),
            {departure(), type(), m_departureRunway, m_vm.intersection(), departureFragment(), initialClimbFragment()});
        // The missing intersection is tested first, so when runway and intersection are both
        // missing only the intersection error appears. The message comes back in either case.
        if (m_vm.intersection().isEmpty())
            return reportWithError(message, IntersectionError);
        if (!departureRunwaySelected())
            return reportWithError(message, TheRunwayError);
        return report(message);
    }

    AutoUnicomReport airborne() const
    {
        // An altitude of zero or below leaves out the passing part instead of announcing a
        // meaningless height.
        const QString passing =
            m_vm.altitude() > 0 ? fill(QStringLiteral(", passing %1"), {current(false)}) : QString();
        return needsDepartureRunway(fill(QStringLiteral("%1 Traffic, %2 airborne off runway %3%4"),
                                         {departure(), type(), m_departureRunway, passing}));
    }

    AutoUnicomReport onClimb() const
    {
        const QString sid = fragment(QStringLiteral(" on the "), m_vm.sid(), QStringLiteral(" departure"));
        // On the ground there is no height to pass, so the whole part is left out. In the air the
        // planned altitude is inserted as the plan's own text, without going through the altitude
        // formatting.
        const QString height =
            m_onGround ? QString()
                       : fill(QStringLiteral(", passing %1 for %2"), {current(false), m_plan.plannedAltitude});
        return report(fill(QStringLiteral("Traffic, %1 climbing out of %2%3%4"), {type(), departure(), sid, height}));
    }

    AutoUnicomReport cruise() const
    {
        const QString& target = m_vm.flightPlanNextWaypoint();
        QString height;
        if (!m_onGround)
        {
            // A selected step altitude takes precedence over the measured one. Zero or less means
            // none is selected, and the current altitude is announced.
            const QString level =
                m_vm.stepClimbAltitude() > 0 ? altitudeText(m_vm.stepClimbAltitude(), false) : current(false);
            height = fill(QStringLiteral(", maintaining %1"), {level});
        }
        const QString navType = fragment(QStringLiteral(" "), m_vm.nav());
        const QString& track = m_vm.trackType();
        // The track type selects the sentence. The navaid type follows the waypoint with its own
        // leading blank, and height starts with a comma or is empty on the ground; the airway
        // sentence leaves the navaid out.
        QString situation;
        if (track == QStringLiteral("on airway"))
            situation = fill(QStringLiteral(" on the %1 airway%2"), {target, height});
        else if (track == QStringLiteral("tracking direct"))
            situation =
                fill(QStringLiteral(" tracking direct %1%2, then, continue as filed %3"), {target, navType, height});
        else if (track == QStringLiteral("direct"))
            situation = fill(QStringLiteral(" proceeding direct %1%2%3"), {target, navType, height});
        else if (track == QStringLiteral("leaving"))
            situation =
                fill(QStringLiteral(" leaving the %1%2, then, continuing as filed %3"), {target, navType, height});
        else if (track == QStringLiteral("joining"))
            situation =
                fill(QStringLiteral(" joining the %1%2, then, continuing as filed %3"), {target, navType, height});
        else if (track == QStringLiteral("passing"))
            situation =
                fill(QStringLiteral(" passing over %1%2, then, continuing as filed %3"), {target, navType, height});
        else if (track == QStringLiteral("overhead"))
            situation = fill(QStringLiteral(" is overhead %1%2, continuing as filed %3"), {target, navType, height});
        // Both the track type and the waypoint are required. Unlike the runway checks this returns
        // no message at all, so whatever was composed above is dropped.
        if (track.isEmpty() || target.isEmpty())
            return error(CruiseError);
        return report(fill(QStringLiteral("Traffic, %1%2"), {type(), situation}));
    }

    AutoUnicomReport stepClimb() const
    {
        const int step = m_vm.stepClimbAltitude();
        QString situation;
        // The track type is mentioned only together with a waypoint, while the navaid type is
        // added whether or not there is one.
        if (!m_vm.flightPlanNextWaypoint().isEmpty())
            situation = u' ' + m_vm.trackType() + u' ' + m_vm.flightPlanNextWaypoint();
        situation += fragment(QStringLiteral(" "), m_vm.nav());
        const QString currentText = current(false);
        const QString newText = altitudeText(step, false);
        // The direction is decided on whole hundreds. If hundreds() gives 350, rounded is 35000: a
        // step of 37000 reads as a climb and 33000 as a descent. A step equal to rounded leaves
        // stepFragment empty.
        const int rounded = AutoUnicomAltitudes::hundreds(m_vm.altitude()) * 100;
        QString stepFragment;
        if (step < rounded)
            stepFragment =
                fill(QStringLiteral(", initiating a step descent, leaving %1 for %2"), {currentText, newText});
        else if (step > rounded)
            stepFragment = fill(QStringLiteral(", initiating a step climb, leaving %1 for %2"), {currentText, newText});
        const QString message = fill(QStringLiteral("Traffic, %1%2%3"), {type(), situation, stepFragment});
        // Comparing the formatted texts also catches altitudes that differ as numbers but would be
        // announced alike. A step of zero means nothing was selected and gets the same error.
        if (step == 0 || currentText == newText)
            return reportWithError(message, SameAltitudeError);
        return report(message);
    }

    AutoUnicomReport hold() const
    {
        const QString target = m_vm.holdWaypoint() + fragment(QStringLiteral(" "), m_vm.nav());
        QString instructions;
        // A published hold needs no details. Otherwise direction and inbound track are spelled
        // out, the track padded to three digits so that 90 reads "090", and the leg length is
        // added only when chosen.
        if (m_vm.holdAsPublished())
            instructions = QStringLiteral(" as published");
        else
            instructions =
                fill(QStringLiteral(", %1"), {m_vm.holdDirection()}) +
                fill(QStringLiteral(", inbound track %1 degrees"),
                     {QStringLiteral("%1").arg(m_vm.holdInboundTrack(), 3, 10, QLatin1Char('0'))}) +
                (m_vm.holdLength().isEmpty() ? QString() : fill(QStringLiteral(", %1 legs"), {m_vm.holdLength()}));
        // Matters only for ENTERING_HOLD and HOLDING, because the descent and exit sentences do
        // not contain the instructions.
        const bool lengthMissing = !m_vm.holdAsPublished() && m_vm.holdLength().isEmpty();

        QString message;
        QString ownError;
        switch (m_vm.flightStage())
        {
        case VM::ENTERING_HOLD:
        {
            // The reason must match one of the four texts exactly; an empty or different one gives
            // the plain sentence. The hold altitude is mentioned only when the aircraft holds to
            // lose height, and even there it is optional.
            const QString& reason = m_vm.holdReasoning();
            if (reason == QStringLiteral("To lose some height"))
                message = fill(QStringLiteral("Traffic, %1, entering a hold over %2%3, to lose some height%4"),
                               {type(), target, instructions,
                                fragment(QStringLiteral(", while descending to "), m_vm.holdAltitude())});
            else if (reason == QStringLiteral("Too heavy"))
                message =
                    fill(QStringLiteral("Traffic, %1, entering a hold over %2%3, as we jettison some excess fuel"),
                         {type(), target, instructions});
            else if (reason == QStringLiteral("Due to weather"))
                message = fill(QStringLiteral("Traffic, %1, entering a hold over %2%3, due to weather"),
                               {type(), target, instructions});
            else if (reason == QStringLiteral("Due to traffic congestion"))
                message = fill(QStringLiteral("Traffic, %1, entering a hold over %2%3, due to traffic congestion"),
                               {type(), target, instructions});
            else
                message =
                    fill(QStringLiteral("Traffic, %1, entering a hold over %2%3"), {type(), target, instructions});
            if (lengthMissing)
                ownError = HoldLengthError;
            break;
        }
        case VM::HOLDING:
            message = fill(QStringLiteral("Traffic, %1 maintaining %2 whilst holding over %3%4"),
                           {type(), current(true), target, instructions});
            if (lengthMissing)
                ownError = HoldLengthError;
            break;
        case VM::HOLDING_DESCENT:
            message = fill(QStringLiteral("Traffic, %1, in a hold over %2 on descent passing %3 for %4"),
                           {type(), target, current(true), m_vm.holdAltitude()});
            // Here the altitude is required, since the sentence ends with the level the aircraft
            // descends to.
            if (m_vm.holdAltitude().isEmpty())
                ownError = HoldAltitudeError;
            break;
        // Stands for EXITING_HOLD, the only stage left, because run() calls this method for the
        // four hold stages alone.
        default:
            message = fill(QStringLiteral("Traffic, %1, exiting the hold over %2, %3 maintaining %4"),
                           {type(), target, m_vm.holdExiting(), current(true)});
            if (m_vm.holdExiting().isEmpty())
                ownError = HoldExitError;
            break;
        }
        // The waypoint outranks the stage's own error. With both waypoint and leg length missing,
        // only the waypoint error is returned, and the length error shows once a waypoint is set.
        if (m_vm.holdWaypoint().isEmpty())
            return reportWithError(message, HoldWaypointError);
        return ownError.isEmpty() ? report(message) : reportWithError(message, ownError);
    }

    AutoUnicomReport oceanic() const
    {
        QString addressee;
        QString route;
        // The mode decides who is addressed and how the route is named. NAT and PACOTS both take
        // the track from natTrkID, while random routing uses the free route text.
        switch (m_vm.oceanicMode())
        {
        case VM::NAT:
            addressee = QStringLiteral("North Atlantic Traffic");
            route = QStringLiteral("track ") + m_vm.natTrkID();
            break;
        case VM::PACOTS:
            addressee = QStringLiteral("Pacific Traffic");
            route = QStringLiteral("track ") + m_vm.natTrkID();
            break;
        case VM::RANDOM_ROUTING:
            addressee = QStringLiteral("Oceanic Traffic");
            route = QStringLiteral("random routing ") + m_vm.oceanicRoute();
            break;
        }
        // A named waypoint wins; without one the two coordinate texts are joined with no blank, so
        // "52N" and "030W" give "52N030W".
        const auto point = [](const QString& waypoint, const QString& north, const QString& west) {
            return waypoint.isEmpty() ? north + west : waypoint;
        };
        // Pads hours and minutes to two digits each, so "9" and "5" become "0905". An empty field
        // becomes "00", and longer text is not shortened.
        const auto time = [](const QString& hours, const QString& minutes) {
            return hours.rightJustified(2, u'0') + minutes.rightJustified(2, u'0');
        };
        const QString currentPoint = point(m_vm.natCurrentWP(), m_vm.natCNorth(), m_vm.natCWest());
        const QString nextPoint = point(m_vm.natNextWP(), m_vm.natNNorth(), m_vm.natNWest());
        const QString currentTime = time(m_vm.natCurrentHH(), m_vm.natCurrentMM());
        const QString nextTime = time(m_vm.natNextHH(), m_vm.natNextMM());
        const QString level = current(false);
        const QString& speed = m_vm.natSPD();
        const QString& direction = m_vm.natDirection();

        switch (m_vm.flightStage())
        {
        case VM::APPROACHING_OCA:
            return report(fill(QStringLiteral("%1, %2, heading via %3 %4, estimating %5 at time %6z, %7, %8"),
                               {addressee, type(), direction, route, currentPoint, currentTime, level, speed}));
        case VM::ENTERING_OCA:
            // The ten values follow the placeholder numbers, so a change to the sentence must keep
            // both in step. From this stage on a passed point and an estimate for the next one are
            // given, whereas the approaching report only estimates the current point.
            return report(fill(
                QStringLiteral("%1, %2 entering the %3 %4, passed %5 at time %6z, %7, %8, "
                               "estimating %9 at time %10z"),
                {addressee, type(), direction, route, currentPoint, currentTime, level, speed, nextPoint, nextTime}));
        case VM::POSITION_REPORT:
            // The route is not repeated in position reports. The climb at the end appears only
            // when natALT is filled: "370" gives ", climbing FL370".
            return report(
                fill(QStringLiteral("%1, %2 %3, passed %4 at time %5z, %6, %7, estimating %8 at time %9z%10"),
                     {addressee, type(), QStringLiteral("heading ") + direction, currentPoint, currentTime, level,
                      speed, nextPoint, nextTime, fragment(QStringLiteral(", climbing FL"), m_vm.natALT())}));
        // Stands for EXITING_OCA. No next oceanic point is left to estimate, so the next point and
        // time are not used.
        default:
            return report(fill(QStringLiteral("%1, %2 %3, passed %4 at time %5z, %6, %7, next is domestic"),
                               {addressee, type(), direction, currentPoint, currentTime, level, speed}));
        }
    }

    AutoUnicomReport topOfDescent() const
    {
        // As in cruise() a selected step altitude is announced in place of the current one, but
        // here the formatting is asked to check the transition level.
        const QString level =
            m_vm.stepClimbAltitude() > 0 ? altitudeText(m_vm.stepClimbAltitude(), true) : current(true);
        return needsArrivalRunway(
            fill(QStringLiteral("%1 Traffic, %2,%3%4 at TOD, leaving %5, expecting%6 runway %7"),
                 {m_arrival, type(), fragment(QStringLiteral(" inbound from the "), m_vm.inboundFrom()), QString(),
                  level, fragment(QStringLiteral(" "), m_vm.star(), QStringLiteral(" arrival")), m_arrivalRunway}));
    }

    AutoUnicomReport onDescent() const
    {
        // In this method the optional parts end with their separator instead of starting with it,
        // because they stand between the aircraft type and the approach. Leaving out one of them
        // keeps the rest correctly spaced.
        const QString inbound = fragment(QStringLiteral("inbound from the "), m_vm.inboundFrom(), QStringLiteral(", "));
        QString situation;
        // The position needs both track type and waypoint, and the navaid type is optional:
        // "direct", "ABC" and "VOR" give "direct ABC VOR, ".
        if (!m_vm.trackType().isEmpty() && !m_vm.flightPlanNextWaypoint().isEmpty())
            situation = m_vm.trackType() + u' ' + m_vm.flightPlanNextWaypoint() +
                        (m_vm.nav().isEmpty() ? QStringLiteral(", ") : u' ' + m_vm.nav() + QStringLiteral(", "));
        const QString star = fragment(QStringLiteral("on the "), m_vm.star(), QStringLiteral(" arrival, "));
        // Ends with "runway " in both branches because the template puts the runway name directly
        // after it. "ILS" and "27L" read "for ILS approach runway 27L".
        const QString approach = m_vm.approach().isEmpty()
                                     ? QStringLiteral("for runway ")
                                     : QStringLiteral("for ") + m_vm.approach() + QStringLiteral(" approach runway ");
        return needsArrivalRunway(
            fill(QStringLiteral("%1 Traffic, %2 %3%4%5%6%7, on descent passing %8"),
                 {m_arrival, type(), inbound, situation, star, approach, m_arrivalRunway, current(true)}));
    }

    AutoUnicomReport onFinal() const
    {
        // Serves as the wording for approaches other than ILS and LOC, and for no approach at all.
        QString phrase = QStringLiteral("on final runway");
        if (m_vm.approach() == QStringLiteral("ILS"))
            phrase = QStringLiteral("established on the ILS runway");
        else if (m_vm.approach() == QStringLiteral("LOC"))
            phrase = QStringLiteral("established on the Localizer runway");
        return needsArrivalRunway(
            fill(QStringLiteral("%1 Traffic, %2 %3 %4"), {m_arrival, type(), phrase, m_arrivalRunway}));
    }

    AutoUnicomReport vfrCircuit() const
    {
        // Entry and direction carry their own leading blank, so either may be missing. The
        // direction is lowercased for the sentence: "Left" becomes " left-hand".
        const QString entry = m_vm.circEntry().isEmpty() ? QString() : fill(QStringLiteral(" %1"), {m_vm.circEntry()});
        const QString direction = m_vm.circDirection().isEmpty()
                                      ? QString()
                                      : fill(QStringLiteral(" %1-hand"), {m_vm.circDirection().toLower()});
        switch (m_vm.flightStage())
        {
        case VM::DOWNWIND:
            return needsArrivalRunway(fill(QStringLiteral("%1 Traffic, %2,%3%4 downwind runway %5"),
                                           {m_arrival, type(), entry, direction, m_arrivalRunway}));
        case VM::BASE:
            return needsArrivalRunway(fill(QStringLiteral("%1 Traffic, %2,%3%4 base runway %5"),
                                           {m_arrival, type(), entry, direction, m_arrivalRunway}));
        default:
        {
            // Anything but this exact text, an empty choice included, is announced as a full stop.
            // AutoUnicomFlightStages::next() compares with the same text to choose the following
            // stage, so both must change together or the message and the next stage disagree.
            const QString intention = m_vm.circIntentions() == QStringLiteral("Touch And Go")
                                          ? QStringLiteral(", touch and go")
                                          : QStringLiteral(", full stop");
            return needsArrivalRunway(fill(QStringLiteral("%1 Traffic, %2 on final runway %3%4"),
                                           {m_arrival, type(), m_arrivalRunway, intention}));
        }
        }
    }

    // Names the planned destination first; the reason, when there is one, follows after a blank.
    AutoUnicomReport diverting() const
    {
        // Uses the plan's destination and not m_arrival, which would already name the diversion
        // airport while the diversion is active.
        return report(fill(QStringLiteral("%1 Traffic, %2 diverting to our alternate airport %3%4"),
                           {m_plan.destination, type(), m_vm.diversionAirport(),
                            fragment(QStringLiteral(" "), m_vm.diversionReason())}));
    }

    // The view model and the plan are held by reference, not copied, so both must outlive the
    // Builder.
    const VM& m_vm;
    const AutoUnicomFlightPlan& m_plan;
    const bool m_onGround;
    const AutoUnicomAltitudes::Transition m_transition;
    QString m_departureRunway;
    QString m_arrivalRunway;
    QString m_arrival;
};
}

namespace AutoUnicomReportBuilder
{
AutoUnicomReport build(const AutoUnicomViewModel& selections, const AutoUnicomFlightPlan& plan, bool onGround)
{
    // The temporary Builder lives until run() has returned, and the report owns its strings, so
    // nothing refers back to the arguments afterwards.
    return Builder(selections, plan, onGround).run();
}

QString metarRequest(const QString& icaoCode)
{
    // Only the length is tested, not the characters. Anything but four characters gives an empty
    // text instead of a request.
    return icaoCode.size() == 4 ? fill(QStringLiteral(".metar %1"), {icaoCode}) : QString();
}

QString cutForSending(const QString& text)
{
    // Counted in UTF-16 units, as QString does, so a character outside the basic plane takes two
    // of them.
    constexpr qsizetype Limit = 254;
    if (text.size() <= Limit)
        return text;
    // The last unit kept would be index 253. If it is the first half of a surrogate pair, its
    // second half at index 254 would be cut off, so the text ends one unit earlier at 253 units.
    // The index exists because shorter texts have already returned.
    const qsizetype length = text[Limit - 1].isHighSurrogate() ? Limit - 1 : Limit;
    return text.left(length);
}
}
