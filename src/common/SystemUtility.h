#pragma once
// The process clock: wall-clock milliseconds since InitTimer. It follows the system clock, so it
// is not monotonic; every age, time-out and animation time of the plugin is measured with it.
//
// Test seam: tests may freeze the clock at a wall-clock value and move it by hand, or shift it by
// an offset. Production code never calls these.

#include <cstdint>

class SystemUtility
{
public:
    // Sets the clock's origin to the current wall-clock time (whole milliseconds since the epoch).
    static void InitTimer();
    // Wall-clock milliseconds minus the origin; before InitTimer, milliseconds since the epoch.
    static int64_t GetTimerMilliseconds();

    // Test hooks: freeze the wall clock at `wallMilliseconds` (since the epoch) ...
    static void SetTestClock(int64_t wallMilliseconds);
    // ... move a frozen clock forward (or back with a negative value) ...
    static void AdvanceTestClock(int64_t milliseconds);
    // ... add an offset to the running (not frozen) clock ...
    static void SetClockOffsetMilliseconds(int64_t offset);
    // ... and return to the real clock with no offset.
    static void ClearTestClock();

private:
    static int64_t WallMilliseconds();
};
