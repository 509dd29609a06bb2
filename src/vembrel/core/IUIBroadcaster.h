#pragma once
// What the plugin core tells every authenticated user interface at once. The UI link implements
// it (UILinkBroadcaster); the owner of the core hands it to the hub, the traffic events and the
// session. Callable from any thread.

#include "protocol/AudioDevice.h"
#include "protocol/SATCListEntry.h"
#include "protocol/UILinkCatalogueTable.h"

#include <cstdint>
#include <string>
#include <vector>

// Every broadcast: one per message and datum the catalogue (UILinkCatalogueTable.h) sends to every
// user interface, taking its writer's parameters. Each expands to
// TARVELIN_UI_BROADCAST(NAME, (parameters), (arguments)), which the user defines first. The
// regular messages' and the datums' come from the catalogue; the irregular messages' are listed.
#define TARVELIN_UI_BROADCAST_OF_MESSAGE(NAME, ID, DIRECTION, AUDIENCE, HANDLER, PARAMETERS, ARGUMENTS, WIRE, ...) \
    TARVELIN_UILINK_IF_##AUDIENCE(TARVELIN_UILINK_IF_REGULAR_##WIRE(TARVELIN_UI_BROADCAST(NAME, PARAMETERS, ARGUMENTS)))
#define TARVELIN_UI_BROADCAST_OF_DATUM(NAME, ID, DIRECTION, AUDIENCE, MINIMUM, PARAMETERS, ARGUMENTS, ...) \
    TARVELIN_UILINK_IF_##AUDIENCE(TARVELIN_UI_BROADCAST(NAME, PARAMETERS, ARGUMENTS))
#define TARVELIN_UI_BROADCASTS                                                           \
    TARVELIN_UILINK_MESSAGES(TARVELIN_UI_BROADCAST_OF_MESSAGE)                           \
    TARVELIN_UI_BROADCAST(SV_ATC_LIST, (const ATCStationList& stations), (stations))     \
    TARVELIN_UI_BROADCAST(SV_AUDIO_DEVICES, (const AudioDeviceList& devices), (devices)) \
    TARVELIN_UILINK_DATUMS(TARVELIN_UI_BROADCAST_OF_DATUM)

class IUIBroadcaster
{
public:
    // The sender the pilot sees on the network server's notices and the plugin's own warnings.
    static constexpr const char* kServerSender = "ZARN_SERVER";

    virtual ~IUIBroadcaster() = default;

#define TARVELIN_UI_BROADCAST(NAME, PARAMETERS, ARGUMENTS) virtual void Broadcast_##NAME PARAMETERS = 0;
    TARVELIN_UI_BROADCASTS
#undef TARVELIN_UI_BROADCAST
};

// Tells nobody: for a part that runs without user interfaces (a session before the core installs
// the UI link's broadcaster, a test).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class NullUIBroadcaster final : public IUIBroadcaster
{
public:
#define TARVELIN_UI_BROADCAST(NAME, PARAMETERS, ARGUMENTS) \
    void Broadcast_##NAME PARAMETERS override {}
    TARVELIN_UI_BROADCASTS
#undef TARVELIN_UI_BROADCAST
};
#pragma GCC diagnostic pop
