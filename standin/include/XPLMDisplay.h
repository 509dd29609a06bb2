// Stand-in simulator SDK: windows, their callbacks, and draw callbacks per drawing phase.
#pragma once
#include "XPLMDefs.h"

// Gives a plugin two ways into the simulator's drawing: a callback tied to a drawing phase, or a
// window of its own. For a window the plugin fills one creation record with bounds, handlers and a
// reference pointer, and gets back an opaque handle. That handle names the window in later calls
// and, with the reference pointer, comes back as an argument of the window's handlers.
typedef int XPLMDrawingPhase;
enum
{
    xplm_Phase_FirstScene = 0,
    xplm_Phase_Terrain = 5,
    xplm_Phase_Airports = 10,
    xplm_Phase_Vectors = 15,
    xplm_Phase_Objects = 20,
    xplm_Phase_Airplanes = 25,
    xplm_Phase_LastScene = 30,
    // Breaks the steps of five: 31 sorts it after the last scene phase (30) and before the first
    // cockpit phase (35).
    xplm_Phase_Modern3D = 31,
    xplm_Phase_FirstCockpit = 35,
    xplm_Phase_Panel = 40,
    xplm_Phase_Gauges = 45,
    xplm_Phase_Window = 50,
    xplm_Phase_LastCockpit = 55
};

// Returns 1 to let drawing go on, 0 to suppress the simulator's own drawing of the phase (before-callbacks only).
typedef int (*XPLMDrawCallback_f)(XPLMDrawingPhase inPhase, int inIsBefore, void* inRefcon);
XPLM_API int XPLMRegisterDrawCallback(XPLMDrawCallback_f inCallback, XPLMDrawingPhase inPhase, int inWantsBefore,
                                      void* inRefcon);
// Registration returns no handle, so pass the same callback, phase, before flag and reference
// value to name the entry to remove.
XPLM_API int XPLMUnregisterDrawCallback(XPLMDrawCallback_f inCallback, XPLMDrawingPhase inPhase, int inWantsBefore,
                                        void* inRefcon);

// Being a plain void*, it lets the compiler accept a probe, object or instance reference here
// without complaint.
typedef void* XPLMWindowID;

typedef int XPLMMouseStatus;
enum
{
    xplm_MouseDown = 1,
    xplm_MouseDrag = 2,
    xplm_MouseUp = 3
};

typedef int XPLMCursorStatus;
enum
{
    xplm_CursorDefault = 0,
    xplm_CursorHidden = 1,
    xplm_CursorArrow = 2,
    xplm_CursorCustom = 3
};

typedef void (*XPLMDrawWindow_f)(XPLMWindowID inWindowID, void* inRefcon);
// When losingFocus is nonzero the call reports lost keyboard focus, not a key press, so test it
// before using inKey.
typedef void (*XPLMHandleKey_f)(XPLMWindowID inWindowID, char inKey, XPLMKeyFlags inFlags, char inVirtualKey,
                                void* inRefcon, int losingFocus);
// Returns 1 when the window took the event.
typedef int (*XPLMHandleMouseClick_f)(XPLMWindowID inWindowID, int x, int y, XPLMMouseStatus inMouse, void* inRefcon);
typedef XPLMCursorStatus (*XPLMHandleCursor_f)(XPLMWindowID inWindowID, int x, int y, void* inRefcon);
typedef int (*XPLMHandleMouseWheel_f)(XPLMWindowID inWindowID, int x, int y, int wheel, int clicks, void* inRefcon);

#if defined(XPLM300)
typedef int XPLMWindowDecoration;
enum
{
    xplm_WindowDecorationNone = 0,
    xplm_WindowDecorationRoundRectangle = 1,
    xplm_WindowDecorationSelfDecorated = 2,
    xplm_WindowDecorationSelfDecoratedResizable = 3
};
typedef int XPLMWindowLayer;
enum
{
    xplm_WindowLayerFlightOverlay = 0,
    xplm_WindowLayerFloatingWindows = 1,
    xplm_WindowLayerModal = 2,
    xplm_WindowLayerGrowlNotifications = 3
};
#endif

// Window creation record: 72 bytes up to the reference value; the SDK 3+ record adds decoration, layer and the
// right-click handler (88 bytes). The host reads as much as structSize announces.
typedef struct
{
    // Set it to the sizeof of this record. With 64-bit pointers, six ints (24) and six pointers
    // (48) make 72; XPLM300 adds two ints and a pointer, 16 more.
    int structSize;
    int left;
    // Y grows upwards, so top is the larger number and the height is top - bottom.
    int top;
    int right;
    int bottom;
    int visible;
    XPLMDrawWindow_f drawWindowFunc;
    XPLMHandleMouseClick_f handleMouseClickFunc;
    XPLMHandleKey_f handleKeyFunc;
    XPLMHandleCursor_f handleCursorFunc;
    XPLMHandleMouseWheel_f handleMouseWheelFunc;
    void* refcon;
#if defined(XPLM300)
    XPLMWindowDecoration decorateAsFloatingWindow;
    XPLMWindowLayer layer;
    // Has the same signature as the left-click handler and is not told the button, so one function
    // used for both cannot tell them apart.
    XPLMHandleMouseClick_f handleRightClickFunc;
#endif
} XPLMCreateWindow_t;

XPLM_API XPLMWindowID XPLMCreateWindowEx(XPLMCreateWindow_t* inParams);
XPLM_API void XPLMDestroyWindow(XPLMWindowID inWindowID);
XPLM_API void XPLMGetScreenSize(int* outWidth, int* outHeight);
XPLM_API void XPLMGetMouseLocation(int* outX, int* outY);
XPLM_API void XPLMGetWindowGeometry(XPLMWindowID inWindowID, int* outLeft, int* outTop, int* outRight, int* outBottom);
XPLM_API void XPLMSetWindowGeometry(XPLMWindowID inWindowID, int inLeft, int inTop, int inRight, int inBottom);
XPLM_API int XPLMGetWindowIsVisible(XPLMWindowID inWindowID);
XPLM_API void XPLMSetWindowIsVisible(XPLMWindowID inWindowID, int inIsVisible);
XPLM_API void* XPLMGetWindowRefCon(XPLMWindowID inWindowID);
// Switch the pointer here before freeing the old object, because the handlers receive whichever
// pointer is set.
XPLM_API void XPLMSetWindowRefCon(XPLMWindowID inWindowID, void* inRefcon);
XPLM_API void XPLMTakeKeyboardFocus(XPLMWindowID inWindow);
XPLM_API void XPLMBringWindowToFront(XPLMWindowID inWindow);
XPLM_API int XPLMIsWindowInFront(XPLMWindowID inWindow);
