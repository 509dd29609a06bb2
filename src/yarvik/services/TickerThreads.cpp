/*
 * Produces periodic callbacks from a timer in a worker thread, while the callback itself runs in
 * the thread the TickerThread object lives in, which therefore needs a running event loop.
 */
#include "yarvik/services/TickerThreads.h"

#include <QTimer>

#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/link/SimulatorData.h"

TickerThread::TickerThread(int intervalMs, std::function<void()> onTick, QObject* parent)
    : QThread(parent), m_intervalMs(intervalMs), m_onTick(std::move(onTick))
{
}

void TickerThread::run()
{
    // Local to run() so that it belongs to the new thread, as a QTimer must be started from its
    // own thread.
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, &TickerThread::tick);  // queued: this lives on the GUI thread
    timer.start(m_intervalMs);
    exec();
}

void TickerThread::tick()
{
    if (m_onTick)
        m_onTick();
    ++m_ticks;
}

TickThread::TickThread(std::function<void()> onTick, int intervalMs) : TickerThread(intervalMs, std::move(onTick)) {}

PingThread::PingThread(ExternalInterfaceNetworkClient* client, yarvik::SimulatorData* simulatorData, int intervalMs)
    : TickerThread(intervalMs, [client, simulatorData] {
          // Checked anew at every tick, so pings pause and resume with the session.
          if (client && simulatorData && simulatorData->networkStatus() == yarvik::SimulatorData::CONNECTED)
              client->Send_CL_PING();
      })
{
}
