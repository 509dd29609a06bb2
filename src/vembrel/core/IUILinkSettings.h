#pragma once
// What the UI link asks of the hub: the key a user interface must present, the settings file the
// interfaces' choices are written to, and a resend of the compared state after a snapshot.

#include <string>

class ConfigFile;

class IUILinkSettings
{
public:
    virtual ~IUILinkSettings() = default;
    virtual std::string GetUILinkKey() = 0;
    virtual ConfigFile& GetConfig() = 0;
    virtual void RequestStateResend() = 0;
};
