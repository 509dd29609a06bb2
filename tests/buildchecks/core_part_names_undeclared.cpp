// Must not compile: a file of the plugin core names a part by its simulator-side name.
#include "vembrel/core/SimulatorData.h"

double OwnLatitude() { return sSimulatorData->GetLatLon().first; }
