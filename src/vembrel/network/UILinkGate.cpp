/*
 * Keeps one record per address of refusals, wrong keys and back-off, and from it decides whether
 * an address may connect at all. Refuse adds to a record and may start a back-off, Admit by
 * address reads it, and KeyAccepted clears the back-off. The Admit that takes a list works from
 * its arguments alone and picks which waiting connection gives up its place. The records are
 * guarded by m_mutex, which callers of Record and of the methods ending in Locked must already
 * hold. Log lines for one address are spaced by failureWindow, and a timer writes the counts held
 * back in between.
 */
#include "vembrel/network/UILinkGate.h"

#include "common/ASIOCore.h"
#include "common/LogUtility.h"

#include <algorithm>

namespace
{
// Caps the records of addresses that have not given the key. Known addresses get a record even
// beyond it, and the shared record is one more.
constexpr size_t kMaxAddresses = 4096;
// Where refusals from further addresses are counted while the table is full of busy ones.
const std::string kOtherAddresses = "other addresses";

// 4213 as "4,213".
std::string Grouped(uint64_t n)
{
    std::string digits = std::to_string(n);
    // Works from the right, so an insertion never shifts a position still to come: 1234567 becomes
    // 1234,567 and then 1,234,567.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<size_t>(i), ",");
    return digits;
}

struct Wording
{
    UILinkGate::Refusal what;
    const char* one;
    const char* many;
};
// By UILinkGate::Refusal, in its order.
constexpr Wording kWording[] = {
    {UILinkGate::Refusal::WrongKey, "refused key", "refused keys"},
    {UILinkGate::Refusal::Connection, "refused connection", "refused connections"},
    {UILinkGate::Refusal::MessageBeforeKey, "message before a key", "messages before a key"},
    {UILinkGate::Refusal::LongFrame, "over-long frame before a key", "over-long frames before a key"},
    {UILinkGate::Refusal::TimedOut, "connection without a key in time", "connections without a key in time"},
    {UILinkGate::Refusal::Lost, "connection lost before its key", "connections lost before their key"},
    {UILinkGate::Refusal::MadeRoom, "connection closed without a key to make room",
     "connections closed without a key to make room"},
};

// LogLocked uses one index for both the pending counts and this table, so a changed order would
// log a refusal under another's words.
constexpr bool WordingFollowsRefusals()
{
    for (size_t i = 0; i < std::size(kWording); ++i)
        if (static_cast<size_t>(kWording[i].what) != i)
            return false;
    return std::size(kWording) == UILinkGate::kRefusalCount;
}
static_assert(WordingFollowsRefusals(), "one wording per UILinkGate::Refusal, in the enum's order");

std::string Period(std::chrono::milliseconds window)
{
    if (window == std::chrono::minutes(1))
        return "the last minute";
    return "the last " + Grouped(static_cast<uint64_t>(window.count())) + " ms";
}
}

namespace
{
// Low to high: what a waiting connection has shown of the key (UILinkGate::Admit).
enum Rank
{
    // The order of the values matters: Admit compares them with less-than, and a lower one gives
    // way first.
    kWrongBytes,
    kSilentAfterGrace,
    kSilentInGrace,
    kKeyOnItsWay,
    kWholeKey,
};

Rank RankOf(const UILinkGate::Waiting& w)
{
    using Progress = UILinkKeyFrameWatch::Progress;
    switch (w.progress)
    {
    case Progress::WrongBytes: return kWrongBytes;
    case Progress::Complete: return kWholeKey;
    case Progress::KeyBytes: return kKeyOnItsWay;
    case Progress::Nothing: break;
    }
    // Checked before the known address, so an address that gave the key before loses its advantage
    // once its connection has stayed silent through its chance.
    if (w.hadItsChance)
        return kSilentAfterGrace;
    return w.knownAddress ? kKeyOnItsWay : kSilentInGrace;
}
}

// Says whether the newcomer gets in and, if a place must be freed, the index in waiting of the
// connection to close. With four places taken, three by A and one by B, all silent past their
// grace, a newcomer from C still in its grace outranks them; the first of A's is chosen, because A
// holds the most places.
UILinkGate::Admission UILinkGate::Admit(const std::vector<Waiting>& waiting, const Waiting& newcomer,
                                        const UILinkLimits& limits)
{
    std::map<std::string, size_t> places;
    for (const Waiting& w : waiting)
        ++places[w.address];
    const size_t own = places[newcomer.address];
    const bool addressFull = own >= limits.maxUnauthenticatedPerAddress;
    const Rank rank = RankOf(newcomer);
    // The whole key is authenticated by the first read: it never waits, so it takes no place.
    if (rank == kWholeKey || (!addressFull && waiting.size() < limits.maxUnauthenticatedConnections))
        return {true, std::nullopt};

    // The lowest-ranked; of those the address holding most places; earlier ones win ties.
    std::optional<size_t> lowest;
    for (size_t i = 0; i < waiting.size(); ++i)
    {
        // When the address has used up its own share, closing another address's connection would
        // still leave it over the limit, so only its own can make room. Its place count then
        // equals own, so a newcomer of equal rank is turned away.
        if (addressFull && waiting[i].address != newcomer.address)
            continue;
        if (!lowest)
        {
            lowest = i;
            continue;
        }
        const Rank rank = RankOf(waiting[i]), lowestRank = RankOf(waiting[*lowest]);
        if (rank < lowestRank || (rank == lowestRank && places[waiting[i].address] > places[waiting[*lowest].address]))
            lowest = i;
    }
    if (lowest)
    {
        const Waiting& v = waiting[*lowest];
        // Equal rank is enough only among wrong bytes and silence past the grace. Connections
        // still in their grace or sending the key are displaced only by a higher rank.
        const Rank victim = RankOf(v);
        // Of equal rank, only a connection of an address holding more places than the newcomer's.
        if (victim < rank || (victim == rank && rank <= kSilentAfterGrace && places[v.address] > own))
            return {true, lowest};
    }
    return {false, std::nullopt};
}

bool UILinkGate::KeyGivenFrom(const std::string& address) const { return m_known->Contains(address); }

// Without a list of known addresses the gate starts an empty one of its own, so m_known is never
// null.
UILinkGate::UILinkGate(const UILinkLimits& limits, std::shared_ptr<UILinkKnownAddresses> known, Clock clock)
    : m_limits(limits), m_known(known ? std::move(known) : std::make_shared<UILinkKnownAddresses>()),
      m_clock(std::move(clock))
{
}

UILinkGate::~UILinkGate() { Close(); }

bool UILinkGate::IsLoopback(const std::string& address) { return address.rfind("127.", 0) == 0; }

// Finds or creates the record that failures of this address are counted in. A new, unknown address
// gets the shared record if the table is still full after idle records are dropped.
UILinkGate::Address& UILinkGate::Record(const std::string& address, TimePoint now)
{
    if (m_addresses.size() >= kMaxAddresses && m_addresses.find(address) == m_addresses.end() && !KnownLocked(address))
    {
        ForgetIdleLocked(now);
        if (m_addresses.size() >= kMaxAddresses)
            return m_addresses[kOtherAddresses];
    }
    return m_addresses[address];
}

bool UILinkGate::Admit(const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const TimePoint now = Now();
    auto found = m_addresses.find(address);
    if (found == m_addresses.end())
    {
        // An address without a record of its own answers for the record its failures would be
        // counted in: while the table is full, the one all further addresses share; an address
        // that gave the key would get one of its own.
        if (m_addresses.size() < kMaxAddresses || KnownLocked(address))
            return true;
        ForgetIdleLocked(now);
        if (m_addresses.size() < kMaxAddresses)
            return true;
        found = m_addresses.find(kOtherAddresses);
        if (found == m_addresses.end())
            return true;
    }
    if (now >= found->second.refusedUntil)
        return true;
    // A connection turned away is counted for the log but does not prolong the back-off.
    ++found->second.pending[static_cast<size_t>(Refusal::Connection)];
    MaybeLogLocked(found->first, found->second, now);
    return false;
}

void UILinkGate::Refuse(const std::string& address, Refusal what)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const TimePoint now = Now();
    Address& record = Record(address, now);
    ++record.pending[static_cast<size_t>(what)];
    if (what == Refusal::WrongKey)
    {
        record.lastFailure = now;
        // The window runs from the first wrong key of a series, not from the latest, and a key
        // arriving after it ends starts a new count.
        if (record.wrongKeys == 0 || now - record.windowStart >= m_limits.failureWindow)
        {
            record.windowStart = now;
            record.wrongKeys = 0;
        }
        if (++record.wrongKeys >= m_limits.wrongKeysBeforeBackOff)
        {
            const bool loopback = IsLoopback(address);
            const auto maxBackOff = loopback ? m_limits.loopbackMaxBackOff : m_limits.maxBackOff;
            auto backOff = loopback ? m_limits.loopbackBackOff : m_limits.backOff;
            // Doubles once per earlier back-off and stops on reaching the maximum, so a large
            // count cannot overflow. With a base of 1000 ms, a maximum of 5000 ms and three
            // earlier back-offs it goes 2000, 4000, 8000 and is cut to 5000 below.
            for (uint32_t i = 0; i < record.backOffs && backOff < maxBackOff; ++i)
                backOff *= 2;
            record.refusedUntil = now + std::min(backOff, maxBackOff);
            ++record.backOffs;
            // The next back-off needs a full series of wrong keys again, while backOffs stays and
            // makes it longer.
            record.wrongKeys = 0;
        }
    }
    // Comes after the back-off is set, so the line can tell how long the address stays refused.
    MaybeLogLocked(address, record, now);
}

void UILinkGate::KeyAccepted(const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Remembered whatever the table holds: an address that knows the key keeps a record of its own
    // and is never counted among the other addresses, whose back-off would keep it out.
    m_known->Add(address);
    Address& record = m_addresses[address];
    // What was refused before still counts for the log; the back-off is forgotten.
    record.wrongKeys = 0;
    record.backOffs = 0;
    record.refusedUntil = TimePoint{};
    record.lastFailure = TimePoint{};
}

void UILinkGate::MaybeLogLocked(const std::string& address, Address& record, TimePoint now)
{
    // The first refusal is logged at once; later ones add up in pending until failureWindow has
    // passed since the last line.
    if (!record.lastLogged || now - *record.lastLogged >= m_limits.failureWindow)
        LogLocked(address, record, now);
}

void UILinkGate::LogLocked(const std::string& address, Address& record, TimePoint now)
{
    std::string counts;
    for (size_t i = 0; i < std::size(record.pending); ++i)
    {
        const uint64_t n = record.pending[i];
        if (n == 0)
            continue;
        if (!counts.empty())
            counts += ", ";
        counts += Grouped(n) + " " + (n == 1 ? kWording[i].one : kWording[i].many);
        record.pending[i] = 0;
    }
    if (counts.empty())
        return;
    // Set only when something is written, so a pass with nothing pending does not delay the next
    // refusal's line.
    record.lastLogged = now;
    std::string line = "UI link: " + counts + " from " + address + " in " + Period(m_limits.failureWindow);
    if (now < record.refusedUntil)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(record.refusedUntil - now);
        line += "; the address is refused for another " + Grouped(static_cast<uint64_t>(left.count())) + " ms";
    }
    sLog->Warn("%s", line.c_str());
}

void UILinkGate::ForgetIdleLocked(TimePoint now)
{
    for (auto it = m_addresses.begin(); it != m_addresses.end();)
    {
        const Address& r = it->second;
        const bool pending = std::any_of(std::begin(r.pending), std::end(r.pending), [](uint64_t n) { return n; });
        // A record outlives its last wrong key by the longest back-off; dropping it sooner would
        // forget backOffs and let the address start again from the shortest.
        const auto quiet = IsLoopback(it->first) ? m_limits.loopbackMaxBackOff : m_limits.maxBackOff;
        const bool idle = !KnownLocked(it->first) && !pending && now >= r.refusedUntil &&
                          now - r.lastFailure >= quiet &&
                          (!r.lastLogged || now - *r.lastLogged >= m_limits.failureWindow);
        it = idle ? m_addresses.erase(it) : std::next(it);
    }
}

void UILinkGate::LogDue()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const TimePoint now = Now();
    for (auto& [address, record] : m_addresses)
        MaybeLogLocked(address, record, now);
    ForgetIdleLocked(now);
}

void UILinkGate::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_timer)
    {
        m_timer->cancel();
        m_timer.reset();
    }
    // Writes what is still pending without waiting for the window, since no later pass will.
    const TimePoint now = Now();
    for (auto& [address, record] : m_addresses)
        LogLocked(address, record, now);
}

// Repeated calls leave a running timer alone. The lock is released before ArmTimer, which takes
// the same non-recursive mutex. The gate must be owned by a shared_ptr, or the callback finds no
// gate and the timer stops after one wait.
void UILinkGate::StartTimer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_timer)
            return;
        m_timer = std::make_unique<asio::steady_timer>(ASIOCore_IOContext());
    }
    ArmTimer();
}

void UILinkGate::ArmTimer()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Close has removed the timer; a callback that was already due ends the cycle here.
    if (!m_timer)
        return;
    // Half a window means held counts wait at most about half a window beyond their due time; the
    // floor of 10 ms keeps a tiny window from spinning the timer.
    m_timer->expires_after(std::max(m_limits.failureWindow / 2, std::chrono::milliseconds(10)));
    // The weak pointer keeps a pending wait from prolonging the gate's life.
    m_timer->async_wait([weak = weak_from_this()](const std::error_code& error) {
        if (error)
            return;
        if (auto self = weak.lock())
        {
            self->LogDue();
            self->ArmTimer();
        }
    });
}

void UILinkGate::SetLoopbackOnlyNotice(std::string text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loopbackOnlyNotice = std::move(text);
}

// Returns a copy made under the lock, so a later change of the text does not touch what the caller
// holds.
std::string UILinkGate::LoopbackOnlyNotice() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loopbackOnlyNotice;
}
