#include "vembrel/network/UILinkBroadcaster.h"

#include "protocol/UILinkCatalogue.h"
#include "protocol/VembrelUIProtocol.h"
#include "vembrel/network/UIClientConnection.h"
#include "vembrel/network/UILinkRegistry.h"

namespace
{
constexpr bool GoesToEveryUI(VembrelUIProtocol::MessageId id) { return UILinkCatalogue::MessageGoesToEveryUI(id); }
constexpr bool GoesToEveryUI(VembrelUIProtocol::DatumId id) { return UILinkCatalogue::DatumGoesToEveryUI(id); }
}

// Only what the catalogue sends to every user interface has a broadcast...
#define TARVELIN_UI_BROADCAST(NAME, PARAMETERS, ARGUMENTS)                                       \
    void UILinkBroadcaster::Broadcast_##NAME PARAMETERS                                          \
    {                                                                                            \
        static_assert(GoesToEveryUI(VembrelUIProtocol::NAME), #NAME " is not sent to every UI"); \
        m_registry.ForEach([&](UIClientConnection* c) {                                          \
            if (c->HearsBroadcasts())                                                            \
                c->Send_##NAME ARGUMENTS;                                                        \
        });                                                                                      \
    }
TARVELIN_UI_BROADCASTS
#undef TARVELIN_UI_BROADCAST

// ...and everything it sends to every user interface has one: an irregular message sent to every
// user interface without a broadcast listed in IUIBroadcaster.h fails to build.
namespace BroadcastsOfTheCatalogue
{
#define UI_BROADCAST_EXISTS(NAME, ID, DIRECTION, AUDIENCE, ...) \
    TARVELIN_UILINK_IF_##AUDIENCE(using NAME = decltype(&UILinkBroadcaster::Broadcast_##NAME);)
TARVELIN_UILINK_MESSAGES(UI_BROADCAST_EXISTS)
TARVELIN_UILINK_DATUMS(UI_BROADCAST_EXISTS)
#undef UI_BROADCAST_EXISTS
}
