#include "vembrel/network/UILinkBroadcaster.h"

#include "vembrel/network/UIClientConnection.h"

#define TARVELIN_DEFINE_BROADCAST(Name, Params, Args)                                                  \
    void UILinkBroadcaster::Broadcast_##Name Params                                                    \
    {                                                                                                  \
        UIClientConnection::ForEachAuthenticated([&](UIClientConnection* c) { c->Send_##Name Args; }); \
    }

TARVELIN_UI_BROADCASTS(TARVELIN_DEFINE_BROADCAST)
#undef TARVELIN_DEFINE_BROADCAST
