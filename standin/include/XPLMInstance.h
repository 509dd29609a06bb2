// Stand-in simulator SDK: object instancing. An instance is an object drawn every frame at the position and with
// the dataref values last given to it.
//
// With the SDK 3+ headers (XPLM300 defined) these are host functions. The older SDK has no instancing: there the
// three functions are declared with C++ linkage and supplied by the plugin's own instancing adapter, which forwards
// to the host's functions found with XPLMFindSymbol, or draws the instances itself.
#pragma once
#include "XPLMDefs.h"
#include "XPLMScenery.h"

typedef void* XPLMInstanceRef;

#if defined(XPLM300)
XPLM_API XPLMInstanceRef XPLMCreateInstance(XPLMObjectRef obj, const char** datarefs);
XPLM_API void XPLMDestroyInstance(XPLMInstanceRef instance);
XPLM_API void XPLMInstanceSetPosition(XPLMInstanceRef instance, const XPLMDrawInfo_t* new_position, const float* data);
#elif defined(__cplusplus)
XPLMInstanceRef XPLMCreateInstance(XPLMObjectRef obj, const char** datarefs);
void XPLMDestroyInstance(XPLMInstanceRef instance);
void XPLMInstanceSetPosition(XPLMInstanceRef instance, const XPLMDrawInfo_t* new_position, const float* data);
#endif
