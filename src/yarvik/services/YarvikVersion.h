#pragma once
// The program's version: shown in the window title and compared with the plugin's on the UI link.

#include "common/TarvelinVersion.h"

inline constexpr const char* YarvikVersion = TarvelinVersion;
