#pragma once
// Builds the own aircraft's PlaneParams word from the simulator values read each frame.

#include <cstdint>

struct OwnAircraftSwitches
{
    int gearHandle = 0;
    int beacon = 0;
    int landingLights = 0;
    int navLights = 0;
    int strobes = 0;
    int taxiLight = 0;
    int propMode[8] = {};
    float throttles[8] = {};
    int running[8] = {};
    int engineCount = 0;
    float flapRatio = 0.0f;
    float speedBrake = 0.0f;
};

// Rewrites the gear, light, reverser, engine, throttle, flap and speed-brake bits of `word` and
// returns it; bits it does not own are kept.
uint32_t ApplyOwnPlaneParams(uint32_t word, const OwnAircraftSwitches& s);

// The network's simulator code for an X-Plane version number (12000 for 12.00).
int FsdSimTypeForXPlaneVersion(int version);
