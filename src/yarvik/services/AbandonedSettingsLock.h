#pragma once

#include <QString>

// The settings file is written under a lock file beside it. A program killed between creating that
// lock and writing its owner into it leaves an empty lock that Qt takes for a live one until it is
// 30 s old, and every save waits that long on the GUI thread. A lock that no process holds is
// removed here before a save; one that a running program holds is left alone.
namespace AbandonedSettingsLock
{
// Removes `settingsFile` + ".lock" when no process holds it. A lock younger than a second is looked
// at again once it is a second old, so that one being created this instant is not taken for dead.
// Returns whether a lock was removed.
bool remove(const QString& settingsFile);
}
