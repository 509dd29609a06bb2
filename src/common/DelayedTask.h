#pragma once
// One owned worker thread that runs the latest scheduled action once its delay has passed.
// Scheduling again replaces a pending action and restarts the delay; Cancel drops it. The
// thread starts with the first Schedule and is joined by the destructor, never by a caller of
// Schedule or Cancel, so those never block.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class DelayedTask
{
public:
    DelayedTask() = default;
    ~DelayedTask();
    DelayedTask(const DelayedTask&) = delete;
    DelayedTask& operator=(const DelayedTask&) = delete;

    void Schedule(std::chrono::milliseconds delay, std::function<void()> action);
    void Cancel();
    bool Pending() const;

private:
    void Run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_action;
    std::chrono::steady_clock::time_point m_due;
    bool m_stop = false;
    std::thread m_thread;
};
