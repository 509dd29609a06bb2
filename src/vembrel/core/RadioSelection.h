#pragma once
// Which radio voice transmits on and which it hears. The active radio (1 is COM1, 2 is COM2)
// transmits and receives; the other receives only while dual receive is on. The UI link's radio
// datums and the UI data thread both tell voice through here.

#include <cstdint>

class IVoiceManager;

class RadioSelection
{
public:
    // True for the numbers that name a radio (1 and 2).
    static bool IsRadio(uint8_t radio) { return radio == 1 || radio == 2; }
    // Voice's index of the radio that is not `active`: 1 while COM1 is active, 0 while COM2 is.
    static uint16_t OtherIndex(uint8_t active) { return active == 1 ? 1 : 0; }

    // Voice transmits on `active`, hears it, and hears the other radio while dual receive is on.
    // A number that names no radio tells voice nothing.
    static void Select(IVoiceManager& voice, uint8_t active, bool dualReceive);
    // Dual receive changed: only the other radio's hearing follows it.
    static void SetDualReceive(IVoiceManager& voice, uint8_t active, bool dualReceive);
};
