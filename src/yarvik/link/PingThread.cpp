/*
 * Each tick queues a task to the GUI thread, which pings the plugin if the mirror shows a
 * connected session.
 */
#include "yarvik/link/PingThread.h"

#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/link/SimulatorData.h"

PingThread::PingThread(ExternalInterfaceNetworkClient* client, yarvik::SimulatorData* simulatorData, int intervalMs)
    : TickerThread(intervalMs, [client, simulatorData] {
          if (!client || !simulatorData)
              return;
          // With simulatorData as context, Qt drops the queued call if that object dies first;
          // client must outlive it.
          QMetaObject::invokeMethod(
              simulatorData,
              [client, simulatorData] {
                  if (simulatorData->networkStatus() == yarvik::SimulatorData::CONNECTED)
                      client->Send_CL_PING();
              },
              Qt::QueuedConnection);
      })
{
}
