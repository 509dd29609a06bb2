#pragma once
// Where the Auto UNICOM flight stage goes after a report was sent. Stages whose report is repeated
// (cruise, oceanic position reports, the exited hold, the diversion) and the ends stay put.

#include <QString>

#include "yarvik/viewmodels/AutoUnicomViewModel.h"

namespace AutoUnicomFlightStages
{
// circIntentions decides the end of a VFR final: "Touch And Go" goes round again.
AutoUnicomViewModel::FlightStage next(AutoUnicomViewModel::FlightStage sent, const QString& circIntentions);

// Sending at these stages moves the window to its Enroute tab.
bool showsEnrouteAfterSending(AutoUnicomViewModel::FlightStage sent);
}
