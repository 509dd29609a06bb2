#pragma once
// The two ticker threads of the user interface. Each thread only runs an event loop owning its
// timer; because the thread object lives on the GUI thread, every tick runs there.

#include <QThread>

#include <atomic>
#include <functional>

class ExternalInterfaceNetworkClient;
namespace yarvik
{
class SimulatorData;
}

class TickerThread : public QThread
{
    Q_OBJECT
public:
    TickerThread(int intervalMs, std::function<void()> onTick, QObject* parent = nullptr);
    int intervalMs() const { return m_intervalMs; }
    // Ticks run so far (diagnostics and tests).
    int ticks() const { return m_ticks.load(); }

protected:
    void run() override;

private slots:
    void tick();

private:
    int m_intervalMs;
    std::function<void()> m_onTick;
    std::atomic<int> m_ticks{0};
};

// Every 50 ms: the main view model's tick.
class TickThread : public TickerThread
{
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 50;
    explicit TickThread(std::function<void()> onTick, int intervalMs = DefaultIntervalMs);
};

// Every 60 s: a ping to the plugin, only while the plugin's network session is connected.
class PingThread : public TickerThread
{
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 60000;
    PingThread(ExternalInterfaceNetworkClient* client, yarvik::SimulatorData* simulatorData,
               int intervalMs = DefaultIntervalMs);
};
