#pragma once
// The plugin's undecorated windows over the flight view (the alert box and the message window):
// how they are made and the dark box they draw their text on.

#include <XPLMDisplay.h>

// What the window calls back (null: the event is not handled) and the refcon it passes.
struct OverlayWindowCallbacks
{
    XPLMDrawWindow_f draw = nullptr;
    XPLMHandleMouseClick_f click = nullptr;
    XPLMHandleKey_f key = nullptr;
    XPLMHandleCursor_f cursor = nullptr;
    XPLMHandleMouseWheel_f wheel = nullptr;
    void* refcon = nullptr;
};

// A visible window without decoration in the flight overlay layer, at the given edges.
XPLMWindowID CreateOverlayWindow(int left, int top, int right, int bottom, const OverlayWindowCallbacks& callbacks);

// Draws the window's translucent dark background and tells where its top left corner stands.
void DrawOverlayBackground(XPLMWindowID window, int& left, int& top);
