/*
 * Encodes the flight as a transition table from the stage just reported to the one offered next.
 * The functions keep no state: the caller passes the sent stage and stores the result itself.
 * Several stages may lead to the same successor, and only the VFR final needs a second input to
 * choose its branch.
 */
#include "yarvik/viewmodels/AutoUnicomFlightStages.h"

namespace AutoUnicomFlightStages
{
using Stage = AutoUnicomViewModel::FlightStage;

Stage next(Stage sent, const QString& circIntentions)
{
    switch (sent)
    {
    case AutoUnicomViewModel::PUSH_AND_START: return AutoUnicomViewModel::TAXI_TO_RUNWAY;
    // Holding short and backtracking are optional steps, so all three ground stages lead straight
    // to the take-off.
    case AutoUnicomViewModel::TAXI_TO_RUNWAY:
    case AutoUnicomViewModel::HOLD_SHORT:
    case AutoUnicomViewModel::BACKTRACK_RUNWAY: return AutoUnicomViewModel::TAKE_OFF;
    case AutoUnicomViewModel::TAKE_OFF: return AutoUnicomViewModel::AIRBORNE;
    case AutoUnicomViewModel::AIRBORNE: return AutoUnicomViewModel::ON_CLIMB;
    case AutoUnicomViewModel::ON_CLIMB:
    case AutoUnicomViewModel::EXITING_OCA: return AutoUnicomViewModel::CRUISE;
    case AutoUnicomViewModel::TOP_OF_DESCENT: return AutoUnicomViewModel::ON_DESCENT;
    case AutoUnicomViewModel::ON_DESCENT: return AutoUnicomViewModel::APPROACH;
    case AutoUnicomViewModel::APPROACH: return AutoUnicomViewModel::ON_FINAL;
    case AutoUnicomViewModel::ON_FINAL:
    case AutoUnicomViewModel::SHORT_FINAL: return AutoUnicomViewModel::RUNWAY_VACATED;
    case AutoUnicomViewModel::RUNWAY_VACATED: return AutoUnicomViewModel::END_OF_FLIGHT;
    case AutoUnicomViewModel::APPROACHING_OCA: return AutoUnicomViewModel::ENTERING_OCA;
    case AutoUnicomViewModel::ENTERING_OCA: return AutoUnicomViewModel::POSITION_REPORT;
    case AutoUnicomViewModel::ENTERING_HOLD: return AutoUnicomViewModel::HOLDING;
    case AutoUnicomViewModel::HOLDING: return AutoUnicomViewModel::HOLDING_DESCENT;
    case AutoUnicomViewModel::HOLDING_DESCENT: return AutoUnicomViewModel::EXITING_HOLD;
    case AutoUnicomViewModel::DOWNWIND: return AutoUnicomViewModel::BASE;
    case AutoUnicomViewModel::BASE: return AutoUnicomViewModel::ON_FINAL_VFR;
    case AutoUnicomViewModel::ON_FINAL_VFR:
        // The text must match exactly; other intentions, an empty one included, end the circuit
        // with a vacated runway.
        return circIntentions == QStringLiteral("Touch And Go") ? AutoUnicomViewModel::DOWNWIND
                                                                : AutoUnicomViewModel::RUNWAY_VACATED;
    // A go-around rejoins the circuit on downwind, even after an instrument approach.
    case AutoUnicomViewModel::MISSED_APPROACH: return AutoUnicomViewModel::DOWNWIND;
    default: return sent;
    }
}

bool showsEnrouteAfterSending(Stage sent)
{
    // These are the two stages that next() sends to CRUISE, whose report needs a track type and a
    // waypoint.
    return sent == AutoUnicomViewModel::ON_CLIMB || sent == AutoUnicomViewModel::EXITING_OCA;
}
}
