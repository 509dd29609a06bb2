#include "vembrel/network/UILinkLimits.h"

#include "common/LogUtility.h"
#include "vembrel/core/SettingsTable.h"

#include <algorithm>

namespace
{
// A positive setting, or the default with a warning for anything else that was written.
int Positive(ConfigFile& config, const Settings::Int& setting)
{
    const int value = setting.Read(config);
    if (value > 0)
        return value;
    sLog->Warn("Setting %s must be a positive number; the built-in value %d is used", setting.key,
               setting.defaultValue);
    return setting.defaultValue;
}

std::chrono::milliseconds Milliseconds(ConfigFile& config, const Settings::Int& setting)
{
    return std::chrono::milliseconds(Positive(config, setting));
}
}  // namespace

UILinkLimits UILinkLimits::FromConfig(ConfigFile& config)
{
    UILinkLimits limits;
    limits.maxUnauthenticatedConnections = static_cast<uint32_t>(Positive(config, Settings::kUILinkMaxUnauthenticated));
    limits.maxUnauthenticatedPerAddress =
        static_cast<uint32_t>(Positive(config, Settings::kUILinkMaxUnauthenticatedPerAddress));
    limits.maxUnauthenticatedFrame = static_cast<uint32_t>(Positive(config, Settings::kUILinkMaxUnauthenticatedFrame));
    limits.authenticationTimeout = Milliseconds(config, Settings::kUILinkAuthTimeoutMs);
    limits.keyGrace = Milliseconds(config, Settings::kUILinkKeyGraceMs);
    limits.wrongKeysBeforeBackOff = static_cast<uint32_t>(Positive(config, Settings::kUILinkWrongKeysBeforeBackOff));
    limits.failureWindow = Milliseconds(config, Settings::kUILinkFailureWindowMs);
    limits.backOff = Milliseconds(config, Settings::kUILinkBackOffMs);
    limits.maxBackOff = std::max(limits.backOff, Milliseconds(config, Settings::kUILinkMaxBackOffMs));
    limits.loopbackBackOff = Milliseconds(config, Settings::kUILinkLoopbackBackOffMs);
    limits.loopbackMaxBackOff =
        std::max(limits.loopbackBackOff, Milliseconds(config, Settings::kUILinkLoopbackMaxBackOffMs));
    limits.maxQueuedBytes = static_cast<size_t>(Positive(config, Settings::kUILinkMaxQueuedBytes));
    return limits;
}
