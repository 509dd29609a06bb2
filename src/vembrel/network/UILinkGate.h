#pragma once
// Who may knock on the UI link, and what the log hears of those who are turned away. An address
// that gives wrong keys too often is refused for a back-off; everything refused before a key
// reaches the log as one summary line per address and failure window, so a stranger trying keys at
// speed adds a few lines a minute, not one per try. The table of addresses is bounded: once it is
// full, every further address is counted, and held off, under one shared record ("other
// addresses"), while addresses that have given the right key keep records of their own. It also
// chooses who may wait for the key when the places are taken (Admit). One gate per UI link server,
// shared with every connection it accepts; any thread.

#include "vembrel/network/UILinkKeyFrameWatch.h"
#include "vembrel/network/UILinkKnownAddresses.h"
#include "vembrel/network/UILinkLimits.h"

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class UILinkGate : public std::enable_shared_from_this<UILinkGate>
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    // What a connection did before its key that is refused without a log line of its own.
    enum class Refusal
    {
        WrongKey,
        Connection,        // turned away at the door: back-off, or too many waiting
        MessageBeforeKey,  // a message other than the key or a ping
        LongFrame,         // a frame over the limit before the key; the connection is closed
        TimedOut,          // no key in time; the connection is closed
        Lost,              // the connection failed before its key
        MadeRoom,          // closed without a key to make room for a newcomer
    };
    static constexpr size_t kRefusalCount = static_cast<size_t>(Refusal::MadeRoom) + 1;

    // A connection waiting for its key as a newcomer finds it when the places are taken, or the
    // newcomer itself.
    struct Waiting
    {
        std::string address;
        // What it has sent so far, handled or still unread: only the key's own bytes count for it.
        UILinkKeyFrameWatch::Progress progress = UILinkKeyFrameWatch::Progress::Nothing;
        bool hadItsChance = false;  // it has waited the key grace (UILinkLimits::keyGrace)
        bool knownAddress = false;  // the right key came from its address before
    };
    struct Admission
    {
        bool admitted = false;
        std::optional<size_t> closes;  // the waiting connection that makes room
    };
    // Whether `newcomer` may wait for its key beside `waiting` (in the order they connected), and
    // whom it pushes out when its address's places or all places are taken. Connections rank, low
    // to high: bytes that are not the key's; silent (or a bare header) after the key grace; silent
    // within it; silent within it from an address that gave the key before, or with some of the
    // key's own bytes; the whole key. A newcomer pushes out the lowest-ranked connection (of its own
    // address when that holds all its places; of those the address holding most places, then the
    // longest waiting) when that ranks below it, or ranks as low as it among the first two ranks and
    // comes from an address holding more places than the newcomer's. So what
    // decides is what each has sent, read before the choice, not how fast the plugin read it;
    // strangers churning from many addresses cannot push out a connection whose key is on its way;
    // and a newcomer that brings the whole key takes no place, since its first read authenticates it.
    static Admission Admit(const std::vector<Waiting>& waiting, const Waiting& newcomer, const UILinkLimits& limits);
    // Whether the right key has come from `address` while the known addresses are kept.
    bool KeyGivenFrom(const std::string& address) const;

    // `known`: where the addresses that gave the key are kept, beyond this gate's life (a fresh set
    // when null); `clock`: the steady clock unless a test drives one.
    explicit UILinkGate(const UILinkLimits& limits, std::shared_ptr<UILinkKnownAddresses> known = nullptr,
                        Clock clock = {});
    ~UILinkGate();

    // Whether a connection from `address` may be served now; a refusal is counted.
    bool Admit(const std::string& address);
    // Counts a refusal; a wrong key may start the address's back-off.
    void Refuse(const std::string& address, Refusal what);
    // The right key: the address's failures and back-off are forgotten.
    void KeyAccepted(const std::string& address);

    // Logs the summaries that are due; the gate's timer calls it, tests with a driven clock too.
    void LogDue();
    // Logs every pending count now and stops the timer (the server stops).
    void Close();
    // Runs LogDue on the I/O thread every half failure window from now on, until Close.
    void StartTimer();

    // Told to user interfaces when they authenticate, when the link listens on loopback only though
    // the settings asked for more; empty otherwise.
    void SetLoopbackOnlyNotice(std::string text);
    std::string LoopbackOnlyNotice() const;

    static bool IsLoopback(const std::string& address);

private:
    struct Address
    {
        uint32_t wrongKeys = 0;  // in the window that started at windowStart
        TimePoint windowStart{};
        uint32_t backOffs = 0;  // rounds so far; the next lasts twice as long as the last
        TimePoint refusedUntil{};
        TimePoint lastFailure{};
        std::optional<TimePoint> lastLogged;
        uint64_t pending[kRefusalCount] = {};  // by Refusal, not yet logged
    };

    Address& Record(const std::string& address, TimePoint now);
    bool KnownLocked(const std::string& address) const { return m_known->Contains(address); }
    void LogLocked(const std::string& address, Address& record, TimePoint now);
    void MaybeLogLocked(const std::string& address, Address& record, TimePoint now);
    void ForgetIdleLocked(TimePoint now);
    void ArmTimer();
    TimePoint Now() const { return m_clock ? m_clock() : std::chrono::steady_clock::now(); }

    const UILinkLimits m_limits;
    const std::shared_ptr<UILinkKnownAddresses> m_known;
    const Clock m_clock;
    mutable std::mutex m_mutex;
    std::map<std::string, Address> m_addresses;
    std::string m_loopbackOnlyNotice;
    std::unique_ptr<asio::steady_timer> m_timer;  // guarded by m_mutex
};
