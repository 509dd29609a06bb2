// Menus, windows, text and boxes, draw callbacks, and the input that reaches windows and menus.
#include "HostState.h"
#include "standin/Json.h"

#include <algorithm>
#include <cstring>

namespace standin
{

namespace
{

constexpr int kCharWidth = 8;  // font 0 (basic)
// One height serves both fonts; only the widths differ.
constexpr int kCharHeight = 14;
constexpr int kPropWidth = 7;  // font 18 (proportional), average

// Compares the handle with the addresses in the list and reads nothing through it, so a stale or
// made-up pointer gives null. Destroying a menu only clears its live flag and leaves the entry in
// the list, so a later menu cannot get the same address and be mistaken for it.
Menu* AsMenu(XPLMMenuID id)
{
    if (!id)
        return nullptr;
    for (auto& m : State().menus)
        if (m.get() == id)
            return m->live ? m.get() : nullptr;
    return nullptr;
}

// The same check as AsMenu. XPLMDestroyWindow leaves the entry allocated as well, which is why the
// input functions below can still read a Window* after a callback that may have destroyed it.
Window* AsWindow(XPLMWindowID id)
{
    if (!id)
        return nullptr;
    for (auto& w : State().windows)
        if (w.get() == id)
            return w->live ? w.get() : nullptr;
    return nullptr;
}

// Calls itself for sub-menus. An item can still point at a destroyed menu, so live is tested
// before going down. The plugin's reference pointers are not written, so ReportMenuChange does not
// notice a change in those alone.
void MenuJson(JsonWriter& w, const Menu& m)
{
    w.BeginObject().Key("name").String(m.name).Key("plugin").Int(m.owner).Key("items").BeginArray();
    for (const auto& item : m.items)
    {
        w.BeginObject().Key("name").String(item.name);
        if (item.separator)
            w.Key("separator").Bool(true);
        w.Key("check").Int(item.check).Key("enabled").Bool(item.enabled);
        if (item.submenu && item.submenu->live)
        {
            w.Key("submenu");
            MenuJson(w, *item.submenu);
        }
        w.EndObject();
    }
    w.EndArray().EndObject();
}

// Marks the menu and everything below it as destroyed; nothing is freed. Null and already
// destroyed menus are accepted, so callers can pass an item's submenu unchecked.
void DestroyMenuTree(Menu* m)
{
    if (!m || !m->live)
        return;
    // Cleared before the recursion: the children then see a dead parent and skip the unlinking
    // below, which leaves only the topmost menu to detach itself from a live parent.
    m->live = false;
    for (auto& item : m->items)
        DestroyMenuTree(item.submenu);
    // Item positions can shift after the sub-menu was attached, so the slot is cleared only if it
    // still holds this very menu; otherwise another item would lose its sub-menu.
    if (m->parent && m->parent->live && m->parentItem >= 0 &&
        m->parentItem < static_cast<int>(m->parent->items.size()) &&
        m->parent->items[static_cast<size_t>(m->parentItem)].submenu == m)
        m->parent->items[static_cast<size_t>(m->parentItem)].submenu = nullptr;
}

// The y axis points up, so top is the larger value, and all four edges belong to the window. With
// left 10, top 100, right 50, bottom 20 the point (50, 20) is inside and (51, 20) is not.
bool Contains(const Window& w, int x, int y) { return x >= w.left && x <= w.right && y <= w.top && y >= w.bottom; }

// Window ids start at 1, so window 0 stands for input that reached no window. The status field is
// shared: Wheel passes its clicks there and Key its flags, with x and y as 0.
void InputEvent(const char* what, int windowId, int x, int y, int status, int result)
{
    JsonWriter w;
    w.BeginObject().Key("type").String("input").Key("what").String(what).Key("window").Int(windowId);
    w.Key("x").Int(x).Key("y").Int(y).Key("status").Int(status).Key("result").Int(result).EndObject();
    AddEvent(w.Text());
}

}  // namespace

std::string MenusJson()
{
    JsonWriter w;
    MenuJson(w, *State().pluginsMenu);
    return w.Text();
}

// Can be called after any menu operation, since an unchanged tree adds no event. The snapshot is
// already JSON and is put into the event as it is; escaping it would turn the tree into a string.
void ReportMenuChange()
{
    std::string now = MenusJson();
    if (now == State().menuSnapshot)
        return;
    State().menuSnapshot = now;
    AddEvent("{\"type\":\"menu\",\"menu\":" + now + "}");
}

// Takes over the spare entry at the same index, so an object drawn at the same place in the order
// as last frame finds its own path and names already there. The reference holds until the next
// call, which may move the vector's storage.
DrawnObject& AddDrawnObject()
{
    // Thousands of aircraft are recorded every frame: their entries keep their storage from frame to frame.
    HostState& st = State();
    const size_t index = st.drawnObjects.size();
    if (index < st.drawnSpare.size())
        st.drawnObjects.push_back(std::move(st.drawnSpare[index]));
    else
        st.drawnObjects.emplace_back();
    return st.drawnObjects.back();
}

// The object stores an offset, not a pointer, because the array may move as it grows. After a
// first object with 48 values, the next one with 12 gets valuesAt 48 and valuesCount 12. The
// values must not come from drawnValues itself, since insert may not read from its own vector.
void KeepDrawnValues(DrawnObject& object, const float* values, size_t count)
{
    // One array for all, in drawing order: thousands of objects a frame, no buffer of their own each.
    std::vector<float>& all = State().drawnValues;
    object.valuesAt = all.size();
    object.valuesCount = count;
    all.insert(all.end(), values, values + count);
}

// Plays one frame. Each phase runs the callbacks that want to come before it, then the simulator's
// own drawing, then the callbacks that come after. Text and boxes drawn meanwhile land wherever
// drawTarget and boxTarget point.
void RunDrawPhases()
{
    HostState& st = State();
    // Last frame's objects become the spares, and the older vector is emptied for this frame.
    // clear keeps the capacity, so a steady scene needs no new memory for these lists.
    st.drawnSpare.swap(st.drawnObjects);
    st.drawnObjects.clear();
    st.drawnValues.clear();
    static const XPLMDrawingPhase phases[] = {
        xplm_Phase_FirstScene, xplm_Phase_Terrain,   xplm_Phase_Airports,   xplm_Phase_Vectors,      xplm_Phase_Objects,
        xplm_Phase_Airplanes,  xplm_Phase_LastScene, xplm_Phase_Modern3D,   xplm_Phase_FirstCockpit, xplm_Phase_Panel,
        xplm_Phase_Gauges,     xplm_Phase_Window,    xplm_Phase_LastCockpit};
    for (XPLMDrawingPhase phase : phases)
    {
        bool drawOwn = true;
        for (int before = 1; before >= 0; --before)
        {
            // Callbacks may register others while this runs. The count is taken first, so an entry
            // added during a pass waits for a later pass that matches it. The entries are
            // allocated one by one, so d stays valid even if the vector grows.
            size_t count = st.drawCallbacks.size();
            for (size_t i = 0; i < count; ++i)
            {
                DrawCallbackEntry* d = st.drawCallbacks[i].get();
                if (!d->live || d->phase != phase || d->before != before)
                    continue;
                d->strings.clear();
                st.drawTarget = &d->strings;
                // Draw callbacks keep text only. With no box target but a draw target set,
                // XPLMDrawTranslucentDarkBox drops the box without reporting an error.
                st.boxTarget = nullptr;
                int go;
                {
                    // The braces end the plugin's turn right after the call, so currentPlugin is
                    // restored before the host goes on. During the call, whatever the callback
                    // creates is recorded as its owner's.
                    AsPlugin as(d->owner);
                    go = d->callback(phase, before, d->refcon);
                }
                st.drawTarget = nullptr;
                // A 0 from any single callback in the before pass suppresses the simulator's own
                // drawing of this phase; the other callbacks still run. Results from the after
                // pass have no effect.
                if (before && go == 0)
                    drawOwn = false;
            }
            if (before && drawOwn)
            {
                if (phase == xplm_Phase_Airplanes)
                {
                    // The simulator draws every live, placed instance. Thousands of them: each is
                    // asked for a little ahead, so that the processor overlaps the waits.
                    const size_t count = st.instances.size();
                    // Two distances are used: at n = 0 the first line of entry 8 and the next
                    // three lines of entry 4 are requested, whose first line was itself requested
                    // four rounds before in the steady state. The bounds tests keep the index
                    // inside the deque.
                    for (size_t n = 0; n < count; ++n)
                    {
                        if (n + 8 < count)
                            __builtin_prefetch(st.instances[n + 8].get());
                        if (n + 4 < count)
                        {
                            // The entry's position and values: its first four lines.
                            const char* next = reinterpret_cast<const char*>(st.instances[n + 4].get());
                            for (size_t offset = 64; offset < 256; offset += 64)
                                __builtin_prefetch(next + offset);
                        }
                        const auto& inst = st.instances[n];
                        if (!inst->live || !inst->positioned || !inst->object)
                            continue;
                        DrawnObject& o = AddDrawnObject();
                        o.instance = true;
                        o.lighting = 0;
                        o.earthRelative = 0;
                        // Most entries already share the path and names: no count to change then.
                        if (o.path != inst->object->path)
                            o.path = inst->object->path;
                        o.at = inst->position;
                        if (o.names != inst->datarefs)
                            o.names = inst->datarefs;
                        KeepDrawnValues(o, inst->Values(), inst->valueCount);
                    }
                }
                if (phase == xplm_Phase_Window)
                {
                    // A copy, because a draw function may create, destroy or raise windows and so
                    // change zOrder. Windows destroyed meanwhile are still in the copy and are
                    // skipped by their live flag; new ones are first drawn in the next frame.
                    std::vector<Window*> order = st.zOrder;
                    for (Window* win : order)
                    {
                        if (!win->live || !win->visible)
                            continue;
                        // Cleared even for a window without a draw function. Hidden windows do not
                        // get here, so XPLMSetWindowIsVisible clears their contents itself.
                        win->strings.clear();
                        win->boxes.clear();
                        if (!win->draw)
                            continue;
                        st.drawTarget = &win->strings;
                        st.boxTarget = &win->boxes;
                        {
                            AsPlugin as(win->owner);
                            win->draw(win, win->refcon);
                        }
                        st.drawTarget = nullptr;
                        st.boxTarget = nullptr;
                    }
                }
            }
        }
    }
    // Unregistered entries are removed only now, since the passes above go by index and a callback
    // may unregister itself while it is running.
    std::erase_if(st.drawCallbacks, [](const auto& d) { return !d->live; });
}

// Walks down from the plugins menu by item name; with equal names the first item wins, and
// separators are passed over. Each level but the last must lead to a live sub-menu, and only the
// last item is tested for being enabled. With the path {"A", "B"}, A is opened and B is clicked.
// Returns true even if the menu has no handler, as the click itself took place.
bool ClickMenu(const std::vector<std::string>& path, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.empty())
        return fail("empty menu path");
    Menu* menu = State().pluginsMenu;
    for (size_t level = 0; level < path.size(); ++level)
    {
        auto it = std::find_if(menu->items.begin(), menu->items.end(),
                               [&](const MenuItem& i) { return i.name == path[level] && !i.separator; });
        if (it == menu->items.end())
            return fail("no menu item '" + path[level] + "' in menu '" + menu->name + "'");
        if (level + 1 < path.size())
        {
            if (!it->submenu || !it->submenu->live)
                return fail("menu item '" + path[level] + "' has no sub-menu");
            menu = it->submenu;
            continue;
        }
        if (!it->enabled)
            return fail("menu item '" + path[level] + "' is disabled");
        // Copied before the handler runs, because the handler may rebuild the menu and leave the
        // iterator dangling.
        void* itemRef = it->itemRef;
        JsonWriter w;
        w.BeginObject()
            .Key("type")
            .String("menu_click")
            .Key("menu")
            .String(menu->name)
            .Key("item")
            .String(path[level])
            .EndObject();
        AddEvent(w.Text());
        if (menu->handler)
        {
            AsPlugin as(menu->owner);
            menu->handler(menu->menuRef, itemRef);
        }
        // The handler may have changed menus, and a change that was not reported by then goes out
        // after the click event.
        ReportMenuChange();
        return true;
    }
    return true;
}

// Status 0 is plain movement and asks the topmost window under the point for its cursor. Other
// values are clicks: the press picks the window, and drag and release go to the window that
// captured it, wherever the pointer is by then.
bool Mouse(int x, int y, int status)
{
    HostState& st = State();
    if (status == 0)
    {
        // zOrder runs from back to front, so the reverse walk finds the topmost window first. It
        // stops there even if that window has no cursor function, and the loop returns after the
        // callback, which may have changed the list.
        for (auto it = st.zOrder.rbegin(); it != st.zOrder.rend(); ++it)
        {
            Window* win = *it;
            if (!win->live || !win->visible || !Contains(*win, x, y))
                continue;
            int r = 0;
            if (win->cursor)
            {
                AsPlugin as(win->owner);
                r = win->cursor(win, x, y, win->refcon);
            }
            InputEvent("cursor", win->id, x, y, status, r);
            return true;
        }
        return false;
    }
    Window* target = nullptr;
    if (status == xplm_MouseDown)
    {
        // Drops a capture left over from a press whose release did not arrive.
        st.mouseCapture = nullptr;
        for (auto it = st.zOrder.rbegin(); it != st.zOrder.rend(); ++it)
            if ((*it)->live && (*it)->visible && Contains(**it, x, y))
            {
                target = *it;
                break;
            }
    }
    else
    {
        // The captured window may have been destroyed since the press; the event is then reported
        // for window 0.
        target = st.mouseCapture && st.mouseCapture->live ? st.mouseCapture : nullptr;
    }
    if (!target)
    {
        InputEvent("mouse", 0, x, y, status, 0);
        return false;
    }
    int r = 0;
    if (target->click)
    {
        AsPlugin as(target->owner);
        r = target->click(target, x, y, status, target->refcon);
    }
    // Only a press that the window accepted with a nonzero result starts a capture. After a
    // refused press, the drag and release find no target.
    if (status == xplm_MouseDown && r)
        st.mouseCapture = target;
    // Released after the click function has run, so the window still receives the release itself.
    if (status == xplm_MouseUp)
        st.mouseCapture = nullptr;
    InputEvent("mouse", target->id, x, y, status, r);
    return r != 0;
}

// The topmost visible window under the point takes the wheel even if it has no function for it or
// answers 0; windows behind it are not asked. The return value tells whether it used the clicks.
bool Wheel(int x, int y, int wheel, int clicks)
{
    HostState& st = State();
    for (auto it = st.zOrder.rbegin(); it != st.zOrder.rend(); ++it)
    {
        Window* win = *it;
        if (!win->live || !win->visible || !Contains(*win, x, y))
            continue;
        int r = 0;
        if (win->wheel)
        {
            AsPlugin as(win->owner);
            r = win->wheel(win, x, y, wheel, clicks, win->refcon);
        }
        InputEvent("wheel", win->id, x, y, clicks, r);
        return r != 0;
    }
    InputEvent("wheel", 0, x, y, clicks, 0);
    return false;
}

bool Key(char key, int flags, char virtualKey)
{
    HostState& st = State();
    // Without a live focused window or a key function the key is only reported, with result 0. The
    // event still names a focused window that lacks the function.
    Window* win = st.focus && st.focus->live ? st.focus : nullptr;
    if (!win || !win->key)
    {
        InputEvent("key", win ? win->id : 0, 0, 0, flags, 0);
        return false;
    }
    {
        AsPlugin as(win->owner);
        win->key(win, key, flags, virtualKey, win->refcon, 0);
    }
    InputEvent("key", win->id, 0, 0, flags, 1);
    return true;
}

}  // namespace standin

using namespace standin;

// --- menus ---

XPLM_API XPLMMenuID XPLMFindPluginsMenu(void)
{
    // The macro passes __func__, so it has to stand in the API function itself for a report to
    // carry the right name.
    STANDIN_SIM_THREAD_ONLY();
    return State().pluginsMenu;
}

// Attaches the new menu to an item that must already exist. With a null parent the menu is valid
// but hangs from nothing, so it does not show up in MenusJson. The plugin running now becomes the
// owner, and ClickMenu later runs the handler under its id.
XPLM_API XPLMMenuID XPLMCreateMenu(const char* inName, XPLMMenuID inParentMenu, int inParentItem,
                                   XPLMMenuHandler_f inHandler, void* inMenuRef)
{
    STANDIN_SIM_THREAD_ONLY();
    HostState& st = State();
    Menu* parent = inParentMenu ? AsMenu(inParentMenu) : nullptr;
    if (inParentMenu && !parent)
    {
        HostError("XPLMCreateMenu on an unknown parent menu");
        return nullptr;
    }
    if (parent && (inParentItem < 0 || inParentItem >= static_cast<int>(parent->items.size())))
    {
        HostError("XPLMCreateMenu on item " + std::to_string(inParentItem) + " that the parent menu lacks");
        return nullptr;
    }
    st.menus.push_back(std::make_unique<Menu>());
    Menu* m = st.menus.back().get();
    m->name = inName ? inName : "";
    m->parent = parent;
    m->parentItem = inParentItem;
    m->handler = inHandler;
    m->menuRef = inMenuRef;
    m->owner = st.currentPlugin;
    if (parent)
    {
        // An item holds one sub-menu, so an earlier one is destroyed with everything below it.
        // This comes before the assignment, because DestroyMenuTree clears the slot.
        DestroyMenuTree(parent->items[static_cast<size_t>(inParentItem)].submenu);
        parent->items[static_cast<size_t>(inParentItem)].submenu = m;
    }
    ReportMenuChange();
    return m;
}

XPLM_API void XPLMDestroyMenu(XPLMMenuID inMenuID)
{
    STANDIN_SIM_THREAD_ONLY();
    Menu* m = AsMenu(inMenuID);
    // The plugins menu belongs to the host and is the root of MenusJson and ClickMenu, so it is
    // refused like an unknown handle.
    if (!m || m == State().pluginsMenu)
    {
        HostError("XPLMDestroyMenu on an unknown menu");
        return;
    }
    DestroyMenuTree(m);
    ReportMenuChange();
}

XPLM_API void XPLMClearAllMenuItems(XPLMMenuID inMenuID)
{
    STANDIN_SIM_THREAD_ONLY();
    Menu* m = AsMenu(inMenuID);
    if (!m)
        return;
    // Destroying a sub-menu may clear the submenu pointer of an item in this list but does not
    // resize it, so the loop stays valid.
    for (auto& item : m->items)
        DestroyMenuTree(item.submenu);
    m->items.clear();
    ReportMenuChange();
}

// Returns the item's index, or -1 for an unknown menu. Separators take an index too: after an item
// and a separator, the next item gets 2.
XPLM_API int XPLMAppendMenuItem(XPLMMenuID inMenu, const char* inItemName, void* inItemRef, int)
{
    STANDIN_SIM_THREAD_ONLY();
    Menu* m = AsMenu(inMenu);
    if (!m)
    {
        HostError("XPLMAppendMenuItem on an unknown menu");
        return -1;
    }
    MenuItem item;
    item.name = inItemName ? inItemName : "";
    item.itemRef = inItemRef;
    m->items.push_back(item);
    ReportMenuChange();
    return static_cast<int>(m->items.size()) - 1;
}

XPLM_API void XPLMAppendMenuSeparator(XPLMMenuID inMenu)
{
    STANDIN_SIM_THREAD_ONLY();
    Menu* m = AsMenu(inMenu);
    if (!m)
        return;
    MenuItem item;
    item.separator = true;
    m->items.push_back(item);
    ReportMenuChange();
}

namespace
{
// Common check for the calls that address an item by index; call is the API name used in the
// error. The pointer goes into the items vector and is good until items are added or removed.
MenuItem* ItemOf(XPLMMenuID inMenu, int index, const char* call)
{
    Menu* m = AsMenu(inMenu);
    if (!m || index < 0 || index >= static_cast<int>(m->items.size()))
    {
        HostError(std::string(call) + " on a menu item that does not exist (index " + std::to_string(index) + ")");
        return nullptr;
    }
    return &m->items[static_cast<size_t>(index)];
}
}  // namespace

XPLM_API void XPLMSetMenuItemName(XPLMMenuID inMenu, int inIndex, const char* inItemName, int)
{
    STANDIN_SIM_THREAD_ONLY();
    if (MenuItem* item = ItemOf(inMenu, inIndex, "XPLMSetMenuItemName"))
    {
        item->name = inItemName ? inItemName : "";
        ReportMenuChange();
    }
}

XPLM_API void XPLMCheckMenuItem(XPLMMenuID inMenu, int index, XPLMMenuCheck inCheck)
{
    STANDIN_SIM_THREAD_ONLY();
    if (MenuItem* item = ItemOf(inMenu, index, "XPLMCheckMenuItem"))
    {
        item->check = inCheck;
        ReportMenuChange();
    }
}

XPLM_API void XPLMCheckMenuItemState(XPLMMenuID inMenu, int index, XPLMMenuCheck* outCheck)
{
    STANDIN_SIM_THREAD_ONLY();
    MenuItem* item = ItemOf(inMenu, index, "XPLMCheckMenuItemState");
    if (outCheck)
        *outCheck = item ? item->check : xplm_Menu_NoCheck;
}

XPLM_API void XPLMEnableMenuItem(XPLMMenuID inMenu, int index, int enabled)
{
    STANDIN_SIM_THREAD_ONLY();
    if (MenuItem* item = ItemOf(inMenu, index, "XPLMEnableMenuItem"))
    {
        item->enabled = enabled != 0;
        ReportMenuChange();
    }
}

XPLM_API void XPLMRemoveMenuItem(XPLMMenuID inMenu, int inIndex)
{
    STANDIN_SIM_THREAD_ONLY();
    Menu* m = AsMenu(inMenu);
    if (!ItemOf(inMenu, inIndex, "XPLMRemoveMenuItem"))
        return;
    // m needs no test of its own, as ItemOf has already refused an unknown menu. The sub-menu goes
    // first, while the item that holds it still exists.
    DestroyMenuTree(m->items[static_cast<size_t>(inIndex)].submenu);
    m->items.erase(m->items.begin() + inIndex);
    ReportMenuChange();
}

// --- windows ---

namespace
{
// Reports the window as it is now, so callers change the fields first and call this last.
void WindowEvent(const char* type, const Window& w)
{
    JsonWriter j;
    j.BeginObject().Key("type").String(type).Key("window").Int(w.id).Key("plugin").Int(w.owner);
    j.Key("left").Int(w.left).Key("top").Int(w.top).Key("right").Int(w.right).Key("bottom").Int(w.bottom);
    j.Key("visible").Bool(w.visible).Key("record_size").Int(w.recordSize).EndObject();
    AddEvent(j.Text());
}
}  // namespace

XPLM_API XPLMWindowID XPLMCreateWindowEx(XPLMCreateWindow_t* inParams)
{
    STANDIN_SIM_THREAD_ONLY();
    HostState& st = State();
    if (!inParams)
    {
        HostError("XPLMCreateWindowEx without a creation record");
        return nullptr;
    }
    // The record is read by the size it announces: 72 bytes end after the reference value.
    int size = inParams->structSize;
    // The pointers fill six 8-byte slots from offset 24, and 24 + 48 is 72. The longer record adds
    // two 4-byte numbers and one more pointer, which makes 88.
    if (size != 72 && size != 88)
    {
        HostError("XPLMCreateWindowEx with a record of " + std::to_string(size) + " bytes (72 or 88 expected)");
        return nullptr;
    }
    if (size == 88 && st.config.mode == SdkMode::Older)
    {
        HostError("XPLMCreateWindowEx with an 88-byte record on an older-SDK host");
        return nullptr;
    }
    // Copied by offset rather than through the struct's fields, so that nothing beyond the
    // announced size is touched when a caller passes the short record.
    const auto* bytes = reinterpret_cast<const unsigned char*>(inParams);
    auto w = std::make_unique<Window>();
    w->id = st.nextWindowId++;
    w->owner = st.currentPlugin;
    w->recordSize = size;
    std::memcpy(&w->left, bytes + 4, 4);
    std::memcpy(&w->top, bytes + 8, 4);
    std::memcpy(&w->right, bytes + 12, 4);
    std::memcpy(&w->bottom, bytes + 16, 4);
    int visible;
    std::memcpy(&visible, bytes + 20, 4);
    w->visible = visible != 0;
    std::memcpy(&w->draw, bytes + 24, sizeof(void*));
    std::memcpy(&w->click, bytes + 32, sizeof(void*));
    std::memcpy(&w->key, bytes + 40, sizeof(void*));
    std::memcpy(&w->cursor, bytes + 48, sizeof(void*));
    std::memcpy(&w->wheel, bytes + 56, sizeof(void*));
    std::memcpy(&w->refcon, bytes + 64, sizeof(void*));
    // With the short record decoration and layer keep their -1 and rightClick stays null.
    if (size == 88)
    {
        std::memcpy(&w->decoration, bytes + 72, 4);
        std::memcpy(&w->layer, bytes + 76, 4);
        std::memcpy(&w->rightClick, bytes + 80, sizeof(void*));
    }
    Window* raw = w.get();
    st.windows.push_back(std::move(w));
    // A new window starts in front of the others. It does not get the keyboard focus.
    st.zOrder.push_back(raw);
    WindowEvent("window_created", *raw);
    return raw;
}

XPLM_API void XPLMDestroyWindow(XPLMWindowID inWindowID)
{
    STANDIN_SIM_THREAD_ONLY();
    HostState& st = State();
    Window* w = AsWindow(inWindowID);
    if (!w)
    {
        HostError("XPLMDestroyWindow on an unknown window");
        return;
    }
    w->live = false;
    // zOrder, focus and mouseCapture are the other places that hold the window, so they let go of
    // it here. The entry itself stays in windows, which is why it can still be reported below.
    std::erase(st.zOrder, w);
    if (st.focus == w)
        st.focus = nullptr;
    if (st.mouseCapture == w)
        st.mouseCapture = nullptr;
    WindowEvent("window_destroyed", *w);
}

XPLM_API void XPLMGetScreenSize(int* outWidth, int* outHeight)
{
    STANDIN_SIM_THREAD_ONLY();
    if (outWidth)
        *outWidth = State().config.screenWidth;
    if (outHeight)
        *outHeight = State().config.screenHeight;
}

XPLM_API void XPLMGetMouseLocation(int* outX, int* outY)
{
    STANDIN_SIM_THREAD_ONLY();
    if (outX)
        *outX = 0;
    if (outY)
        *outY = 0;
}

// For an unknown window the error is reported and the outputs are set to 0 rather than left unset.
// Each output pointer may be null.
XPLM_API void XPLMGetWindowGeometry(XPLMWindowID inWindowID, int* outLeft, int* outTop, int* outRight, int* outBottom)
{
    STANDIN_SIM_THREAD_ONLY();
    Window* w = AsWindow(inWindowID);
    if (!w)
        HostError("XPLMGetWindowGeometry on an unknown window");
    if (outLeft)
        *outLeft = w ? w->left : 0;
    if (outTop)
        *outTop = w ? w->top : 0;
    if (outRight)
        *outRight = w ? w->right : 0;
    if (outBottom)
        *outBottom = w ? w->bottom : 0;
}

XPLM_API void XPLMSetWindowGeometry(XPLMWindowID inWindowID, int inLeft, int inTop, int inRight, int inBottom)
{
    STANDIN_SIM_THREAD_ONLY();
    Window* w = AsWindow(inWindowID);
    if (!w)
    {
        HostError("XPLMSetWindowGeometry on an unknown window");
        return;
    }
    // A plugin that sets the same geometry again and again adds no events.
    if (w->left == inLeft && w->top == inTop && w->right == inRight && w->bottom == inBottom)
        return;
    w->left = inLeft;
    w->top = inTop;
    w->right = inRight;
    w->bottom = inBottom;
    WindowEvent("window_changed", *w);
}

XPLM_API int XPLMGetWindowIsVisible(XPLMWindowID inWindowID)
{
    STANDIN_SIM_THREAD_ONLY();
    Window* w = AsWindow(inWindowID);
    if (!w)
        HostError("XPLMGetWindowIsVisible on an unknown window");
    return w && w->visible ? 1 : 0;
}

XPLM_API void XPLMSetWindowIsVisible(XPLMWindowID inWindowID, int inIsVisible)
{
    STANDIN_SIM_THREAD_ONLY();
    Window* w = AsWindow(inWindowID);
    if (!w)
    {
        HostError("XPLMSetWindowIsVisible on an unknown window");
        return;
    }
    if (w->visible == (inIsVisible != 0))
        return;
    w->visible = inIsVisible != 0;
    // RunDrawPhases skips hidden windows without clearing them, so the text and boxes of the last
    // drawn frame would otherwise remain listed.
    if (!w->visible)
    {
        w->strings.clear();
        w->boxes.clear();
    }
    WindowEvent("window_changed", *w);
}

XPLM_API void* XPLMGetWindowRefCon(XPLMWindowID inWindowID)
{
    STANDIN_SIM_THREAD_ONLY();
    Window* w = AsWindow(inWindowID);
    return w ? w->refcon : nullptr;
}

XPLM_API void XPLMSetWindowRefCon(XPLMWindowID inWindowID, void* inRefcon)
{
    STANDIN_SIM_THREAD_ONLY();
    if (Window* w = AsWindow(inWindowID))
        w->refcon = inRefcon;
}

XPLM_API void XPLMTakeKeyboardFocus(XPLMWindowID inWindow)
{
    STANDIN_SIM_THREAD_ONLY();
    // A null or unknown handle clears the focus; Key then reports its input for window 0.
    State().focus = AsWindow(inWindow);
}

XPLM_API void XPLMBringWindowToFront(XPLMWindowID inWindow)
{
    STANDIN_SIM_THREAD_ONLY();
    Window* w = AsWindow(inWindow);
    if (!w)
        return;
    // Moves the window to the end of the list and keeps the order of the rest: raising A in A, B,
    // C gives B, C, A.
    std::erase(State().zOrder, w);
    State().zOrder.push_back(w);
}

XPLM_API int XPLMIsWindowInFront(XPLMWindowID inWindow)
{
    STANDIN_SIM_THREAD_ONLY();
    auto& z = State().zOrder;
    // Goes by z-order alone, so a hidden window can be in front. A destroyed window has left the
    // list and gives 0.
    return !z.empty() && z.back() == inWindow ? 1 : 0;
}

// --- draw callbacks ---

XPLM_API int XPLMRegisterDrawCallback(XPLMDrawCallback_f inCallback, XPLMDrawingPhase inPhase, int inWantsBefore,
                                      void* inRefcon)
{
    STANDIN_SIM_THREAD_ONLY();
    if (!inCallback)
        return 0;
    auto d = std::make_unique<DrawCallbackEntry>();
    d->callback = inCallback;
    d->phase = inPhase;
    // Reduced to 0 or 1 because RunDrawPhases compares it with exactly these values. Registering
    // the same callback twice makes two entries, and both are called.
    d->before = inWantsBefore ? 1 : 0;
    d->refcon = inRefcon;
    d->owner = State().currentPlugin;
    State().drawCallbacks.push_back(std::move(d));
    JsonWriter w;
    w.BeginObject().Key("type").String("draw_callback_registered").Key("plugin").Int(State().currentPlugin);
    w.Key("phase").Int(inPhase).Key("before").Int(inWantsBefore ? 1 : 0).EndObject();
    AddEvent(w.Text());
    return 1;
}

XPLM_API int XPLMUnregisterDrawCallback(XPLMDrawCallback_f inCallback, XPLMDrawingPhase inPhase, int inWantsBefore,
                                        void* inRefcon)
{
    STANDIN_SIM_THREAD_ONLY();
    for (auto& d : State().drawCallbacks)
    {
        // All four values must match those given at registration. One call ends one entry, so a
        // callback registered twice has to be unregistered twice.
        if (d->live && d->callback == inCallback && d->phase == inPhase && d->before == (inWantsBefore ? 1 : 0) &&
            d->refcon == inRefcon)
        {
            // Only marked: this may be called from inside a draw callback, and RunDrawPhases
            // removes the entry at the end of the frame.
            d->live = false;
            JsonWriter w;
            w.BeginObject().Key("type").String("draw_callback_unregistered").Key("plugin").Int(d->owner);
            w.Key("phase").Int(inPhase).Key("before").Int(d->before).EndObject();
            AddEvent(w.Text());
            return 1;
        }
    }
    return 0;
}

// --- graphics ---

XPLM_API void XPLMSetGraphicsState(int, int, int, int, int, int, int) { STANDIN_SIM_THREAD_ONLY(); }

XPLM_API void XPLMDrawString(float* inColorRGB, int inXOffset, int inYOffset, char* inChar, int* inWordWrapWidth,
                             XPLMFontID inFontID)
{
    STANDIN_SIM_THREAD_ONLY();
    HostState& st = State();
    if (!inChar)
        return;
    // A target is set only while RunDrawPhases is inside a callback, which is how a call made at
    // another time is recognised.
    if (!st.drawTarget)
    {
        HostError("XPLMDrawString outside a draw callback");
        return;
    }
    DrawnString s;
    s.text = inChar;
    s.x = inXOffset;
    s.y = inYOffset;
    // Without a colour the entry keeps its default, white. Otherwise the pointer must lead to
    // three floats.
    if (inColorRGB)
        std::copy_n(inColorRGB, 3, s.rgb);
    s.wrap = inWordWrapWidth ? *inWordWrapWidth : -1;
    s.font = inFontID;
    st.drawTarget->push_back(std::move(s));
}

XPLM_API void XPLMDrawTranslucentDarkBox(int inLeft, int inTop, int inRight, int inBottom)
{
    STANDIN_SIM_THREAD_ONLY();
    HostState& st = State();
    if (!st.boxTarget)
    {
        // Reported only if no drawing is going on at all. In a draw callback, which has a text
        // target but no box target, the box is quietly left out.
        if (!st.drawTarget)
            HostError("XPLMDrawTranslucentDarkBox outside a draw callback");
        return;
    }
    st.boxTarget->push_back({inLeft, inTop, inRight, inBottom});
}

XPLM_API void XPLMGetFontDimensions(XPLMFontID inFontID, int* outCharWidth, int* outCharHeight, int* outDigitsOnly)
{
    STANDIN_SIM_THREAD_ONLY();
    if (outCharWidth)
        *outCharWidth = inFontID == xplmFont_Proportional ? kPropWidth : kCharWidth;
    if (outCharHeight)
        *outCharHeight = kCharHeight;
    if (outDigitsOnly)
        *outDigitsOnly = 0;
}

XPLM_API float XPLMMeasureString(XPLMFontID inFontID, const char* inChar, int inNumChars)
{
    STANDIN_SIM_THREAD_ONLY();
    if (!inChar)
        return 0;
    // The count is cut to the text's length in bytes. "ABCD" with a count of 10 measures 4 x 8 =
    // 32 in the basic font and 4 x 7 = 28 in the proportional one.
    int n = std::min(inNumChars, static_cast<int>(std::strlen(inChar)));
    return static_cast<float>(n * (inFontID == xplmFont_Proportional ? kPropWidth : kCharWidth));
}
