#pragma once
// The program's version: shown in the window title and compared with the plugin's on the UI link.

inline constexpr const char* YarvikVersion = "1.13.0.32";
