// Stand-in simulator SDK: the simulator's AI aircraft, which one plugin at a time may take over.
#pragma once
#include "XPLMDefs.h"

typedef void (*XPLMPlanesAvailable_f)(void* inRefcon);

// 1 when the calling plugin now holds the AI aircraft, 0 when another plugin holds them.
XPLM_API int XPLMAcquirePlanes(char** inAircraft, XPLMPlanesAvailable_f inCallback, void* inRefcon);
XPLM_API void XPLMReleasePlanes(void);
XPLM_API void XPLMSetActiveAircraftCount(int inCount);
XPLM_API void XPLMCountAircraft(int* outTotalAircraft, int* outActiveAircraft, XPLMPluginID* outController);
XPLM_API void XPLMDisableAIForPlane(int inPlaneIndex);
