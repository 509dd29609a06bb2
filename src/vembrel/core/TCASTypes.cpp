/*
 * Converts altitudes to sensitivity levels, resolution codes to letters and back, and doubles to
 * bounded integers.
 */
#include "vembrel/core/TCASTypes.h"

#include <cmath>
#include <limits>

namespace TCAS2
{

int SensitivityLevelForAltitude(int altitude)
{
    // Tested from the top down, so the first match decides: 1256 gives 1 and 1257 gives 2.
    if (altitude > 42000)
        return 6;
    if (altitude > 20000)
        return 5;
    if (altitude > 10000)
        return 4;
    if (altitude > 2560)
        return 3;
    if (altitude > 1256)
        return 2;
    if (altitude >= 513)
        return 1;
    return 0;
}

// Only the sense survives the letter: code 2 becomes "C", which reads back as 1.
std::string RALetter(RA_code code)
{
    switch (RASense(code))
    {
    case 1: return "C";
    case -1: return "D";
    default: return code == RA_NONE ? "" : "M";
    }
}

RA_code RAFromLetter(const std::string& code)
{
    if (code.empty())
        return RA_NONE;
    switch (code[0])
    {
    case 'C': return RA_CLIMB;
    case 'D': return RA_DESCEND;
    case 'M': return RA_KEEP_VS;
    default: return RA_NONE;
    }
}

int32_t RoundToInt(double x, int32_t nanValue)
{
    // NaN fails both range tests below and would reach lrint, whose result is then unspecified.
    if (std::isnan(x))
        return nanValue;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    if (x <= lo)
        return std::numeric_limits<int32_t>::min();
    if (x >= hi)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::lrint(x));
}

}  // namespace TCAS2
