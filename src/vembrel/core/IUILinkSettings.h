#pragma once
// What the UI link asks of the hub: the key a user interface must present, the place the
// interfaces' choices are applied and stored, and a resend of the compared state after a snapshot.

#include <string>

class PilotSettings;

class IUILinkSettings
{
public:
    virtual ~IUILinkSettings() = default;
    virtual std::string GetUILinkKey() = 0;
    virtual PilotSettings& Pilot() = 0;
    virtual void RequestStateResend() = 0;
};
