#include "yarvik/services/TickerThreads.h"

#include <algorithm>

TickerThread::TickerThread(int intervalMs, std::function<void()> onTick, QObject* parent)
    : TickerThread(
          intervalMs,
          [onTick = std::move(onTick)](int) {
              if (onTick)
                  onTick();
              return std::chrono::milliseconds(0);
          },
          parent)
{
}

TickerThread::TickerThread(int intervalMs, SleepyTick onTick, QObject* parent)
    : QThread(parent), m_intervalMs(intervalMs), m_onTick(std::move(onTick))
{
}

TickerThread::~TickerThread()
{
    stop();
    wait();
}

void TickerThread::wakeUp()
{
    {
        std::lock_guard lock(m_mutex);
        m_wakeUp = true;
    }
    m_wake.notify_all();
}

void TickerThread::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
}

void TickerThread::run()
{
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(m_intervalMs);
    const auto start = Clock::now();
    const auto ticksSinceStart = [&] { return (long long)((Clock::now() - start) / interval); };
    // Ticks fall on the grid start + n * interval; `done` is the last one counted.
    long long done = 0;
    long long sleepThrough = 0;
    std::unique_lock lock(m_mutex);
    while (!m_stopping)
    {
        const auto next = start + (done + 1 + sleepThrough) * interval;
        if (m_wake.wait_until(lock, next, [this] { return m_stopping || m_wakeUp; }))
        {
            if (m_stopping)
                break;
            m_wakeUp = false;
            sleepThrough = std::max(0LL, ticksSinceStart() - done);  // the tick function runs at the next tick
            continue;
        }
        // After a stall the ticks missed are counted, not run in a burst.
        const long long now = std::max(ticksSinceStart(), done + 1);
        const int passed = int(now - done);
        done = now;
        lock.unlock();
        const auto idle = m_onTick ? m_onTick(passed) : std::chrono::milliseconds(0);
        m_ticks += passed;
        lock.lock();
        sleepThrough = std::max(0LL, (long long)((idle + interval - std::chrono::milliseconds(1)) / interval) - 1);
    }
}

TickThread::TickThread(SleepyTick onTick, int intervalMs) : TickerThread(intervalMs, std::move(onTick)) {}
