#pragma once
// Object instancing for the older-SDK build: the older multiplayer kit draws its aircraft through
// instances. Each function forwards to the simulator's own function when the simulator has it, and
// otherwise keeps its own instance list and draws it from a draw callback.
//
// The three instancing functions are declared without C linkage on purpose: their symbols then
// differ from the simulator's exported functions of the same names, and the kit binds to these.

#include <XPLMDataAccess.h>
#include <XPLMGraphics.h>
#include <XPLMScenery.h>

#include <cstddef>

typedef void* XPLMInstanceRef;

XPLMInstanceRef XPLMCreateInstance(XPLMObjectRef obj, const char** datarefs);
void XPLMDestroyInstance(XPLMInstanceRef instance);
void XPLMInstanceSetPosition(XPLMInstanceRef instance, const XPLMDrawInfo_t* position, const float* data);

// Starts and stops the emulated drawing (plugin enable and disable).
int XPLMInstanceInit();
int XPLMInstanceCleanup();

// Number of emulated instances (tests).
size_t XPLMInstanceEmulatedCount();
