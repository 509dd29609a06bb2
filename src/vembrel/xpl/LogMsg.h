#pragma once
// Lines for the simulator's own log (multiplayer-kit messages carry the prefix "XPMP2: ").

// printf-style; the text is cut to 509 characters and ends with a newline.
void LogMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));
