#pragma once
// The UI link's side of the broadcasts: each one is sent to every authenticated user interface
// that is open at the time.

#include "vembrel/core/IUIBroadcaster.h"

class UILinkBroadcaster final : public IUIBroadcaster
{
public:
#define TARVELIN_UI_BROADCAST(NAME, PARAMETERS, ARGUMENTS) void Broadcast_##NAME PARAMETERS override;
    TARVELIN_UI_BROADCASTS
#undef TARVELIN_UI_BROADCAST
};
