#include "vembrel/xpl/OverlayWindow.h"

#include <XPLMGraphics.h>

#include <cstring>

XPLMWindowID CreateOverlayWindow(const OverlayWindowSpec& spec)
{
    XPLMCreateWindow_t params;
    std::memset(&params, 0, sizeof(params));
    params.structSize = sizeof(params);
    params.left = spec.left;
    params.top = spec.top;
    params.right = spec.right;
    params.bottom = spec.bottom;
    params.visible = 1;
    params.drawWindowFunc = spec.draw;
    params.handleMouseClickFunc = spec.click;
    params.handleKeyFunc = spec.key;
    params.handleCursorFunc = spec.cursor;
    params.handleMouseWheelFunc = spec.wheel;
    params.refcon = spec.refcon;
#if defined(XPLM300)
    params.decorateAsFloatingWindow = xplm_WindowDecorationNone;
    params.layer = xplm_WindowLayerFlightOverlay;
    params.handleRightClickFunc = nullptr;
#endif
    return XPLMCreateWindowEx(&params);
}

OverlayBox DrawOverlayBackground(XPLMWindowID window)
{
    OverlayBox box;
    XPLMGetWindowGeometry(window, &box.left, &box.top, &box.right, &box.bottom);
    XPLMDrawTranslucentDarkBox(box.left, box.top, box.right, box.bottom);
    return box;
}
