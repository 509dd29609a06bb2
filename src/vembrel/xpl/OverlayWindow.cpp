/*
 * Fills in the window description for the simulator and draws the background box. The draw call
 * also reports the window's present corner, so callers place their text from it in the same
 * callback.
 */
#include "vembrel/xpl/OverlayWindow.h"

#include <XPLMGraphics.h>

XPLMWindowID CreateOverlayWindow(int left, int top, int right, int bottom, const OverlayWindowCallbacks& callbacks)
{
    XPLMCreateWindow_t params{};
    // The SDK tells from this size which fields the structure has.
    params.structSize = sizeof(params);
    params.left = left;
    params.top = top;
    params.right = right;
    params.bottom = bottom;
    params.visible = 1;
    params.drawWindowFunc = callbacks.draw;
    params.handleMouseClickFunc = callbacks.click;
    params.handleKeyFunc = callbacks.key;
    params.handleCursorFunc = callbacks.cursor;
    params.handleMouseWheelFunc = callbacks.wheel;
    params.refcon = callbacks.refcon;
#if defined(XPLM300)
    // These fields exist only from SDK 3.0 on, hence the guard.
    params.decorateAsFloatingWindow = xplm_WindowDecorationNone;
    params.layer = xplm_WindowLayerFlightOverlay;
    params.handleRightClickFunc = nullptr;
#endif
    return XPLMCreateWindowEx(&params);
}

void DrawOverlayBackground(XPLMWindowID window, int& left, int& top)
{
    int right = 0;
    int bottom = 0;
    XPLMGetWindowGeometry(window, &left, &top, &right, &bottom);
    XPLMDrawTranslucentDarkBox(left, top, right, bottom);
}
