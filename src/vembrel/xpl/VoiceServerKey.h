#pragma once
// The voice server's signing key is a read-only setting: the settings file may carry one (for a
// private voice server), and without one the built-in key is used. It is never written.

#include "vembrel/core/ConfigFile.h"

#include <string>

// The key of the settings file when it is usable (64 hex digits), else `builtIn`; an unusable key
// is logged as a warning.
std::string VoiceServerKeyFromSettings(ConfigFile& config, const std::string& builtIn);
