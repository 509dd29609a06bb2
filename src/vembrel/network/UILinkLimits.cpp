#include "vembrel/network/UILinkLimits.h"

#include "common/LogUtility.h"
#include "vembrel/core/ConfigFile.h"

#include <algorithm>

namespace
{
// A positive setting, or the default with a warning for anything else that was written.
int PositiveSetting(ConfigFile& config, const char* section, const char* key, int defaultValue)
{
    const int value = config.GetInt(section, key, defaultValue);
    if (value > 0)
        return value;
    sLog->Warn("Setting %s must be a positive number; the built-in value %d is used", key, defaultValue);
    return defaultValue;
}
}

UILinkLimits UILinkLimits::FromConfig(ConfigFile& config)
{
    const UILinkLimits defaults;
    UILinkLimits limits;
    limits.maxUnauthenticatedConnections = static_cast<uint32_t>(PositiveSetting(
        config, kSection, kMaxConnectionsKey, static_cast<int>(defaults.maxUnauthenticatedConnections)));
    limits.maxUnauthenticatedPerAddress = static_cast<uint32_t>(
        PositiveSetting(config, kSection, kMaxPerAddressKey, static_cast<int>(defaults.maxUnauthenticatedPerAddress)));
    limits.maxUnauthenticatedFrame = static_cast<uint32_t>(
        PositiveSetting(config, kSection, kMaxFrameKey, static_cast<int>(defaults.maxUnauthenticatedFrame)));
    limits.authenticationTimeout = std::chrono::milliseconds(
        PositiveSetting(config, kSection, kTimeoutKey, static_cast<int>(defaults.authenticationTimeout.count())));
    const auto milliseconds = [&](const char* key, std::chrono::milliseconds fallback) {
        return std::chrono::milliseconds(PositiveSetting(config, kSection, key, static_cast<int>(fallback.count())));
    };
    limits.keyGrace = milliseconds(kKeyGraceKey, defaults.keyGrace);
    limits.wrongKeysBeforeBackOff = static_cast<uint32_t>(
        PositiveSetting(config, kSection, kWrongKeysKey, static_cast<int>(defaults.wrongKeysBeforeBackOff)));
    limits.failureWindow = milliseconds(kFailureWindowKey, defaults.failureWindow);
    limits.backOff = milliseconds(kBackOffKey, defaults.backOff);
    limits.maxBackOff = std::max(limits.backOff, milliseconds(kMaxBackOffKey, defaults.maxBackOff));
    limits.loopbackBackOff = milliseconds(kLoopbackBackOffKey, defaults.loopbackBackOff);
    limits.loopbackMaxBackOff =
        std::max(limits.loopbackBackOff, milliseconds(kLoopbackMaxBackOffKey, defaults.loopbackMaxBackOff));
    limits.maxQueuedBytes = static_cast<size_t>(
        PositiveSetting(config, kSection, kMaxQueuedBytesKey, static_cast<int>(defaults.maxQueuedBytes)));
    return limits;
}
