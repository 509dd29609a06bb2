/*
 * Shows timed, coloured text lines in one overlay window that is created on first use.
 * CreateMsgWindow appends a line and ShowLocked creates, resizes or reveals the window. From then
 * on draw_msg does the upkeep: it drops expired lines and hides the window once the list is empty.
 * The mouse handler moves the window, and the position is kept for later lines. listTextsMutex
 * guards the list, which both the callers and the draw callback change.
 */
#include "vembrel/xpl/AlertWindow.h"

#include "vembrel/xpl/OverlayWindow.h"
#include "vembrel/xpl/SimColours.h"

#include "common/SystemUtility.h"

#include <XPLMDisplay.h>
#include <XPLMGraphics.h>

#include <cmath>
#include <limits>
#include <list>
#include <mutex>

namespace
{

struct dispTextTy
{
    uint32_t endTime = 0;  // 0: no time, dropped at the next draw
    // Only the pointer is kept, so the colour array must outlive the line.
    float* colour = colWhite;
    std::string text;
};

constexpr int kWidth = 400;
constexpr int kLineHeight = 40;
constexpr size_t kMaxText = 499;

std::list<dispTextTy> listTexts;
std::mutex listTextsMutex;
XPLMWindowID g_alertWindow = nullptr;
int left = 0;
int top = 0;
int mDownX = 0;
int mDownY = 0;
bool messageAlertDragging = false;
// NaN means that no hiding is pending.
float fTimeRemove = std::numeric_limits<float>::quiet_NaN();

uint32_t NowMs() { return static_cast<uint32_t>(SystemUtility::GetTimerMilliseconds()); }

// Screen y grows upwards, so the bottom lies below top: top 1000 with three lines gives 880. Call
// it with listTextsMutex held.
int WindowBottom() { return top - static_cast<int>(listTexts.size()) * kLineHeight; }

int continueDrag(int x, int y)
{
    std::lock_guard<std::mutex> lock(listTextsMutex);
    // Moves by the distance since the last event, then takes this point as the new start: pressed
    // at x 100, events at 110 and 115 move the window by 10 and then 5.
    left += x - mDownX;
    top += y - mDownY;
    mDownX = x;
    mDownY = y;
    XPLMSetWindowGeometry(g_alertWindow, left, top, left + kWidth, WindowBottom());
    return 1;
}

void draw_msg(XPLMWindowID window, void* /*refcon*/)
{
    XPLMSetGraphicsState(0, 0, 0, 0, 1, 1, 0);
    int l = 0, t = 0;
    DrawOverlayBackground(window, l, t);

    int y = t - 20;
    const uint32_t now = NowMs();
    std::lock_guard<std::mutex> lock(listTextsMutex);
    for (auto it = listTexts.begin(); it != listTexts.end();)
    {
        // A line is still drawn in the millisecond its time ends, and dropped after it.
        if (it->endTime != 0 && it->endTime >= now)
        {
            int wrap = kWidth;
            XPLMDrawString(it->colour, l, y, const_cast<char*>(it->text.c_str()), &wrap, xplmFont_Proportional);
            // A line on screen cancels a pending hide.
            fTimeRemove = std::numeric_limits<float>::quiet_NaN();
            ++it;
        }
        else
        {
            it = listTexts.erase(it);
        }
        y -= kLineHeight;
    }
    if (window == g_alertWindow && listTexts.empty())
    {
        // Hiding takes two draws: the first one with an empty list sets the time, and a later one
        // that reaches it hides the window. The window is kept for reuse.
        if (std::isnan(fTimeRemove))
        {
            fTimeRemove = static_cast<float>(now) + 1.0f;
        }
        else if (static_cast<float>(now) >= fTimeRemove)
        {
            XPLMSetWindowIsVisible(g_alertWindow, 0);
            fTimeRemove = std::numeric_limits<float>::quiet_NaN();
        }
    }
}

int mouse_handler(XPLMWindowID /*window*/, int x, int y, XPLMMouseStatus status, void* /*refcon*/)
{
    if (status == xplm_MouseDown)
    {
        mDownX = x;
        mDownY = y;
        messageAlertDragging = true;
        return 1;
    }
    // Drags and releases count only after a press in this window; other events return 0 and are
    // not consumed.
    if (status == xplm_MouseDrag && messageAlertDragging)
        return continueDrag(x, y);
    if (status == xplm_MouseUp && messageAlertDragging)
    {
        messageAlertDragging = false;
        return 1;
    }
    return 0;
}

XPLMCursorStatus dummy_cursor_status_handler(XPLMWindowID, int, int, void*) { return xplm_CursorDefault; }

int dummy_wheel_handler(XPLMWindowID, int, int, int, int, void*) { return 0; }

void dummy_key_handler(XPLMWindowID, char, XPLMKeyFlags, char, void*, int) {}

// Called with listTextsMutex held.
void ShowLocked()
{
    // An existing window keeps the place it was dragged to; only its height follows the number of
    // lines.
    if (g_alertWindow)
    {
        if (!XPLMGetWindowIsVisible(g_alertWindow))
            XPLMSetWindowIsVisible(g_alertWindow, 1);
        XPLMSetWindowGeometry(g_alertWindow, left, top, left + kWidth, WindowBottom());
        return;
    }
    int width = 0, height = 0;
    XPLMGetScreenSize(&width, &height);
    // Placed once, at creation: a 1920 x 1080 screen gives top 1030 and left 1520, and one line
    // puts the bottom at 990.
    top = height - 50;
    left = width - kWidth;

    g_alertWindow = CreateOverlayWindow(left, top, width, WindowBottom(),
                                        {.draw = draw_msg,
                                         .click = mouse_handler,
                                         .key = dummy_key_handler,
                                         .cursor = dummy_cursor_status_handler,
                                         .wheel = dummy_wheel_handler});
}

}  // namespace

void CreateMsgWindow(uint32_t durationMs, float* colour, const std::string& text)
{
    std::lock_guard<std::mutex> lock(listTextsMutex);
    // Empty text adds no line but still shows the window.
    if (!text.empty())
    {
        dispTextTy entry;
        entry.endTime = NowMs() + durationMs;
        entry.colour = colour ? colour : colWhite;
        entry.text = text.substr(0, kMaxText);
        // Added before ShowLocked, which sizes the window from the list.
        listTexts.push_back(std::move(entry));
    }
    ShowLocked();
}

void DoShowMsgWindow()
{
    std::lock_guard<std::mutex> lock(listTextsMutex);
    ShowLocked();
}

void DestroyMsgWindow()
{
    std::lock_guard<std::mutex> lock(listTextsMutex);
    if (g_alertWindow)
        XPLMDestroyWindow(g_alertWindow);
    // A null handle makes the next ShowLocked create a new window in the default corner.
    g_alertWindow = nullptr;
    listTexts.clear();
    messageAlertDragging = false;
    fTimeRemove = std::numeric_limits<float>::quiet_NaN();
}

AlertWindowState GetAlertWindowState()
{
    std::lock_guard<std::mutex> lock(listTextsMutex);
    AlertWindowState state;
    state.exists = g_alertWindow != nullptr;
    state.left = left;
    state.top = top;
    for (const auto& entry : listTexts)
        state.texts.push_back(entry.text);
    return state;
}
