#pragma once
// The UI link's side of the broadcasts: each one is sent to every authenticated user interface
// of its registry that is open at the time.

#include "vembrel/core/IUIBroadcaster.h"

class UILinkRegistry;

class UILinkBroadcaster final : public IUIBroadcaster
{
public:
    explicit UILinkBroadcaster(UILinkRegistry& registry) : m_registry(registry) {}

#define TARVELIN_UI_BROADCAST(NAME, PARAMETERS, ARGUMENTS) void Broadcast_##NAME PARAMETERS override;
    TARVELIN_UI_BROADCASTS
#undef TARVELIN_UI_BROADCAST

private:
    UILinkRegistry& m_registry;
};
