#pragma once
// Who may knock on the UI link, and what the log hears of those who are turned away. An address
// that gives wrong keys too often is refused for a back-off; everything refused before a key
// reaches the log as one summary line per address and failure window, so a stranger trying keys at
// speed adds a few lines a minute, not one per try. The table of addresses is bounded: once it is
// full, every further address is counted, and held off, under one shared record ("other
// addresses"), while addresses that have given the right key keep records of their own. One gate
// per UI link server, shared with every connection it accepts; any thread.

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

    // A connection waiting for its key, as a newcomer finds it when every place is taken.
    struct Waiting
    {
        std::string address;
        bool bytesUnread = false;   // received and not yet read: its key may be among them
        bool hadItsChance = false;  // it has waited the key grace (UILinkLimits::keyGrace)
    };
    // Which of the waiting connections (in the order they connected) makes room for a newcomer:
    // - never one with bytes unread: it is read in a moment and may hold the right key;
    // - one still within its key grace only for a trusted newcomer (one that brings its key, or
    //   comes from an address that gave the right key before), so that strangers churning
    //   connections cannot push out an interface whose key is on its way;
    // - of those left, the oldest of the address holding most places.
    // None: the newcomer is refused instead.
    static std::optional<size_t> ChooseToMakeRoom(const std::vector<Waiting>& waiting, bool newcomerTrusted);
    // Whether the right key has come from `address` while this gate stands.
    bool KeyGivenFrom(const std::string& address) const;

    // `clock`: the steady clock unless a test drives one.
    explicit UILinkGate(const UILinkLimits& limits, Clock clock = {});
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
        bool keyGiven = false;     // the right key came from here: kept, never forgotten
    };

    Address& Record(const std::string& address, TimePoint now);
    void LogLocked(const std::string& address, Address& record, TimePoint now);
    void MaybeLogLocked(const std::string& address, Address& record, TimePoint now);
    void ForgetIdleLocked(TimePoint now);
    void ArmTimer();
    TimePoint Now() const { return m_clock ? m_clock() : std::chrono::steady_clock::now(); }

    const UILinkLimits m_limits;
    const Clock m_clock;
    mutable std::mutex m_mutex;
    std::map<std::string, Address> m_addresses;
    std::string m_loopbackOnlyNotice;
    std::unique_ptr<asio::steady_timer> m_timer;  // guarded by m_mutex
};
