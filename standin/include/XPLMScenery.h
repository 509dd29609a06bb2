// Stand-in simulator SDK: terrain probes and objects.
#pragma once
#include "XPLMDefs.h"

typedef int XPLMProbeType;
enum
{
    xplm_ProbeY = 0
};

typedef int XPLMProbeResult;
enum
{
    xplm_ProbeHitTerrain = 0,
    xplm_ProbeError = 1,
    xplm_ProbeMissed = 2
};

typedef void* XPLMProbeRef;

// 44 bytes: the caller sets structSize.
typedef struct
{
    int structSize;
    float locationX;
    float locationY;
    float locationZ;
    float normalX;
    float normalY;
    float normalZ;
    float velocityX;
    float velocityY;
    float velocityZ;
    int is_wet;
} XPLMProbeInfo_t;

XPLM_API XPLMProbeRef XPLMCreateProbe(XPLMProbeType inProbeType);
XPLM_API void XPLMDestroyProbe(XPLMProbeRef inProbe);
XPLM_API XPLMProbeResult XPLMProbeTerrainXYZ(XPLMProbeRef inProbe, float inX, float inY, float inZ,
                                             XPLMProbeInfo_t* outInfo);

typedef void* XPLMObjectRef;

// Where to draw an object: local metres and degrees.
typedef struct
{
    int structSize;
    float x;
    float y;
    float z;
    float pitch;
    float heading;
    float roll;
} XPLMDrawInfo_t;

typedef void (*XPLMObjectLoaded_f)(XPLMObjectRef inObject, void* inRef);

// Path absolute, or relative to the simulator folder; null when the file cannot be read.
XPLM_API XPLMObjectRef XPLMLoadObject(const char* inPath);
XPLM_API void XPLMLoadObjectAsync(const char* inPath, XPLMObjectLoaded_f inCallback, void* inRefcon);
XPLM_API void XPLMUnloadObject(XPLMObjectRef inObject);
XPLM_API void XPLMDrawObjects(XPLMObjectRef inObject, int inCount, XPLMDrawInfo_t* inLocations, int lighting,
                              int earth_relative);
