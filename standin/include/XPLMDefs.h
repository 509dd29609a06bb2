// Stand-in simulator SDK: the basic types shared by every host header.
#pragma once

#ifdef __cplusplus
#define XPLM_STANDIN_EXTERN_C extern "C"
#else
#define XPLM_STANDIN_EXTERN_C
#endif

// Functions the host exports to plugins.
#define XPLM_API XPLM_STANDIN_EXTERN_C __attribute__((visibility("default")))
// Entry points a plugin exports to the host.
#define PLUGIN_API XPLM_STANDIN_EXTERN_C __attribute__((visibility("default")))

typedef int XPLMPluginID;
#define XPLM_NO_PLUGIN_ID (-1)
#define XPLM_PLUGIN_XPLANE (0)

typedef int XPLMKeyFlags;
enum
{
    xplm_ShiftFlag = 1,
    xplm_OptionAltFlag = 2,
    xplm_ControlFlag = 4,
    xplm_DownFlag = 8,
    xplm_UpFlag = 16
};
