/*
 * Formats a message into a fixed stack buffer and passes it to the simulator's log as one line.
 */
#include "vembrel/xpl/LogMsg.h"

#include <XPLMUtilities.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

void LogMsg(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, 510, format, args);
    va_end(args);
    // Text ends at index 509 at the latest, which leaves room in the 512 bytes for the newline.
    buffer[509] = '\0';
    std::strcat(buffer, "\n");
    XPLMDebugString(buffer);
}
