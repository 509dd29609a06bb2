#pragma once
// The simulator's datarefs the plugin reads and writes, as one table of {field, name, versions}:
// a name is looked up only on the simulator versions that have it (several values moved to new
// names in later versions).

#include <XPLMDataAccess.h>

#include <climits>
#include <functional>

// Handles of the simulator's datarefs; null when not looked up or absent.
struct SimDataRefs
{
    XPLMDataRef latitude = nullptr;
    XPLMDataRef longitude = nullptr;
    XPLMDataRef elevation = nullptr;
    XPLMDataRef onGround = nullptr;
    XPLMDataRef barometer = nullptr;
    XPLMDataRef indicatedAltitude = nullptr;
    XPLMDataRef pressureAltitude = nullptr;
    XPLMDataRef altimeterTemperatureError = nullptr;
    XPLMDataRef pitch = nullptr;
    XPLMDataRef roll = nullptr;
    XPLMDataRef heading = nullptr;
    XPLMDataRef groundSpeed = nullptr;
    XPLMDataRef com1Freq = nullptr;
    XPLMDataRef com1Standby = nullptr;
    XPLMDataRef com2Freq = nullptr;
    XPLMDataRef com2Standby = nullptr;
    XPLMDataRef audioPanelOut = nullptr;
    XPLMDataRef com1Selected = nullptr;
    XPLMDataRef com1Power = nullptr;
    XPLMDataRef com2Selected = nullptr;
    XPLMDataRef com2Power = nullptr;
    XPLMDataRef com1Volume = nullptr;
    XPLMDataRef com2Volume = nullptr;
    XPLMDataRef squawk = nullptr;
    XPLMDataRef transponderMode = nullptr;
    XPLMDataRef transponderIdent = nullptr;
    XPLMDataRef autopilot = nullptr;
    XPLMDataRef gearHandle = nullptr;
    XPLMDataRef beacon = nullptr;
    XPLMDataRef landingLights = nullptr;
    XPLMDataRef navLights = nullptr;
    XPLMDataRef strobes = nullptr;
    XPLMDataRef taxiLight = nullptr;
    XPLMDataRef propMode = nullptr;
    XPLMDataRef throttles = nullptr;
    XPLMDataRef enginesRunning = nullptr;
    XPLMDataRef engineCount = nullptr;
    XPLMDataRef flaps = nullptr;
    XPLMDataRef speedBrake = nullptr;
    XPLMDataRef frameTime = nullptr;
    XPLMDataRef atisEnabled = nullptr;
    XPLMDataRef replay = nullptr;
};

// One row of the table: the field, the dataref's name, the first simulator version (as
// XPLMGetVersions reports it, e.g. 12100) that has it and the first that no longer uses it.
struct SimDataRefEntry
{
    XPLMDataRef SimDataRefs::*field;
    const char* name;
    int firstVersion = 0;
    int replacedInVersion = INT_MAX;
};

// Looks up, with `find`, every name of the table that the simulator version has.
using DataRefFinder = std::function<XPLMDataRef(const char* name)>;
SimDataRefs LookUpSimDataRefs(int xplaneVersion, const DataRefFinder& find);
