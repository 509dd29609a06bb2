#include "common/LogFloodGuard.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

size_t LogFloodGuard::TextShape(const char* text)
{
    size_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char* c = text; c != nullptr && *c != '\0'; ++c)
    {
        if (*c >= '0' && *c <= '9')
            continue;
        hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    }
    return hash;
}

LogFloodGuard::Verdict LogFloodGuard::Admit(const char* format, const void* caller, size_t shape, const char* tag,
                                            Clock::time_point now)
{
    const Key key{format, caller, shape};
    auto found = m_sites.find(key);
    if (found == m_sites.end())
    {
        if (m_sites.size() >= kMaxSites)
        {
            for (auto it = m_sites.begin(); it != m_sites.end();)
                it = it->second.held == 0 ? m_sites.erase(it) : std::next(it);
            if (m_sites.size() >= kMaxSites)
                return {true, nullptr};  // every known site is holding lines back: this new one is not tracked
        }
        found = m_sites.emplace(key, Site{m_limits.burst, now, 0, {}, tag, {}}).first;
    }
    Site& site = found->second;
    const double elapsed = std::chrono::duration<double>(now - site.refilled).count();
    site.tokens = std::min(m_limits.burst, site.tokens + std::max(0.0, elapsed) * m_limits.perSecond);
    site.refilled = now;
    if (site.tokens >= 1)
    {
        site.tokens -= 1;
        return {true, nullptr};
    }
    if (site.held++ != 0)
        return {false, nullptr};
    site.firstHeld = now;
    site.tag = tag;
    ++m_holding;
    return {false, &site.firstMessage};
}

std::vector<LogFloodGuard::Summary> LogFloodGuard::TakeSummaries(Clock::time_point now, bool all)
{
    std::vector<Summary> summaries;
    if (m_holding == 0)
        return summaries;
    for (auto& [key, site] : m_sites)
    {
        if (site.held == 0 || (!all && now - site.firstHeld < std::chrono::seconds(1)))
            continue;
        const double seconds = std::chrono::duration<double>(now - site.firstHeld).count();
        char counts[96];
        std::snprintf(counts, sizeof counts, "%" PRIu64 " more like this held back in %.1f s, the first: ", site.held,
                      seconds);
        summaries.push_back({site.tag, counts + site.firstMessage});
        site.firstMessage.clear();
        site.held = 0;
        --m_holding;
    }
    return summaries;
}
