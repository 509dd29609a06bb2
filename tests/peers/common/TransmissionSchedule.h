#pragma once
// When a recorded station transmits, on a thread of its own: whenever someone listens and the last
// transmission began at least a period ago, one begins. The players of the test servers differ in
// what listening means and how a transmission goes out; the timing and the stopping are the same.

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class TransmissionSchedule
{
public:
    struct Timing
    {
        std::chrono::milliseconds every;  // from the start of one transmission to the next
        std::chrono::milliseconds poll;   // how often it asks whether someone listens
    };

    TransmissionSchedule() = default;
    ~TransmissionSchedule() { stop(); }
    TransmissionSchedule(const TransmissionSchedule&) = delete;
    TransmissionSchedule& operator=(const TransmissionSchedule&) = delete;

    // Starts the thread. `transmit` sends one whole transmission on it in real time, pacing itself
    // with waitUntil. Started apart from construction so that the owner's recording is ready first.
    void start(const std::string& threadName, Timing timing, std::function<bool()> listening,
               std::function<void()> transmit)
    {
        m_timing = timing;
        m_listening = std::move(listening);
        m_transmit = std::move(transmit);
        m_thread = std::thread([this] { run(); });
        pthread_setname_np(m_thread.native_handle(), threadName.c_str());
    }

    // Ends the thread, a transmission under way at its next wait. The owner declares the schedule
    // last, so that it stops before what `transmit` uses goes.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    size_t transmissions() const  // begun so far
    {
        std::lock_guard lock(m_mutex);
        return m_transmissions;
    }

    // The next transmission begins as soon as someone listens, however recent the last one; the
    // period counts on from its start.
    void beginNextSoon()
    {
        std::lock_guard lock(m_mutex);
        m_beginSoon = true;
    }

    // Waits until `until` unless stopped first; false when stopped.
    bool waitUntil(std::chrono::steady_clock::time_point until)
    {
        std::unique_lock lock(m_mutex);
        return !m_wake.wait_until(lock, until, [this] { return m_stop; });
    }

private:
    void run()
    {
        using Clock = std::chrono::steady_clock;
        auto nextAllowed = Clock::now();
        for (;;)
        {
            const auto now = Clock::now();
            bool due = now >= nextAllowed;
            {
                std::lock_guard lock(m_mutex);
                due = due || m_beginSoon;
            }
            if (due && m_listening())
            {
                nextAllowed = now + m_timing.every;
                {
                    std::lock_guard lock(m_mutex);
                    ++m_transmissions;
                    m_beginSoon = false;
                }
                m_transmit();
            }
            if (!waitUntil(Clock::now() + m_timing.poll))
                return;
        }
    }

    Timing m_timing{};
    std::function<bool()> m_listening;
    std::function<void()> m_transmit;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_beginSoon = false;
    size_t m_transmissions = 0;
    std::thread m_thread;
};
