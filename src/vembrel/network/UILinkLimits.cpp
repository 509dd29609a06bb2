/*
 * Fills the limits by expanding their list once, then lifts each maximum back-off to at least its
 * back-off.
 */
#include "vembrel/network/UILinkLimits.h"

#include <algorithm>

UILinkLimits UILinkLimits::FromConfig(ConfigFile& config)
{
    UILinkLimits limits;
#define TARVELIN_UILINK_LIMIT_READ(MEMBER, TYPE, SETTING) limits.MEMBER = TYPE(Settings::SETTING.Read(config));
    // relinkGrace is not in the list, so it keeps its default.
    TARVELIN_UILINK_LIMITS(TARVELIN_UILINK_LIMIT_READ)
#undef TARVELIN_UILINK_LIMIT_READ
    limits.maxBackOff = std::max(limits.backOff, limits.maxBackOff);
    limits.loopbackMaxBackOff = std::max(limits.loopbackBackOff, limits.loopbackMaxBackOff);
    return limits;
}
