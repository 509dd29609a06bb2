#pragma once
// The user interface's ticker threads. Each one sleeps until its next tick and runs the tick's
// function on its own thread; whatever a tick changes on the GUI thread, the function hands there
// itself, so a tick with nothing to do wakes nothing else. A tick function may also say that the
// next ticks have nothing to do: the thread then sleeps through them and counts them when it wakes.

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class TickerThread : public QThread
{
    Q_OBJECT
public:
    // Runs with the number of ticks since its last run (more than 1 after ticks it slept through
    // or a stall) and returns how long the ticks after it have nothing to do (0: run at the next).
    using SleepyTick = std::function<std::chrono::milliseconds(int ticksPassed)>;

    // `onTick` runs on the ticker thread at every tick, the first one interval after the start.
    TickerThread(int intervalMs, std::function<void()> onTick, QObject* parent = nullptr);
    TickerThread(int intervalMs, SleepyTick onTick, QObject* parent = nullptr);
    // Stops and joins the thread when it still runs.
    ~TickerThread() override;
    int intervalMs() const { return m_intervalMs; }
    // Ticks so far, those slept through included (diagnostics and tests).
    int ticks() const { return m_ticks.load(); }
    // The tick function runs again at the next tick, whatever it said it could sleep through.
    void wakeUp();
    // Ends the loop at once, also in the middle of a wait; `wait()` then joins. No tick starts after it.
    void stop();

protected:
    void run() override;

private:
    int m_intervalMs;
    SleepyTick m_onTick;
    std::atomic<int> m_ticks{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_wakeUp = false;
};

// Every 50 ms: the main view model's tick.
class TickThread : public TickerThread
{
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 50;
    explicit TickThread(SleepyTick onTick, int intervalMs = DefaultIntervalMs);
};
