#pragma once
// The plugin's undecorated windows over the flight view (the alert box and the message window):
// how they are made and the dark box they draw their text on.

#include <XPLMDisplay.h>

struct OverlayWindowSpec
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    XPLMDrawWindow_f draw = nullptr;
    XPLMHandleMouseClick_f click = nullptr;
    XPLMHandleKey_f key = nullptr;
    XPLMHandleCursor_f cursor = nullptr;
    XPLMHandleMouseWheel_f wheel = nullptr;
    void* refcon = nullptr;
};

// A visible window without decoration in the flight overlay layer.
XPLMWindowID CreateOverlayWindow(const OverlayWindowSpec& spec);

struct OverlayBox
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Draws the window's translucent dark background; returns where the window stands.
OverlayBox DrawOverlayBackground(XPLMWindowID window);
