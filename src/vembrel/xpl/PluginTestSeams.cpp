/*
 * Lets environment variables override the core's options, timings and voice before the core
 * starts. EnvNumber and EnvText return nothing for an unset or empty variable, and the value in
 * force then stays.
 */
#include "vembrel/xpl/PluginTestSeams.h"

#include "vembrel/xpl/XPlaneConnector.h"

#include "common/LogUtility.h"

#include "vembrel/core/MultiPlayerManager.h"
#include "vembrel/core/Vembrel.h"
#include "vembrel/network/ZARNConnection.h"
#include "vembrel/xpl/CoreParts.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{

// A seam that takes effect says so in the plugin's log, so a user's log shows that the plugin
// does not run with its own values.
void NoteSeam(const char* name, const std::string& value)
{
    sLog->Info("Test seam active: %s=%s", name, value.c_str());
}

// Accepts only a whole, non-negative decimal number: 250 is taken, while 250ms and -5 count as
// unset and are not logged.
std::optional<long long> EnvNumber(const char* name)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return std::nullopt;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (*end != '\0' || value < 0)
        return std::nullopt;
    NoteSeam(name, text);
    return value;
}

// Does not log by itself, since the caller may still reject the value; callers note the seam once
// they use it.
std::optional<std::string> EnvText(const char* name)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return std::nullopt;
    return std::string(text);
}

}  // namespace

void ApplyPluginTestSeams(VembrelOptions& options, ZARNConnection* session)
{
    if (auto address = EnvText("TARVELIN_XPL_UILINK_ADDRESS"))
    {
        NoteSeam("TARVELIN_XPL_UILINK_ADDRESS", *address);
        options.uiLinkAddress = *address;
    }
    if (auto port = EnvNumber("TARVELIN_XPL_UILINK_PORT"))
        options.uiLinkPort = static_cast<uint16_t>(*port);
    if (auto dir = EnvText("TARVELIN_XPL_SETTINGS_DIR"))
    {
        NoteSeam("TARVELIN_XPL_SETTINGS_DIR", *dir);
        options.settingsDirectory = *dir;
    }
    // Only the exact word recording has an effect. It removes the voice factory, so this must run
    // after ConfigurePluginCore has set one.
    if (auto voice = EnvText("TARVELIN_XPL_VOICE"); voice && *voice == "recording")
    {
        NoteSeam("TARVELIN_XPL_VOICE", *voice);
        options.voiceFactory = nullptr;
    }

    if (auto ms = EnvNumber("TARVELIN_XPL_AI_RELEASE_DELAY_MS"))
        XPlaneConnector::GetInstance()->SetReleaseDelayMs(*ms);

    // Starts from the manager's present timing, so a variable that is not set leaves its field as
    // it was.
    MultiPlayerManager::Timing timing = sMultiPlayerManager->GetTiming();
    if (auto ms = EnvNumber("TARVELIN_XPL_TRAFFIC_SILENCE_MS"))
        timing.silenceTimeoutMilliseconds = static_cast<uint32_t>(*ms);
    if (auto ms = EnvNumber("TARVELIN_XPL_TRAFFIC_TIMEOUT_PERIOD_MS"))
        timing.timeoutPeriod = std::chrono::milliseconds(*ms);
    sMultiPlayerManager->SetTiming(timing);

    // Without a session the variable is not even read, so no seam is reported as active.
    if (session)
    {
        if (auto ms = EnvNumber("TARVELIN_XPL_POSITION_PERIOD_MS"))
        {
            // The other session timings take their default values here, not the session's present
            // ones.
            SessionTiming sessionTiming;
            sessionTiming.positionPeriod = std::chrono::milliseconds(*ms);
            session->SetTiming(sessionTiming);
        }
    }
}
