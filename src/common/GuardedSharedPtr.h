#pragma once
// A shared pointer that threads read and replace at the same time: every access takes the lock.

#include <memory>
#include <mutex>
#include <utility>

template <typename T>
class GuardedSharedPtr
{
public:
    GuardedSharedPtr() = default;
    explicit GuardedSharedPtr(std::shared_ptr<T> value) : m_value(std::move(value)) {}

    std::shared_ptr<T> Load() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_value;
    }

    void Store(std::shared_ptr<T> value)
    {
        std::shared_ptr<T> previous;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            previous = std::exchange(m_value, std::move(value));
        }
        // `previous` is released outside the lock: it may be the last owner of an object whose
        // destructor comes back to this pointer.
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<T> m_value;
};
