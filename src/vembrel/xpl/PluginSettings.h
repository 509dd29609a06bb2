#pragma once
// The plugin's settings as the simulator side uses them: the core's settings file. A menu click
// saves at once (the settings' lock is not held while the disk works).

#include "vembrel/core/SettingsTable.h"

bool SettingsRead(const Settings::Bool& setting);
void SettingsWrite(const Settings::Bool& setting, bool value);
void SettingsFlush();
// The pilot's traffic-label choice, applied and stored as a user interface's is.
void SettingsSetAircraftLabel(bool on);
