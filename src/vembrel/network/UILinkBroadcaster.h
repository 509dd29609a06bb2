#pragma once
// The UI link's side of the broadcasts: each one is sent to every authenticated user interface
// that is open at the time.

#include "vembrel/core/IUIBroadcaster.h"

class UILinkBroadcaster final : public IUIBroadcaster
{
public:
#define TARVELIN_OVERRIDE_BROADCAST(Name, Params, Args) void Broadcast_##Name Params override;
    TARVELIN_UI_BROADCASTS(TARVELIN_OVERRIDE_BROADCAST)
#undef TARVELIN_OVERRIDE_BROADCAST
};
