#pragma once
// The plugin's settings as the simulator side uses them: the core's settings file.

#include <string>

bool SettingsGetBool(const std::string& section, const std::string& key, bool defaultValue);
void SettingsWriteBool(const std::string& section, const std::string& key, bool value);
void SettingsFlush();
