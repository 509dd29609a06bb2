/*
 * Turns the time since the server was last heard into either another ping or a single decision to
 * give up.
 */
#include "vembrel/network/SessionSilenceWatch.h"

#include <algorithm>

namespace
{
int64_t SteadyNow() { return std::chrono::steady_clock::now().time_since_epoch().count(); }
}

SessionSilenceWatch::SessionSilenceWatch(std::function<void(const std::string&)> ping,
                                         std::function<void(std::chrono::milliseconds)> giveUp)
    : m_ping(std::move(ping)), m_giveUp(std::move(giveUp))
{
}

void SessionSilenceWatch::Heard() { m_lastHeard = SteadyNow(); }

std::chrono::milliseconds SessionSilenceWatch::CheckPeriod(std::chrono::milliseconds silenceLimit)
{
    return std::max(std::chrono::milliseconds(1), silenceLimit / 4);
}

void SessionSilenceWatch::Check(std::chrono::milliseconds silenceLimit)
{
    // A limit of 120 s gives a period of 30 s and gives up at 90 s of silence. Heard must run
    // before the first Check, as m_lastHeard starts at 0.
    const auto giveUpAfter = silenceLimit - CheckPeriod(silenceLimit);
    const auto silent = std::chrono::steady_clock::duration(SteadyNow() - m_lastHeard.load());
    if (silent < giveUpAfter)
    {
        m_ping(std::to_string(++m_pingSerial));
        return;
    }
    m_giveUp(giveUpAfter);
}
