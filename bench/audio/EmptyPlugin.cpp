// A plugin that does nothing: the stand-in host runs its frames with it, so the host's own cost
// per frame and per second can be told from what the real plugin adds.
#include <cstring>

#include "XPLMDefs.h"

PLUGIN_API int XPluginStart(char* name, char* signature, char* description)
{
    std::strcpy(name, "Empty");
    std::strcpy(signature, "tarvelin.bench.empty");
    std::strcpy(description, "Does nothing");
    return 1;
}

PLUGIN_API void XPluginStop() {}
PLUGIN_API int XPluginEnable() { return 1; }
PLUGIN_API void XPluginDisable() {}
PLUGIN_API void XPluginReceiveMessage(XPLMPluginID, int, void*) {}
