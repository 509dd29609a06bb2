/*
 * Carries each selection from a QML write through the property's setter into store(), and back out
 * through a const getter. Since all properties share one notify signal, a single change makes QML
 * re-evaluate the bindings on every property of this object, not just on the one written. The
 * report builder receives the object by const reference, so it can read the selections but not
 * alter them. The fields are independent: no setter looks at another field, and combinations that
 * make no sense together are held without complaint. No lock guards them, so reads and writes
 * belong on the thread the object lives in.
 */
#pragma once
// The pilot's Auto UNICOM selections and the current flight stage. A plain holder: every property
// is a stored value that QML reads and writes, and every change of a value emits the one
// dataChanged signal, which makes the Auto UNICOM window rebuild its report. It outlives the
// window, so the stage and the selections survive closing and reopening it.
// Altitudes are feet; the transition level is in hundreds of feet (110 is FL110).

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "yarvik/viewmodels/QmlSingleton.h"

// QObject has to stay the first base class, as moc requires with multiple inheritance. A new
// selection needs a field, a getter, a setter declared here and defined in the .cpp file, and a
// Q_PROPERTY with NOTIFY dataChanged; without the NOTIFY, QML bindings would not follow its
// changes.
class AutoUnicomViewModel : public QObject, public QmlSingleton<AutoUnicomViewModel>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // An unscoped enum, so its names share the class scope with those of OceanicMode and none may
    // appear in both. In QML the values are reached through the type name, as in
    // AutoUnicomViewModel.TAKE_OFF.
    enum FlightStage
    {
        // The stage held from construction until the first setFlightStage call with another value.
        NONE = 0,
        // From here on the values count up by one, from 1 for this stage to 30 for END_OF_FLIGHT.
        // Inserting a stage in the middle shifts all later numbers, which matters to anything that
        // keeps or passes a stage as a plain number.
        PUSH_AND_START,
        TAXI_TO_RUNWAY,
        HOLD_SHORT,
        BACKTRACK_RUNWAY,
        INTERSECTION_TAKE_OFF,
        TAKE_OFF,
        AIRBORNE,
        ON_CLIMB,
        CRUISE,
        STEP_CLIMB_DESCENT,
        TOP_OF_DESCENT,
        ON_DESCENT,
        APPROACH,
        // The numbers do not follow the course of a flight: this is 14, yet ON_FINAL is 15 and the
        // holding stages are 18 to 21, after RUNWAY_VACATED with 17. Compare stages for equality,
        // not with < or >.
        MISSED_APPROACH,
        ON_FINAL,
        SHORT_FINAL,
        RUNWAY_VACATED,
        // Four separate stages cover a hold, 18 to 21, so a condition meant for the whole hold has
        // to name each of them.
        ENTERING_HOLD,
        HOLDING,
        HOLDING_DESCENT,
        EXITING_HOLD,
        DIVERTING,
        // The oceanic stages are 23 to 26. Being in one of them is independent of oceanicMode,
        // which has a value in all stages.
        APPROACHING_OCA,
        ENTERING_OCA,
        POSITION_REPORT,
        EXITING_OCA,
        DOWNWIND,
        BASE,
        // A stage of its own with value 29, distinct from ON_FINAL with 15; a test for one does
        // not catch the other.
        ON_FINAL_VFR,
        // Reaching the last stage resets nothing; the selections stay until they are written
        // again.
        END_OF_FLIGHT
    };
    // Registers the enum with the meta-object system, which lets the flightStage property and QML
    // handle it by name. It has to follow the enum's declaration.
    Q_ENUM(FlightStage)
    enum OceanicMode
    {
        // The default mode. There is no value for "not chosen", so a reader cannot tell an
        // untouched mode from NAT picked by the pilot.
        NAT = 0,
        PACOTS = 1,
        RANDOM_ROUTING = 2
    };
    // Needed for the oceanicMode property to carry the enum type, as Q_ENUM(FlightStage) is for
    // flightStage.
    Q_ENUM(OceanicMode)

    Q_PROPERTY(QString approach READ approach WRITE setApproach NOTIFY dataChanged)
    Q_PROPERTY(QString departureAirport READ departureAirport WRITE setDepartureAirport NOTIFY dataChanged)
    Q_PROPERTY(QString arrivalAirport READ arrivalAirport WRITE setArrivalAirport NOTIFY dataChanged)
    Q_PROPERTY(
        QString firstAlternateAirport READ firstAlternateAirport WRITE setFirstAlternateAirport NOTIFY dataChanged)
    Q_PROPERTY(
        QString secondAlternateAirport READ secondAlternateAirport WRITE setSecondAlternateAirport NOTIFY dataChanged)
    Q_PROPERTY(
        QString otherAlternateAirport READ otherAlternateAirport WRITE setOtherAlternateAirport NOTIFY dataChanged)
    Q_PROPERTY(int altitude READ altitude WRITE setAltitude NOTIFY dataChanged)
    Q_PROPERTY(int pressureAltitude READ pressureAltitude WRITE setPressureAltitude NOTIFY dataChanged)
    Q_PROPERTY(int transitionAltitude READ transitionAltitude WRITE setTransitionAltitude NOTIFY dataChanged)
    Q_PROPERTY(int transitionLevel READ transitionLevel WRITE setTransitionLevel NOTIFY dataChanged)
    Q_PROPERTY(QString inboundFrom READ inboundFrom WRITE setInboundFrom NOTIFY dataChanged)
    Q_PROPERTY(QString parkingType READ parkingType WRITE setParkingType NOTIFY dataChanged)
    Q_PROPERTY(QString gateNumber READ gateNumber WRITE setGateNumber NOTIFY dataChanged)
    Q_PROPERTY(QString taxiRoute READ taxiRoute WRITE setTaxiRoute NOTIFY dataChanged)
    Q_PROPERTY(QString intersection READ intersection WRITE setIntersection NOTIFY dataChanged)
    Q_PROPERTY(QString circEntry READ circEntry WRITE setCircEntry NOTIFY dataChanged)
    Q_PROPERTY(QString circDirection READ circDirection WRITE setCircDirection NOTIFY dataChanged)
    Q_PROPERTY(QString circIntentions READ circIntentions WRITE setCircIntentions NOTIFY dataChanged)
    Q_PROPERTY(
        QString departureRunwayNumber READ departureRunwayNumber WRITE setDepartureRunwayNumber NOTIFY dataChanged)
    Q_PROPERTY(QString arrivalRunwayNumber READ arrivalRunwayNumber WRITE setArrivalRunwayNumber NOTIFY dataChanged)
    Q_PROPERTY(QString departureRunwayDesignator READ departureRunwayDesignator WRITE setDepartureRunwayDesignator
                   NOTIFY dataChanged)
    Q_PROPERTY(QString arrivalRunwayDesignator READ arrivalRunwayDesignator WRITE setArrivalRunwayDesignator NOTIFY
                   dataChanged)
    Q_PROPERTY(QString otherDeparture READ otherDeparture WRITE setOtherDeparture NOTIFY dataChanged)
    Q_PROPERTY(
        QString flightPlanNextWaypoint READ flightPlanNextWaypoint WRITE setFlightPlanNextWaypoint NOTIFY dataChanged)
    Q_PROPERTY(QString sid READ sid WRITE setSid NOTIFY dataChanged)
    Q_PROPERTY(int initialClimbAltitude READ initialClimbAltitude WRITE setInitialClimbAltitude NOTIFY dataChanged)
    Q_PROPERTY(QString trackType READ trackType WRITE setTrackType NOTIFY dataChanged)
    Q_PROPERTY(QString holdWaypoint READ holdWaypoint WRITE setHoldWaypoint NOTIFY dataChanged)
    Q_PROPERTY(bool holdAsPublished READ holdAsPublished WRITE setHoldAsPublished NOTIFY dataChanged)
    Q_PROPERTY(int holdInboundTrack READ holdInboundTrack WRITE setHoldInboundTrack NOTIFY dataChanged)
    Q_PROPERTY(QString holdReasoning READ holdReasoning WRITE setHoldReasoning NOTIFY dataChanged)
    Q_PROPERTY(QString holdDirection READ holdDirection WRITE setHoldDirection NOTIFY dataChanged)
    Q_PROPERTY(QString holdAltitude READ holdAltitude WRITE setHoldAltitude NOTIFY dataChanged)
    Q_PROPERTY(QString holdLength READ holdLength WRITE setHoldLength NOTIFY dataChanged)
    Q_PROPERTY(QString holdExiting READ holdExiting WRITE setHoldExiting NOTIFY dataChanged)
    Q_PROPERTY(QString misc READ misc WRITE setMisc NOTIFY dataChanged)
    Q_PROPERTY(QString nav READ nav WRITE setNav NOTIFY dataChanged)
    Q_PROPERTY(int stepClimbAltitude READ stepClimbAltitude WRITE setStepClimbAltitude NOTIFY dataChanged)
    Q_PROPERTY(QString star READ star WRITE setStar NOTIFY dataChanged)
    Q_PROPERTY(QString approachType READ approachType WRITE setApproachType NOTIFY dataChanged)
    Q_PROPERTY(OceanicMode oceanicMode READ oceanicMode WRITE setOceanicMode NOTIFY dataChanged)
    Q_PROPERTY(QString oceanicRoute READ oceanicRoute WRITE setOceanicRoute NOTIFY dataChanged)
    Q_PROPERTY(QString natCurrentWP READ natCurrentWP WRITE setNatCurrentWP NOTIFY dataChanged)
    Q_PROPERTY(QString natNextWP READ natNextWP WRITE setNatNextWP NOTIFY dataChanged)
    Q_PROPERTY(QString natCNorth READ natCNorth WRITE setNatCNorth NOTIFY dataChanged)
    Q_PROPERTY(QString natCurrentHH READ natCurrentHH WRITE setNatCurrentHH NOTIFY dataChanged)
    Q_PROPERTY(QString natCurrentMM READ natCurrentMM WRITE setNatCurrentMM NOTIFY dataChanged)
    Q_PROPERTY(QString natNextHH READ natNextHH WRITE setNatNextHH NOTIFY dataChanged)
    Q_PROPERTY(QString natNextMM READ natNextMM WRITE setNatNextMM NOTIFY dataChanged)
    Q_PROPERTY(QString natCWest READ natCWest WRITE setNatCWest NOTIFY dataChanged)
    Q_PROPERTY(QString natNNorth READ natNNorth WRITE setNatNNorth NOTIFY dataChanged)
    Q_PROPERTY(QString natNWest READ natNWest WRITE setNatNWest NOTIFY dataChanged)
    Q_PROPERTY(QString natDirection READ natDirection WRITE setNatDirection NOTIFY dataChanged)
    Q_PROPERTY(QString natTrkID READ natTrkID WRITE setNatTrkID NOTIFY dataChanged)
    Q_PROPERTY(QString natSPD READ natSPD WRITE setNatSPD NOTIFY dataChanged)
    Q_PROPERTY(QString natALT READ natALT WRITE setNatALT NOTIFY dataChanged)
    Q_PROPERTY(QString ManualAlternate READ ManualAlternate WRITE setManualAlternate NOTIFY dataChanged)
    Q_PROPERTY(bool diversionActive READ diversionActive WRITE setDiversionActive NOTIFY dataChanged)
    Q_PROPERTY(QString diversionAirport READ diversionAirport WRITE setDiversionAirport NOTIFY dataChanged)
    Q_PROPERTY(QString diversionReason READ diversionReason WRITE setDiversionReason NOTIFY dataChanged)
    Q_PROPERTY(FlightStage flightStage READ flightStage WRITE setFlightStage NOTIFY dataChanged)


public:
    // The default argument makes the class default constructible; explicit keeps a QObject pointer
    // from turning into a view model by accident.
    explicit AutoUnicomViewModel(QObject* parent = nullptr);

    // The string getters return by value. QString shares its data until one side is modified, so
    // this is cheap, and a string already fetched does not change when the property is written
    // later.
    QString approach() const { return m_approach; }
    QString departureAirport() const { return m_departureAirport; }
    QString arrivalAirport() const { return m_arrivalAirport; }
    QString firstAlternateAirport() const { return m_firstAlternateAirport; }
    QString secondAlternateAirport() const { return m_secondAlternateAirport; }
    QString otherAlternateAirport() const { return m_otherAlternateAirport; }
    // Zero is both the starting value and an ordinary altitude, so the number alone does not show
    // whether it was ever set.
    int altitude() const { return m_altitude; }
    int pressureAltitude() const { return m_pressureAltitude; }
    int transitionAltitude() const { return m_transitionAltitude; }
    // To compare this with the altitudes, multiply by 100: 110 becomes 11000 feet.
    int transitionLevel() const { return m_transitionLevel; }
    QString inboundFrom() const { return m_inboundFrom; }
    QString parkingType() const { return m_parkingType; }
    QString gateNumber() const { return m_gateNumber; }
    QString taxiRoute() const { return m_taxiRoute; }
    QString intersection() const { return m_intersection; }
    QString circEntry() const { return m_circEntry; }
    QString circDirection() const { return m_circDirection; }
    QString circIntentions() const { return m_circIntentions; }
    // Returns only the number part; a full runway name also needs departureRunwayDesignator(),
    // which may be empty.
    QString departureRunwayNumber() const { return m_departureRunwayNumber; }
    QString arrivalRunwayNumber() const { return m_arrivalRunwayNumber; }
    QString departureRunwayDesignator() const { return m_departureRunwayDesignator; }
    QString arrivalRunwayDesignator() const { return m_arrivalRunwayDesignator; }
    QString otherDeparture() const { return m_otherDeparture; }
    QString flightPlanNextWaypoint() const { return m_flightPlanNextWaypoint; }
    QString sid() const { return m_sid; }
    int initialClimbAltitude() const { return m_initialClimbAltitude; }
    QString trackType() const { return m_trackType; }
    QString holdWaypoint() const { return m_holdWaypoint; }
    // Says nothing about the other hold values, which may be filled in while this is true.
    bool holdAsPublished() const { return m_holdAsPublished; }
    int holdInboundTrack() const { return m_holdInboundTrack; }
    QString holdReasoning() const { return m_holdReasoning; }
    QString holdDirection() const { return m_holdDirection; }
    // Text, unlike the int altitudes above, so it cannot be compared or calculated with before it
    // is converted.
    QString holdAltitude() const { return m_holdAltitude; }
    QString holdLength() const { return m_holdLength; }
    QString holdExiting() const { return m_holdExiting; }
    QString misc() const { return m_misc; }
    QString nav() const { return m_nav; }
    int stepClimbAltitude() const { return m_stepClimbAltitude; }
    QString star() const { return m_star; }
    QString approachType() const { return m_approachType; }
    OceanicMode oceanicMode() const { return m_oceanicMode; }
    QString oceanicRoute() const { return m_oceanicRoute; }
    QString natCurrentWP() const { return m_natCurrentWP; }
    QString natNextWP() const { return m_natNextWP; }
    QString natCNorth() const { return m_natCNorth; }
    // The hour and the minute are separate strings and may be empty or not numeric, since no
    // setter checks them.
    QString natCurrentHH() const { return m_natCurrentHH; }
    QString natCurrentMM() const { return m_natCurrentMM; }
    QString natNextHH() const { return m_natNextHH; }
    QString natNextMM() const { return m_natNextMM; }
    QString natCWest() const { return m_natCWest; }
    QString natNNorth() const { return m_natNNorth; }
    QString natNWest() const { return m_natNWest; }
    QString natDirection() const { return m_natDirection; }
    QString natTrkID() const { return m_natTrkID; }
    QString natSPD() const { return m_natSPD; }
    QString natALT() const { return m_natALT; }
    // Spelled with a capital M like its property, while the setter and the field use the usual
    // form. The READ entry of the property has to match this spelling.
    QString ManualAlternate() const { return m_manualAlternate; }
    // A reader has to check this flag itself: diversionAirport() returns the stored airport even
    // while the flag is false.
    bool diversionActive() const { return m_diversionActive; }
    QString diversionAirport() const { return m_diversionAirport; }
    QString diversionReason() const { return m_diversionReason; }
    // Returned as the enum, so a switch over it can name the stages directly.
    FlightStage flightStage() const { return m_flightStage; }


    // Each setter stores and emits dataChanged only when the value differs.
    void setApproach(const QString& value);
    void setDepartureAirport(const QString& value);
    void setArrivalAirport(const QString& value);
    void setFirstAlternateAirport(const QString& value);
    void setSecondAlternateAirport(const QString& value);
    void setOtherAlternateAirport(const QString& value);
    // The int setters neither clamp nor convert, so the caller must already use the unit of the
    // property.
    void setAltitude(int value);
    void setPressureAltitude(int value);
    void setTransitionAltitude(int value);
    void setTransitionLevel(int value);
    void setInboundFrom(const QString& value);
    void setParkingType(const QString& value);
    void setGateNumber(const QString& value);
    void setTaxiRoute(const QString& value);
    void setIntersection(const QString& value);
    void setCircEntry(const QString& value);
    void setCircDirection(const QString& value);
    void setCircIntentions(const QString& value);
    void setDepartureRunwayNumber(const QString& value);
    void setArrivalRunwayNumber(const QString& value);
    void setDepartureRunwayDesignator(const QString& value);
    void setArrivalRunwayDesignator(const QString& value);
    void setOtherDeparture(const QString& value);
    void setFlightPlanNextWaypoint(const QString& value);
    void setSid(const QString& value);
    void setInitialClimbAltitude(int value);
    void setTrackType(const QString& value);
    void setHoldWaypoint(const QString& value);
    void setHoldAsPublished(bool value);
    // Not limited to 0 to 360: 361 or -10 would be stored and read back unchanged.
    void setHoldInboundTrack(int value);
    void setHoldReasoning(const QString& value);
    void setHoldDirection(const QString& value);
    void setHoldAltitude(const QString& value);
    void setHoldLength(const QString& value);
    void setHoldExiting(const QString& value);
    void setMisc(const QString& value);
    void setNav(const QString& value);
    void setStepClimbAltitude(int value);
    void setStar(const QString& value);
    void setApproachType(const QString& value);
    void setOceanicMode(OceanicMode value);
    void setOceanicRoute(const QString& value);
    void setNatCurrentWP(const QString& value);
    void setNatNextWP(const QString& value);
    void setNatCNorth(const QString& value);
    // Going from "10" and "59" to "11" and "00" by writing the hour first lets listeners see "11"
    // with "59" until setNatCurrentMM follows.
    void setNatCurrentHH(const QString& value);
    void setNatCurrentMM(const QString& value);
    void setNatNextHH(const QString& value);
    void setNatNextMM(const QString& value);
    void setNatCWest(const QString& value);
    void setNatNNorth(const QString& value);
    void setNatNWest(const QString& value);
    void setNatDirection(const QString& value);
    void setNatTrkID(const QString& value);
    void setNatSPD(const QString& value);
    void setNatALT(const QString& value);
    void setManualAlternate(const QString& value);
    // To announce a diversion in one consistent step, write the airport and the reason first and
    // this flag last; in the other order listeners briefly see an active diversion with the old
    // details.
    void setDiversionActive(bool value);
    void setDiversionAirport(const QString& value);
    void setDiversionReason(const QString& value);
    // Selections written before this call are already in place when listeners react to the new
    // stage; those written after it cause a further signal each.
    void setFlightStage(FlightStage value);


signals:
    // Carries no argument, so a listener cannot tell which property changed and has to read again
    // whatever it depends on. It is not batched: writing five differing values emits it five
    // times.
    void dataChanged();

private:
    // T is deduced from both arguments and has to come out the same, so a setter whose parameter
    // type differs from its field, such as int for an OceanicMode field, does not compile instead
    // of converting silently.
    template <typename T>
    void store(T& member, const T& value)
    {
        // Stops binding loops: a view that writes back the value it has just read ends here
        // without another signal. Strings are compared case-sensitively, so "ils" to "ILS" counts
        // as a change, while a null and an empty QString are equal, so clearing an untouched field
        // emits nothing.
        if (member == value)
            return;
        // Assigned before the signal, because listeners call the getters while it is being emitted
        // and would otherwise rebuild from the old value.
        member = value;
        // Nothing is touched after the signal, so a slot may call a setter again from here; that
        // nested write runs and signals completely before this call returns.
        emit dataChanged();
    }

    // The strings need no initialiser: QString starts out null, for which isEmpty() is true, so
    // empty stands for "not selected yet".
    QString m_approach;
    QString m_departureAirport;
    QString m_arrivalAirport;
    QString m_firstAlternateAirport;
    QString m_secondAlternateAirport;
    QString m_otherAlternateAirport;
    // Plain int, bool and enum fields do need their initialisers, since without them the first
    // read would return an indeterminate value.
    int m_altitude = 0;
    int m_pressureAltitude = 0;
    // In feet, while the level below is in hundreds of feet: the defaults are 10000 and 110 × 100
    // = 11000 feet, so the level starts 1000 feet above the altitude.
    int m_transitionAltitude = 10000;
    int m_transitionLevel = 110;
    QString m_inboundFrom;
    QString m_parkingType;
    QString m_gateNumber;
    QString m_taxiRoute;
    QString m_intersection;
    QString m_circEntry;
    QString m_circDirection;
    QString m_circIntentions;
    QString m_departureRunwayNumber;
    QString m_arrivalRunwayNumber;
    QString m_departureRunwayDesignator;
    QString m_arrivalRunwayDesignator;
    QString m_otherDeparture;
    QString m_flightPlanNextWaypoint;
    QString m_sid;
    // Remains 0 until written and is not derived from m_altitude or from the flight plan.
    int m_initialClimbAltitude = 0;
    QString m_trackType;
    QString m_holdWaypoint;
    // Starts as true, so holds count as published until the pilot says otherwise.
    bool m_holdAsPublished = true;
    // Only a starting value, held even while m_holdAsPublished is true; it does not show that a
    // track was chosen.
    int m_holdInboundTrack = 180;
    QString m_holdReasoning;
    QString m_holdDirection;
    QString m_holdAltitude;
    QString m_holdLength;
    QString m_holdExiting;
    QString m_misc;
    QString m_nav;
    int m_stepClimbAltitude = 0;
    QString m_star;
    QString m_approachType;
    // The initialiser has to name an enumerator, as a plain 0 does not convert to an enum in C++.
    OceanicMode m_oceanicMode = NAT;
    QString m_oceanicRoute;
    QString m_natCurrentWP;
    QString m_natNextWP;
    QString m_natCNorth;
    QString m_natCurrentHH;
    QString m_natCurrentMM;
    QString m_natNextHH;
    QString m_natNextMM;
    QString m_natCWest;
    QString m_natNNorth;
    QString m_natNWest;
    QString m_natDirection;
    QString m_natTrkID;
    QString m_natSPD;
    QString m_natALT;
    QString m_manualAlternate;
    // Kept apart from m_flightStage; the two can disagree, as neither setter updates the other.
    bool m_diversionActive = false;
    QString m_diversionAirport;
    QString m_diversionReason;
    // Lives as long as the object, like the selections, so starting a new flight means writing the
    // stage again explicitly.
    FlightStage m_flightStage = NONE;
};
