// Stand-in host only (no simulator has it): a library inside a plugin, such as the multiplayer-aircraft kit,
// adds its own section to the host's observation snapshots. The callback returns JSON text that stays valid
// until it is called again; it runs on the simulator's thread when a snapshot is taken.
#pragma once
#include "XPLMDefs.h"

typedef const char* (*XPLMStandinReport_f)(void* inRefcon);

// Registers the section (replacing one of the same name); a null callback removes it.
XPLM_API void XPLMStandinSetReport(const char* inSection, XPLMStandinReport_f inCallback, void* inRefcon);
