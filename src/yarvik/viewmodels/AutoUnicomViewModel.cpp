/*
 * Routes every write of an Auto UNICOM selection into the private store() template of the header:
 * each setter hands over its own field and the new value, and store() compares, assigns and
 * signals. A setter touches no other field and checks neither range nor spelling, so readers get a
 * value exactly as it was written. The setters may be called in any order, but each call that
 * changes something signals by itself, so listeners see a group of related writes one step at a
 * time.
 */
#include "yarvik/viewmodels/AutoUnicomViewModel.h"

// The starting values come from the member initialisers in the class, so nothing is assigned here
// and construction emits no dataChanged. A non-null parent deletes this object together with
// itself, as usual for a QObject.
AutoUnicomViewModel::AutoUnicomViewModel(QObject* parent) : QObject(parent) {}

// The signal is emitted inside this call, so slots connected directly have already run when the
// setter returns.
void AutoUnicomViewModel::setApproach(const QString& value) { store(m_approach, value); }

void AutoUnicomViewModel::setDepartureAirport(const QString& value) { store(m_departureAirport, value); }

void AutoUnicomViewModel::setArrivalAirport(const QString& value) { store(m_arrivalAirport, value); }

void AutoUnicomViewModel::setFirstAlternateAirport(const QString& value) { store(m_firstAlternateAirport, value); }

void AutoUnicomViewModel::setSecondAlternateAirport(const QString& value) { store(m_secondAlternateAirport, value); }

void AutoUnicomViewModel::setOtherAlternateAirport(const QString& value) { store(m_otherAlternateAirport, value); }

// Accepts any int, negative ones included; nothing is clamped or rounded on the way in.
void AutoUnicomViewModel::setAltitude(int value) { store(m_altitude, value); }

void AutoUnicomViewModel::setPressureAltitude(int value) { store(m_pressureAltitude, value); }

void AutoUnicomViewModel::setTransitionAltitude(int value) { store(m_transitionAltitude, value); }

// Takes hundreds of feet, unlike setTransitionAltitude: FL110 is passed as 110, while the same
// height in feet would be 11000. The two are not compared, so a level below the altitude is stored
// too.
void AutoUnicomViewModel::setTransitionLevel(int value) { store(m_transitionLevel, value); }

void AutoUnicomViewModel::setInboundFrom(const QString& value) { store(m_inboundFrom, value); }

void AutoUnicomViewModel::setParkingType(const QString& value) { store(m_parkingType, value); }

void AutoUnicomViewModel::setGateNumber(const QString& value) { store(m_gateNumber, value); }

void AutoUnicomViewModel::setTaxiRoute(const QString& value) { store(m_taxiRoute, value); }

void AutoUnicomViewModel::setIntersection(const QString& value) { store(m_intersection, value); }

void AutoUnicomViewModel::setCircEntry(const QString& value) { store(m_circEntry, value); }

void AutoUnicomViewModel::setCircDirection(const QString& value) { store(m_circDirection, value); }

void AutoUnicomViewModel::setCircIntentions(const QString& value) { store(m_circIntentions, value); }

// The number and the designator of a runway are separate writes. Going from "09" and "L" to "27"
// and "R" emits dataChanged twice, and between the two a listener reads "27" with "L".
void AutoUnicomViewModel::setDepartureRunwayNumber(const QString& value) { store(m_departureRunwayNumber, value); }

void AutoUnicomViewModel::setArrivalRunwayNumber(const QString& value) { store(m_arrivalRunwayNumber, value); }

void AutoUnicomViewModel::setDepartureRunwayDesignator(const QString& value)
{
    store(m_departureRunwayDesignator, value);
}

void AutoUnicomViewModel::setArrivalRunwayDesignator(const QString& value) { store(m_arrivalRunwayDesignator, value); }

void AutoUnicomViewModel::setOtherDeparture(const QString& value) { store(m_otherDeparture, value); }

void AutoUnicomViewModel::setFlightPlanNextWaypoint(const QString& value) { store(m_flightPlanNextWaypoint, value); }

void AutoUnicomViewModel::setSid(const QString& value) { store(m_sid, value); }

void AutoUnicomViewModel::setInitialClimbAltitude(int value) { store(m_initialClimbAltitude, value); }

void AutoUnicomViewModel::setTrackType(const QString& value) { store(m_trackType, value); }

void AutoUnicomViewModel::setHoldWaypoint(const QString& value) { store(m_holdWaypoint, value); }

// Switching the flag leaves the other hold fields alone, so an inbound track entered earlier is
// still there afterwards.
void AutoUnicomViewModel::setHoldAsPublished(bool value) { store(m_holdAsPublished, value); }

void AutoUnicomViewModel::setHoldInboundTrack(int value) { store(m_holdInboundTrack, value); }

void AutoUnicomViewModel::setHoldReasoning(const QString& value) { store(m_holdReasoning, value); }

void AutoUnicomViewModel::setHoldDirection(const QString& value) { store(m_holdDirection, value); }

void AutoUnicomViewModel::setHoldAltitude(const QString& value) { store(m_holdAltitude, value); }

void AutoUnicomViewModel::setHoldLength(const QString& value) { store(m_holdLength, value); }

void AutoUnicomViewModel::setHoldExiting(const QString& value) { store(m_holdExiting, value); }

void AutoUnicomViewModel::setMisc(const QString& value) { store(m_misc, value); }

void AutoUnicomViewModel::setNav(const QString& value) { store(m_nav, value); }

void AutoUnicomViewModel::setStepClimbAltitude(int value) { store(m_stepClimbAltitude, value); }

void AutoUnicomViewModel::setStar(const QString& value) { store(m_star, value); }

void AutoUnicomViewModel::setApproachType(const QString& value) { store(m_approachType, value); }

// Changing the mode clears neither oceanicRoute nor the nat values; what was entered for one mode
// stays readable in the next.
void AutoUnicomViewModel::setOceanicMode(OceanicMode value) { store(m_oceanicMode, value); }

void AutoUnicomViewModel::setOceanicRoute(const QString& value) { store(m_oceanicRoute, value); }

void AutoUnicomViewModel::setNatCurrentWP(const QString& value) { store(m_natCurrentWP, value); }

void AutoUnicomViewModel::setNatNextWP(const QString& value) { store(m_natNextWP, value); }

void AutoUnicomViewModel::setNatCNorth(const QString& value) { store(m_natCNorth, value); }

// Kept as text, so a leading zero survives: "05" and "5" are different values, and replacing one
// with the other emits dataChanged.
void AutoUnicomViewModel::setNatCurrentHH(const QString& value) { store(m_natCurrentHH, value); }

void AutoUnicomViewModel::setNatCurrentMM(const QString& value) { store(m_natCurrentMM, value); }

void AutoUnicomViewModel::setNatNextHH(const QString& value) { store(m_natNextHH, value); }

void AutoUnicomViewModel::setNatNextMM(const QString& value) { store(m_natNextMM, value); }

void AutoUnicomViewModel::setNatCWest(const QString& value) { store(m_natCWest, value); }

void AutoUnicomViewModel::setNatNNorth(const QString& value) { store(m_natNNorth, value); }

void AutoUnicomViewModel::setNatNWest(const QString& value) { store(m_natNWest, value); }

void AutoUnicomViewModel::setNatDirection(const QString& value) { store(m_natDirection, value); }

void AutoUnicomViewModel::setNatTrkID(const QString& value) { store(m_natTrkID, value); }

void AutoUnicomViewModel::setNatSPD(const QString& value) { store(m_natSPD, value); }

void AutoUnicomViewModel::setNatALT(const QString& value) { store(m_natALT, value); }

void AutoUnicomViewModel::setManualAlternate(const QString& value) { store(m_manualAlternate, value); }

// Only the flag changes. Passing false keeps diversionAirport and diversionReason, and passing
// true does not move flightStage to DIVERTING.
void AutoUnicomViewModel::setDiversionActive(bool value) { store(m_diversionActive, value); }

void AutoUnicomViewModel::setDiversionAirport(const QString& value) { store(m_diversionAirport, value); }

void AutoUnicomViewModel::setDiversionReason(const QString& value) { store(m_diversionReason, value); }

// Any stage may follow any other: no transition is refused and no selection is reset, so values
// entered for an earlier stage remain in place.
void AutoUnicomViewModel::setFlightStage(FlightStage value) { store(m_flightStage, value); }
