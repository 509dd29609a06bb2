#pragma once
// Start-up of the UI link: the client that talks to the plugin, pointed at the stored port, and the
// mirror of the simulator's data it feeds, offered to the views as their `SimulatorData` singleton.

#include <memory>

class ExternalInterfaceNetworkClient;
class ExternalUIConfiguration;
class QObject;
namespace yarvik
{
class SimulatorData;
}

struct LinkWiring
{
    std::shared_ptr<ExternalInterfaceNetworkClient> client;
    yarvik::SimulatorData* simulatorData = nullptr;  // owned by the owner handed to wireLink
};

LinkWiring wireLink(ExternalUIConfiguration* settings, QObject* owner);
