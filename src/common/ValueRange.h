#pragma once
// The ranges that the numbers peers send must keep before they are used: a place on the earth, an
// altitude, a speed, a frequency, a transponder code. A value outside its range, or no number at
// all (infinite, not a number), is one that no sound peer sends; the reader drops it, with the line
// or field that carried it, before it becomes an integer or a position anywhere.

#include <cstdint>

struct ValueRange
{
    double lowest;
    double highest;

    // False outside [lowest, highest], and for infinities and not-a-number.
    constexpr bool Holds(double value) const { return value >= lowest && value <= highest; }
};

namespace ValueRanges
{
inline constexpr ValueRange kLatitude{-90.0, 90.0};
inline constexpr ValueRange kLongitude{-180.0, 180.0};
// Feet: from below the lowest airfield to far above any aircraft, and well within an int.
inline constexpr ValueRange kAltitudeFeet{-2000.0, 200000.0};
inline constexpr ValueRange kGroundSpeedKnots{0.0, 5000.0};
inline constexpr ValueRange kHeadingDegrees{0.0, 360.0};
// The COM band a radio tunes, in kHz (118.000 to 136.975 MHz).
inline constexpr ValueRange kComFrequencyKHz{118000.0, 136975.0};
// The network writes a station's frequency as a leading 1 and five digits (122.800 MHz: 22800).
inline constexpr ValueRange kNetworkFrequencyKHz{100000.0, 199999.0};
// A code the network sends as a small number and that is kept in one byte (a station's facility
// and rating).
inline constexpr ValueRange kByteCode{0.0, 255.0};
// Nautical miles: half the earth's circumference covers every station's reach.
inline constexpr ValueRange kVisibilityRangeNm{0.0, 10800.0};

// A transponder code: four octal digits written as the decimal number they read as (0 to 7777).
constexpr bool IsSquawk(int64_t code)
{
    if (code < 0 || code > 7777)
        return false;
    for (; code > 0; code /= 10)
        if (code % 10 > 7)
            return false;
    return true;
}
}
