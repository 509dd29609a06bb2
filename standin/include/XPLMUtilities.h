// Stand-in simulator SDK: log, versions, paths and symbol lookup.
#pragma once
#include "XPLMDefs.h"

typedef int XPLMHostApplicationID;
enum
{
    xplm_Host_Unknown = 0,
    xplm_Host_XPlane = 1
};

// Appends text to the simulator's log (the caller adds the newline).
XPLM_API void XPLMDebugString(const char* inString);
// Simulator version (e.g. 12100 for 12.1.0), SDK version and host kind; any pointer may be null.
XPLM_API void XPLMGetVersions(int* outXPlaneVersion, int* outXPLMVersion, XPLMHostApplicationID* outHostID);
// The simulator folder, ending in a separator; the buffer holds at least 512 bytes.
XPLM_API void XPLMGetSystemPath(char* outSystemPath);
XPLM_API const char* XPLMGetDirectorySeparator(void);
// A host function by name, or null when this host has none of that name.
XPLM_API void* XPLMFindSymbol(const char* inString);
