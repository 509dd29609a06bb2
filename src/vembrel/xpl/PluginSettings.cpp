#include "vembrel/xpl/PluginSettings.h"

#include "vembrel/core/Vembrel.h"
#include "vembrel/xpl/CoreParts.h"

bool SettingsGetBool(const std::string& section, const std::string& key, bool defaultValue)
{
    return sVembrel->GetConfig().GetBool(section, key, defaultValue);
}

void SettingsWriteBool(const std::string& section, const std::string& key, bool value)
{
    sVembrel->GetConfig().WriteBool(section, key, value);
}

void SettingsFlush() { sVembrel->GetConfig().Flush(); }

void SettingsSetAircraftLabel(bool on)
{
    sVembrel->Pilot().SetAircraftLabel(on);
    SettingsFlush();
}
