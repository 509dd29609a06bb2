/*
 * Runs the most recently scheduled action on a worker thread once its due time comes. Schedule and
 * Cancel change the action and the due time under m_mutex and wake Run, which looks at both afresh
 * after each wake. The action runs with the mutex released, so it may itself call Schedule or
 * Cancel.
 */
#include "common/DelayedTask.h"

DelayedTask::~DelayedTask()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_action = nullptr;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void DelayedTask::Schedule(std::chrono::milliseconds delay, std::function<void()> action)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop)
            return;
        m_action = std::move(action);
        m_due = std::chrono::steady_clock::now() + delay;
        // Tested and started under the lock, so that concurrent first calls create one thread.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_all();
}

void DelayedTask::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_action = nullptr;
    }
    m_wake.notify_all();
}

bool DelayedTask::Pending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<bool>(m_action);
}

void DelayedTask::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop)
    {
        if (!m_action)
        {
            m_wake.wait(lock);
            continue;
        }
        if (m_wake.wait_until(lock, m_due) == std::cv_status::timeout || std::chrono::steady_clock::now() >= m_due)
        {
            // While the wait was retaking the lock, Cancel may have emptied the action or Schedule
            // moved m_due later, so both are checked again.
            if (!m_action || std::chrono::steady_clock::now() < m_due)
                continue;
            std::function<void()> action = std::move(m_action);
            m_action = nullptr;
            lock.unlock();
            action();
            lock.lock();
        }
    }
}
