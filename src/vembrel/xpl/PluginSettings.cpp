/*
 * Forwards the simulator side's settings calls to the hub's configuration, which is fetched on
 * each call, so the plugin core must exist. SettingsWrite does not save; callers follow it with
 * SettingsFlush.
 */
#include "vembrel/xpl/PluginSettings.h"

#include "vembrel/core/Vembrel.h"
#include "vembrel/xpl/CoreParts.h"

bool SettingsRead(const Settings::Bool& setting) { return setting.Read(sVembrel->GetConfig()); }

void SettingsWrite(const Settings::Bool& setting, bool value) { setting.Write(sVembrel->GetConfig(), value); }

void SettingsFlush() { sVembrel->GetConfig().Flush(); }

void SettingsSetAircraftLabel(bool on)
{
    sVembrel->Pilot().SetAircraftLabel(on);
    SettingsFlush();
}
