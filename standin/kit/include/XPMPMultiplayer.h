// Stand-in multiplayer-aircraft kit: start-up, model library, AI control and labels.
// The kit is linked into the plugin; it draws its aircraft through the host's instancing calls.
#pragma once
#include "XPLMDefs.h"

// Integer preferences: the kit asks (section, key, default) and uses the answer.
typedef int (*XPMPIntPrefsFuncTy)(const char* section, const char* key, int iDefault);

typedef void (*XPMPPlanesAvailable_f)(void* inRefcon);

// Every call returns an error text, empty on success. The texts stay valid until the next call of the kit.
const char* XPMPMultiplayerInit(const char* inPluginName, const char* resourceDir,
                                XPMPIntPrefsFuncTy inIntPrefsFunc = nullptr, const char* inDefaultICAO = nullptr,
                                const char* inPluginLogAcronym = nullptr);
// Loads every CSL package (a folder holding "xsb_aircraft.txt") found in the folder or below it.
const char* XPMPLoadCSLPackage(const char* inCSLFolder);
int XPMPGetNumberOfInstalledModels();
// Name, ICAO type, airline and livery of the model with that index; any pointer may be null.
void XPMPGetModelInfo(int inIdx, const char** outModelName, const char** outIcao, const char** outAirline,
                      const char** outLivery);

// Takes the simulator's AI aircraft; empty at once while control is held.
const char* XPMPMultiplayerEnable(XPMPPlanesAvailable_f inPlaneCallBack = nullptr, void* inRefCon = nullptr);
void XPMPMultiplayerDisable();
bool XPMPHasControlOfAIAircraft();
// Last call at shutdown: stops drawing, forgets the models.
void XPMPMultiplayerCleanup();

void XPMPEnableAircraftLabels(bool inEnable = true);
bool XPMPDrawingAircraftLabels();

int XPMPCountPlanes();
