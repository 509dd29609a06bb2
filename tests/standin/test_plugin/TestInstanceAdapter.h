// The older-SDK test plugin's instancing adapter: the kit's instancing calls, forwarded to the host when it has
// them (found with XPLMFindSymbol), otherwise drawn from an aircraft-phase draw callback.
#pragma once
#include "XPLMInstance.h"

void XPLMInstanceInit();
void XPLMInstanceCleanup();
