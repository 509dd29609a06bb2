#pragma once
// A closable, blocking first-in-first-out queue: any thread writes, the owning thread reads with
// a deadline. After Close the queued items are still handed out; writers are refused. Destroying
// the channel destroys queued items without delivering them. Items only need to be movable.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>

template <typename T>
class Channel
{
public:
    using Clock = std::chrono::steady_clock;

    Channel() = default;
    ~Channel() { Close(); }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Throws std::runtime_error("tried to write to closed channel") once closed; the caller's
    // item is then left untouched.
    void Write(T&& item)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed.load())
            throw std::runtime_error("tried to write to closed channel");
        m_queue.push_back(std::move(item));
        m_wakeup.notify_one();
    }
    void Write(const T& item)
    {
        T copy(item);
        Write(std::move(copy));
    }

    // False once closed (nothing appended, the caller's item untouched).
    bool TryWrite(T&& item)
    {
        if (m_closed.load())
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(item));
        m_wakeup.notify_one();
        return true;
    }
    bool TryWrite(const T& item)
    {
        if (m_closed.load())
            return false;
        T copy(item);
        return TryWrite(std::move(copy));
    }

    // The front item, or nothing when the deadline passed or the channel is closed and empty.
    std::optional<T> Read(Clock::time_point deadline)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            if (!m_queue.empty())
            {
                std::optional<T> item(std::move(m_queue.front()));
                m_queue.pop_front();
                return item;
            }
            if (m_closed.load())
                return std::nullopt;
            // A deadline already past never sleeps: a timed wait would still take the timer's slack
            // (a tenth of a millisecond), which a reader polling once a frame cannot spare.
            if (Clock::now() >= deadline)
                return std::nullopt;
            m_wakeup.wait_until(lock, deadline);
            if (Clock::now() >= deadline)
                return std::nullopt;  // an item that arrived meanwhile waits for the next Read
        }
    }

    bool IsClosedAndEmpty()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_closed.load() && m_queue.empty();
    }

    bool IsClosed() const { return m_closed.load(); }

    void Close()
    {
        if (m_closed.load())
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wakeup.notify_all();
        m_closed.exchange(true);
    }

private:
    std::atomic<bool> m_closed{false};
    std::mutex m_mutex;
    std::condition_variable m_wakeup;  // timed waits use the steady clock
    std::deque<T> m_queue;
};
