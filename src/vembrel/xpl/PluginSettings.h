#pragma once
// The plugin's settings as the simulator side uses them: the core's settings file. Nothing here
// waits for the disk: changes are saved on the settings' own thread.

#include <string>

bool SettingsGetBool(const std::string& section, const std::string& key, bool defaultValue);
void SettingsWriteBool(const std::string& section, const std::string& key, bool value);
// Has the changes saved within a second (ConfigFile::SaveSoon).
void SettingsFlush();
// The pilot's traffic-label choice, applied and stored as a user interface's is.
void SettingsSetAircraftLabel(bool on);
