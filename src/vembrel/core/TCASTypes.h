#pragma once

#include <cstdint>
#include <string>

// Shared definitions of the TCAS II logic: the sensitivity-level table, the resolution codes with
// their senses and coordination letters, and the aural alert codes.
namespace TCAS2
{

// One row of the sensitivity-level table.
struct SLRow
{
    double TAU_TA;   // s
    double TAU_RA;   // s
    double DMOD_TA;  // nm
    double DMOD_RA;  // nm
    double ZTHR_TA;  // ft
    double ALIM;     // ft
};

constexpr int SL_COUNT = 7;

// Rows by sensitivity level 0..6 (own altitude <=512, <=1256, <=2560, <=10000, <=20000, <=42000,
// above). Level 0 issues no resolution.
constexpr SLRow SL_TABLE[SL_COUNT] = {
    {20, 0, 0.30, 0.00, 850, 0},     {25, 15, 0.33, 0.20, 850, 300}, {30, 20, 0.48, 0.35, 850, 300},
    {40, 25, 0.75, 0.55, 850, 350},  {45, 30, 1.00, 0.80, 850, 400}, {48, 35, 1.30, 1.10, 850, 600},
    {48, 35, 1.30, 1.10, 1200, 700},
};

// The row of a level, or null when the level has no row (-1 = own aircraft not moving).
inline const SLRow* SLRowFor(int level) { return (level >= 0 && level < SL_COUNT) ? &SL_TABLE[level] : nullptr; }

// Sensitivity level for an own altitude in feet.
int SensitivityLevelForAltitude(int altitude);

// The resolution. 1..4 are up senses (climb, increase climb, keep climb, limit descent), -1..-4
// the down senses, 50 keeps the present vertical speed, 0 is none.
using RA_code = int32_t;

constexpr RA_code RA_NONE = 0;
constexpr RA_code RA_CLIMB = 1;
constexpr RA_code RA_DESCEND = -1;
constexpr RA_code RA_INCREASE_CLIMB = 2;
constexpr RA_code RA_INCREASE_DESCENT = -2;
constexpr RA_code RA_KEEP_CLIMB = 3;
constexpr RA_code RA_KEEP_DESCENT = -3;
constexpr RA_code RA_LIMIT_DESCENT = 4;
constexpr RA_code RA_LIMIT_CLIMB = -4;
constexpr RA_code RA_KEEP_VS = 50;

inline int RASense(RA_code code)
{
    if (code >= 1 && code <= 4)
        return 1;
    if (code >= -4 && code <= -1)
        return -1;
    return 0;
}

// "C" for the up senses, "D" for the down senses, "M" for any other non-zero code, "" for none.
std::string RALetter(RA_code code);
// "C" -> 1, "D" -> -1, "M" -> 50, anything else 0 (by the first letter).
RA_code RAFromLetter(const std::string& code);

// Aural alert codes sent to the user interfaces.
enum AuralCode : int32_t
{
    AURAL_NONE = 0,
    AURAL_TRAFFIC = 1,
    AURAL_TRAFFIC_ANNOUNCED = 2,  // internal only
    AURAL_CLEAR_OF_CONFLICT = 3,
    AURAL_CLIMB = 4,
    AURAL_DESCEND = 5,
    AURAL_LIMIT_CLIMB = 6,
    AURAL_LIMIT_DESCENT = 7,
    AURAL_CLIMB_NOW = 8,
    AURAL_DESCEND_NOW = 9,
    AURAL_INCREASE_CLIMB = 10,
    AURAL_INCREASE_DESCENT = 11,
    AURAL_MAINTAIN_VS = 12,
    AURAL_WEAKENING = 13,
    AURAL_CLIMB_CROSSING = 14,
    AURAL_DESCEND_CROSSING = 15,
};

// Nearest integer, halves to even (lrint in the default rounding mode); values outside the int32
// range are clamped and a value that is not a number gives `nanValue`.
int32_t RoundToInt(double x, int32_t nanValue = 0);

}  // namespace TCAS2
