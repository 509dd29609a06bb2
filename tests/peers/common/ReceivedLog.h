#pragma once
// What a test peer received, or a test's stand-in listener was told, in order: the peer's or the
// code's own thread adds, the test's thread reads and waits.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

template <typename Item>
class ReceivedLog
{
public:
    void add(Item item)
    {
        // Notified under the lock: a waiter that sees the item may destroy the log at once.
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
        m_changed.notify_all();
    }

    std::vector<Item> all() const
    {
        std::lock_guard lock(m_mutex);
        return m_items;
    }

    bool waitFor(const std::function<bool(const std::vector<Item>&)>& predicate,
                 std::chrono::milliseconds timeout) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return predicate(m_items); });
    }

    // Until an item equal to `item` has come.
    bool waitForItem(const Item& item, std::chrono::milliseconds timeout) const
    {
        return waitFor(
            [&](const std::vector<Item>& items) { return std::find(items.begin(), items.end(), item) != items.end(); },
            timeout);
    }

    size_t count(const std::function<bool(const Item&)>& matches) const
    {
        std::lock_guard lock(m_mutex);
        size_t n = 0;
        for (const auto& item : m_items)
            n += matches(item);
        return n;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Item> m_items;
};
