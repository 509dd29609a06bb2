/*
 * Turns the active radio's number and the dual-receive switch into voice's transmit and receive
 * calls.
 */
#include "vembrel/core/RadioSelection.h"

#include "vembrel/core/IVoiceManager.h"

void RadioSelection::Select(IVoiceManager& voice, uint8_t active, bool dualReceive)
{
    if (!IsRadio(active))
        return;
    // Voice counts radios from 0, so COM1 (1) becomes index 0.
    const uint16_t index = static_cast<uint16_t>(active - 1);
    voice.setTXRadio(index);
    voice.setRXRadio(index, true);
    voice.setRXRadio(OtherIndex(active), dualReceive);
}

void RadioSelection::SetDualReceive(IVoiceManager& voice, uint8_t active, bool dualReceive)
{
    if (IsRadio(active))
        voice.setRXRadio(OtherIndex(active), dualReceive);
}
