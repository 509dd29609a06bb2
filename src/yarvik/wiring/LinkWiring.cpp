/*
 * Builds the plugin's link client and the mirror of the simulator's data, offers the mirror to
 * QML, then hands it to the client.
 */
#include "yarvik/wiring/LinkWiring.h"

#include <QList>
#include <QQmlEngine>

#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/link/UiAudioDevice.h"
#include "yarvik/services/ExternalUIConfiguration.h"

LinkWiring wireLink(ExternalUIConfiguration* settings, QObject* owner)
{
    // The types the client's signals carry are registered before it exists.
    qRegisterMetaType<QList<UiAudioDevice*>>();
    qRegisterMetaType<QList<SATCListEntry>>();
    LinkWiring wiring;
    wiring.client = std::make_shared<ExternalInterfaceNetworkClient>();
    wiring.client->setConfiguration(settings);
    // The port is read once, here, so settings must be non-null and already loaded.
    wiring.client->setPort(settings->linkPort());

    wiring.simulatorData = new yarvik::SimulatorData(owner);
    qmlRegisterSingletonInstance("Yarvik.SimulatorData", 1, 0, "SimulatorData", wiring.simulatorData);
    wiring.client->setSimulatorData(wiring.simulatorData);
    return wiring;
}
