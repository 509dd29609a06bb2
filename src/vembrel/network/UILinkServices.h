#pragma once
// The parts of the plugin core a UI link connection works with, handed to the UI link server by
// the core's owner and passed on to every connection it accepts.

class IPreviewAircraft;
class IUILinkSettings;

struct UILinkServices
{
    IUILinkSettings* settings = nullptr;   // the key, the settings file, the state resend
    IPreviewAircraft* preview = nullptr;   // the preview aircraft
};
