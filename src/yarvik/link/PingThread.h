#pragma once
// The link's keep-alive: every 60 s a ping to the plugin, only while the plugin's network session is
// connected. The ping is sent from the GUI thread, where the mirror's state is read.

#include "yarvik/services/TickerThreads.h"

class ExternalInterfaceNetworkClient;
namespace yarvik
{
class SimulatorData;
}

class PingThread : public TickerThread
{
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 60000;
    PingThread(ExternalInterfaceNetworkClient* client, yarvik::SimulatorData* simulatorData,
               int intervalMs = DefaultIntervalMs);
};
