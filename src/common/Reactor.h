#pragma once
// A time-ordered list of deferred callbacks run by the one thread that owns it (no lock).
// Entries are kept in ascending deadline order; among equal deadlines the one added last runs
// first. Update runs every entry whose deadline is strictly earlier than "now"; entries added by
// a running callback wait for a later Update.

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>

class Reactor
{
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Callback = std::function<void()>;

    struct Timeout
    {
        TimePoint deadline;
        Callback callback;
    };

    Reactor() = default;
    ~Reactor() = default;  // pending entries are destroyed without running
    Reactor(const Reactor&) = delete;
    Reactor& operator=(const Reactor&) = delete;

    void AddTimeout(TimePoint deadline, Callback callback);
    void AddTimeout(std::chrono::milliseconds delay, Callback callback);
    // Delay in milliseconds; zero or negative gives a deadline at or before now.
    void AddTimeout(int64_t delayMilliseconds, Callback callback);
    void AddImmediate(Callback callback);

    // Runs the entries due at the steady clock's current time.
    void Update();
    // Runs the entries due at `now` (deadline strictly earlier); lets tests pin the instant.
    void Update(TimePoint now);

    std::optional<TimePoint> NextDeadline() const;
    size_t Size() const { return m_timeouts.size(); }

private:
    std::list<Timeout> m_timeouts;
};
