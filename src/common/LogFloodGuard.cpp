/*
 * Decides for each log line whether its call site may write it now, from one bucket of lines and
 * one of bytes. Admit finds the site, refills its buckets for the time passed, then takes a line
 * token or counts the line as held. The caller completes the verdict: Charge after writing, or
 * KeepFirstHeld when it carries a buffer. TakeSummaries turns the held counts into messages and
 * resets them. A verdict points into the fixed site array, so it must be used before a later Admit
 * can give that slot to another site.
 */
#include "common/LogFloodGuard.h"

#include "common/LogText.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

size_t LogFloodGuard::TextShape(const char* text)
{
    size_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char* c = text; c != nullptr && *c != '\0'; ++c)
    {
        if (*c >= '0' && *c <= '9')
            continue;
        hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    }
    // A null, empty or all-digit text gives the starting value. That is not 0, the shape Admit
    // uses for a site as a whole.
    return hash;
}

LogFloodGuard::Site* LogFloodGuard::Find(const char* format, const void* caller, size_t shape, double share,
                                         Clock::time_point now)
{
    for (size_t i = 0; i < m_used; ++i)
    {
        Site& site = m_sites[i];
        // The format is compared by address, not by its characters.
        if (site.format == format && site.caller == caller && site.shape == shape)
            return &site;
    }
    Site* fresh = nullptr;
    if (m_used < kMaxSites)
        fresh = &m_sites[m_used++];
    else
    {
        // The site quiet for longest, holding nothing back, makes room.
        for (Site& site : m_sites)
            if (site.held == 0 && (!fresh || site.refilled < fresh->refilled))
                fresh = &site;
        if (!fresh)
            return nullptr;  // every site is holding lines back: this new one is not counted
    }
    *fresh = Site{};
    fresh->format = format;
    fresh->caller = caller;
    fresh->shape = shape;
    fresh->share = share;
    // A new site starts with full buckets: 1000 lines by default, or 10,000 for a whole
    // pass-through site with its share of 10.
    fresh->tokens = m_limits.burst * share;
    fresh->byteTokens = m_limits.burstBytes * share;
    fresh->refilled = now;
    return fresh;
}

bool LogFloodGuard::Refill(Site& site, Clock::time_point now) const
{
    const double elapsed = std::max(0.0, std::chrono::duration<double>(now - site.refilled).count());
    // Half a second at 20 lines a second earns 10 tokens, never beyond the burst. A time before
    // the last refill earns nothing, since elapsed is held at 0 or more.
    site.tokens = std::min(m_limits.burst * site.share, site.tokens + elapsed * m_limits.perSecond * site.share);
    site.byteTokens =
        std::min(m_limits.burstBytes * site.share, site.byteTokens + elapsed * m_limits.bytesPerSecond * site.share);
    site.refilled = now;
    // A line needs a whole line token but just some byte credit, because its size is charged
    // later.
    return site.tokens >= 1 && site.byteTokens > 0;
}

LogFloodGuard::Verdict LogFloodGuard::Hold(Site& site, const char* tag, Clock::time_point now)
{
    // The first held line alone gets the buffer and raises m_holding; later ones add to the count.
    if (site.held++ != 0)
        return {false, nullptr, nullptr, nullptr};
    site.firstHeldAt = now;
    site.tag = tag;
    ++m_holding;
    return {false, site.firstHeld, nullptr, nullptr};
}

LogFloodGuard::Verdict LogFloodGuard::Admit(const char* format, const void* caller, size_t shape, const char* tag,
                                            Clock::time_point now)
{
    // The texts of a pass-through site also share a budget of the site as a whole, so that texts that
    // differ every time (a peer's) do not each count as a site of their own.
    Site* whole = nullptr;
    if (shape != 0)
    {
        whole = Find(format, caller, 0, kPassThroughShare, now);
        if (whole != nullptr && !Refill(*whole, now))
            return Hold(*whole, tag, now);
    }
    Site* site = Find(format, caller, shape, 1, now);
    if (site != nullptr && !Refill(*site, now))
        return Hold(*site, tag, now);
    // Taken once both budgets have agreed, so a line held back by its own shape costs the whole
    // site nothing.
    for (Site* counted : {site, whole})
        if (counted != nullptr)
            counted->tokens -= 1;
    return {true, nullptr, site, whole};
}

void LogFloodGuard::Charge(const Verdict& verdict, size_t bytes)
{
    for (Site* site : {verdict.site, verdict.whole})
        if (site != nullptr)
            site->byteTokens -= static_cast<double>(bytes);
}

void LogFloodGuard::KeepFirstHeld(char* firstHeld, const std::string& message)
{
    // It ends up in a summary line: written as every line is, and never cut inside a character.
    const std::string text = LogText::MakePrintable(message, kFirstHeldSize - 1).text;
    std::memcpy(firstHeld, text.data(), text.size());
    // The limit passed above leaves the buffer's last byte for this terminator.
    firstHeld[text.size()] = '\0';
}

std::vector<LogFloodGuard::Summary> LogFloodGuard::TakeSummaries(Clock::time_point now, bool all)
{
    std::vector<Summary> summaries;
    if (m_holding == 0)
        return summaries;
    for (size_t i = 0; i < m_used; ++i)
    {
        Site& site = m_sites[i];
        if (site.held == 0 || (!all && now - site.firstHeldAt < std::chrono::seconds(1)))
            continue;
        const double seconds = std::chrono::duration<double>(now - site.firstHeldAt).count();
        char counts[96];
        std::snprintf(counts, sizeof counts, "%" PRIu64 " more like this held back in %.1f s, the first: ", site.held,
                      seconds);
        summaries.push_back({site.tag, counts + std::string(site.firstHeld)});
        // The next Hold then counts as a first one and stores a new text, and Find may reuse the
        // slot again. The buckets stay as they are, so a flood that goes on is still held back.
        site.held = 0;
        site.firstHeld[0] = '\0';
        --m_holding;
    }
    return summaries;
}
