#pragma once
// Holds back log lines that one call site repeats at a flood's rate, so that one peer flooding a
// handler that logs per message cannot fill the disk. Each call site (format string, caller, and for
// a site that passes whole texts through "%s", the text's shape: TextShape, within ten times a
// site's budget for all the shapes of that site together) has a bucket of lines: a
// burst of `burst` lines passes at once, then `perSecond` lines a second; and a bucket of bytes
// alike, so that a peer's long texts (a chat line of 60,000 characters) count by their size. A line
// is written while both buckets hold something; its bytes are charged once it is written (Charge).
// Lines beyond that are counted instead of written, and once a second (on the next line logged, or
// when the log closes) each counting site is summarised in one line: "<N> more like this ..." with
// the first line it held back.
//
// Its state allocates nothing (only a summary on its way out does, for a moment): the plugin's
// logger lives in static storage and outlasts the plugin's unloading, which must leave no
// allocation of it behind.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class LogFloodGuard
{
    struct Site;

public:
    using Clock = std::chrono::steady_clock;

    struct Limits
    {
        double burst = 1000;    // lines a call site may write at once
        double perSecond = 20;  // lines a call site may write each second after its burst
        // The same in bytes: 256 KiB at once (some 30 of the longest lines), then 4 KiB a second (20
        // lines of 200 bytes), so that ordinary lines meet the line budget first.
        double burstBytes = 256 * 1024;
        double bytesPerSecond = 4 * 1024;
    };

    // A line that stands for the lines one call site had held back.
    struct Summary
    {
        const char* tag;
        std::string message;
    };

    struct Verdict
    {
        bool write;
        // Where the message of a site's first held-back line goes (KeepFirstHeld), else null.
        char* firstHeld;
        // The sites a written line is charged to (Charge); null when not counted.
        Site* site;
        Site* whole;
    };

    LogFloodGuard() = default;
    explicit LogFloodGuard(Limits limits) : m_limits(limits) {}

    // Whether the line of this call site is written now; a line held back is counted for its summary.
    Verdict Admit(const char* format, const void* caller, size_t shape, const char* tag, Clock::time_point now);
    // Charges the bytes of a line written on `verdict` to its site (which may go into debt by one line:
    // the next line waits until the debt is paid).
    static void Charge(const Verdict& verdict, size_t bytes);
    // Keeps (the start of) the first held-back message where a verdict asked for it, its control
    // characters written visibly as in every line (LogText).
    static void KeepFirstHeld(char* firstHeld, const std::string& message);

    // Summaries of the sites whose first held-back line is at least a second old (all of them when
    // `all`), each site's count then starting again.
    std::vector<Summary> TakeSummaries(Clock::time_point now, bool all);

    // What tells the texts one site passes through apart: a hash of the text without its digits, so
    // that "volume 5" and "volume 6" count together and "volume" and "device" do not.
    static size_t TextShape(const char* text);

private:
    static constexpr size_t kFirstHeldSize = 200;
    // Beyond this many call sites at once (formats built at run time), a quiet one makes room.
    static constexpr size_t kMaxSites = 256;
    // How many times a site's budget all the shapes of a pass-through site share.
    static constexpr double kPassThroughShare = 10;

    struct Site
    {
        const char* format = nullptr;
        const void* caller = nullptr;
        size_t shape = 0;
        double share = 1;  // of the limits
        double tokens = 0;
        double byteTokens = 0;
        Clock::time_point refilled;
        uint64_t held = 0;
        Clock::time_point firstHeldAt;
        const char* tag = "";
        char firstHeld[kFirstHeldSize] = {};
    };

    Site* Find(const char* format, const void* caller, size_t shape, double share, Clock::time_point now);
    // Adds what the time since the last line earned; whether the site may write a line.
    bool Refill(Site& site, Clock::time_point now) const;
    // Counts a line held back at `site`.
    Verdict Hold(Site& site, const char* tag, Clock::time_point now);

    Limits m_limits;
    std::array<Site, kMaxSites> m_sites{};
    size_t m_used = 0;
    size_t m_holding = 0;  // sites with lines held back: summaries are looked for only then
};
