// Must not compile: a file of the plugin core reads the simulator side's names of the parts.
#include "vembrel/xpl/CoreParts.h"

double OwnLatitude() { return sSimulatorData->GetLatLon().first; }
