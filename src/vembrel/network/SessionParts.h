#pragma once
// What the network session reads and tells of the plugin core, handed to it by the core's owner.

class ATCList;
namespace vembrel
{
struct SimulatorData;
}
class TextMessageManager;
class VoiceRequests;

struct SessionParts
{
    vembrel::SimulatorData* simulator = nullptr;  // the own aircraft: position, radios, transponder
    ATCList* atc = nullptr;                       // the stations heard on the network
    TextMessageManager* text = nullptr;           // lines for the pilot
    VoiceRequests* voice = nullptr;               // the voice credentials the login gives
};
