// Stand-in simulator SDK: the Plugins menu and plugin sub-menus.
#pragma once
#include "XPLMDefs.h"

// Lets a plugin build its menus: it finds the Plugins menu, appends an item there, attaches a
// sub-menu at that item's index, then fills the sub-menu. Clicks come back through the handler
// given with the sub-menu.
typedef void* XPLMMenuID;
typedef int XPLMMenuCheck;
enum
{
    xplm_Menu_NoCheck = 0,
    xplm_Menu_Unchecked = 1,
    xplm_Menu_Checked = 2
};

// inMenuRef is the pointer given to XPLMCreateMenu, inItemRef the one given to XPLMAppendMenuItem,
// so one handler can tell its items apart.
typedef void (*XPLMMenuHandler_f)(void* inMenuRef, void* inItemRef);

XPLM_API XPLMMenuID XPLMFindPluginsMenu(void);
XPLM_API XPLMMenuID XPLMCreateMenu(const char* inName, XPLMMenuID inParentMenu, int inParentItem,
                                   XPLMMenuHandler_f inHandler, void* inMenuRef);
XPLM_API void XPLMDestroyMenu(XPLMMenuID inMenuID);
XPLM_API void XPLMClearAllMenuItems(XPLMMenuID inMenuID);
// Returns the new item's index, or -1 for a bad menu.
XPLM_API int XPLMAppendMenuItem(XPLMMenuID inMenu, const char* inItemName, void* inItemRef, int inDeprecatedAndIgnored);
XPLM_API void XPLMAppendMenuSeparator(XPLMMenuID inMenu);
XPLM_API void XPLMSetMenuItemName(XPLMMenuID inMenu, int inIndex, const char* inItemName, int inDeprecatedAndIgnored);
XPLM_API void XPLMCheckMenuItem(XPLMMenuID inMenu, int index, XPLMMenuCheck inCheck);
XPLM_API void XPLMCheckMenuItemState(XPLMMenuID inMenu, int index, XPLMMenuCheck* outCheck);
XPLM_API void XPLMEnableMenuItem(XPLMMenuID inMenu, int index, int enabled);
// Items below the removed one move up, so stored indices go stale: after removing index 1, the
// former item 2 is item 1.
XPLM_API void XPLMRemoveMenuItem(XPLMMenuID inMenu, int inIndex);
