#pragma once
// One simulated transceiver as the own voice server is told about it.

#include <cstdint>

struct AudioTransceiver
{
    uint16_t id = 0;         // 0 COM1, 1 COM2; the radios are registered under the same ids
    uint32_t frequency = 0;  // kHz
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;  // feet
    double power = 43.0;
    float ppm = 0.0f;  // carrier offset, makes simultaneous stations beat against each other
};
