#pragma once
// The parts of the plugin core a UI link connection works with, handed to the UI link server by
// the core's owner and passed on to every connection it accepts.

class ATCList;
class IHubNetwork;
class IPreviewAircraft;
class IUIBroadcaster;
class IUILinkSettings;
class TextMessageManager;
class UILinkRegistry;
class VoiceRequests;
namespace vembrel
{
struct SimulatorData;
}

struct UILinkServices
{
    IUILinkSettings* settings = nullptr;          // the key, the pilot's settings, the state resend
    IPreviewAircraft* preview = nullptr;          // the preview aircraft
    vembrel::SimulatorData* simulator = nullptr;  // the own aircraft, read and asked to change
    ATCList* atc = nullptr;                       // the stations, for the snapshot and the tuning
    VoiceRequests* voice = nullptr;               // what is asked of voice, and the voice in use
    TextMessageManager* text = nullptr;           // lines for the pilot
    IHubNetwork* network = nullptr;               // the network session, when there is one
    IUIBroadcaster* ui = nullptr;                 // what every user interface is told
    UILinkRegistry* registry = nullptr;           // the open connections of this core's UI link (required)
};
