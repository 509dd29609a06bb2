/*
 * Turns messages into rows of console text and draws the newest of them in a window the user can
 * drag. addMessage wraps a text and puts its lines at the front of m_lines; the draw callback
 * takes the front entries and stacks them upwards from the bottom row. Both lock m_mutex, which
 * covers m_lines only, so position and drag state have to stay on the simulator's thread.
 */
#include "vembrel/xpl/MessageWindow.h"

#include "vembrel/xpl/ConsoleText.h"
#include "vembrel/xpl/OverlayWindow.h"
#include "vembrel/xpl/PluginSettings.h"
#include "vembrel/xpl/SimColours.h"

#include <XPLMDataAccess.h>
#include <XPLMGraphics.h>

#include <algorithm>

namespace
{

constexpr size_t kMaxLines = 300;

// The host calls plain functions, so the refcon carries the MessageWindow given at creation; the
// object must keep its address while the window exists.
void messageWinDrawCallback(XPLMWindowID window, void* refcon)
{
    static_cast<MessageWindow*>(refcon)->messageDrawCallback(window);
}

int messageWinMouseCallback(XPLMWindowID window, int x, int y, XPLMMouseStatus status, void* refcon)
{
    return static_cast<MessageWindow*>(refcon)->messageMouseCallback(window, x, y, status);
}

void messageWinKeyCallback(XPLMWindowID window, char key, XPLMKeyFlags flags, char vkey, void* refcon, int losing)
{
    static_cast<MessageWindow*>(refcon)->messageKeyCallback(window, key, flags, vkey, losing);
}

}  // namespace

MessageWindow::MessageWindow()
{
    // The font size comes first, because the window's edges are computed from it.
    XPLMGetFontDimensions(xplmFont_Basic, &m_charWidth, &m_lineHeight, nullptr);

    XPLMDataRef heightRef = XPLMFindDataRef("sim/graphics/view/window_height");
    m_top = ConsoleTopFromWindowHeight(heightRef != nullptr, heightRef ? XPLMGetDatai(heightRef) : 0);
    m_left = 5;

    // The extra 10 units each way leave a margin of 5 on both sides of the text.
    m_window =
        CreateOverlayWindow(m_left, m_top, m_left + m_columns * m_charWidth + 10, m_top - m_rows * m_lineHeight - 10,
                            {.draw = messageWinDrawCallback,
                             .click = messageWinMouseCallback,
                             .key = messageWinKeyCallback,
                             .refcon = this});

    // show and hide act on m_window, so this follows its creation; either one also writes the
    // setting just read back to the file.
    if (SettingsRead(Settings::kDisplayMessageWindow))
        show();
    else
        hide();

    addMessage(colWhite, "ZARN Vembrel message window ready.");
    addMessage(colWhite, "You can disable it in the Plugins > ZARN Pilot Client menu.");
}

MessageWindow::~MessageWindow()
{
    if (m_window)
        XPLMDestroyWindow(m_window);
    m_window = nullptr;
}

void MessageWindow::show()
{
    XPLMSetWindowIsVisible(m_window, 1);
    SettingsWrite(Settings::kDisplayMessageWindow, true);
    SettingsFlush();
}

void MessageWindow::hide()
{
    XPLMSetWindowIsVisible(m_window, 0);
    SettingsWrite(Settings::kDisplayMessageWindow, false);
    SettingsFlush();
}

bool MessageWindow::visible() const { return XPLMGetWindowIsVisible(m_window) != 0; }

void MessageWindow::addMessage(float* colour, const std::string& text)
{
    // Lines go in one by one in reading order, so the last one counts as the newest. The lock is
    // taken per line, so messages from two threads can interleave.
    for (const std::string& line : WrapConsoleText(text, static_cast<size_t>(m_columns)))
        _appendText(colour, line);
}

void MessageWindow::_appendText(float* colour, const std::string& line)
{
    std::string shown = ConsoleDisplayLine(line);
    std::lock_guard<std::mutex> lock(m_mutex);
    // The oldest line leaves before the new one enters, so the deque never exceeds kMaxLines.
    if (m_lines.size() >= kMaxLines)
        m_lines.pop_back();
    // Only the colour's pointer is kept, so the array behind it must outlive the line.
    m_lines.emplace_front(colour, std::move(shown));
}

std::vector<std::string> MessageWindow::lines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    out.reserve(m_lines.size());
    for (const auto& entry : m_lines)
        out.push_back(entry.second);
    return out;
}

void MessageWindow::SetGeometry()
{
    XPLMSetWindowGeometry(m_window, m_left, m_top, m_left + m_columns * m_charWidth + 10,
                          m_top - m_rows * m_lineHeight - 10);
}

int MessageWindow::beginDrag(int x, int y)
{
    m_dragX = x;
    m_dragY = y;
    m_dragging = true;
    return 1;
}

int MessageWindow::continueDrag(int x, int y)
{
    // Moves by the distance since the previous event: a press at x 100, then drags to 110 and 115,
    // shift the window by 10 and then 5.
    m_left += x - m_dragX;
    m_top += y - m_dragY;
    m_dragX = x;
    m_dragY = y;
    SetGeometry();
    return 1;
}

int MessageWindow::endDrag(int /*x*/, int /*y*/)
{
    m_dragging = false;
    return 1;
}

void MessageWindow::messageDrawCallback(XPLMWindowID window)
{
    // Refreshes m_left and m_top from the window itself, so the text below follows the box that
    // was just drawn.
    DrawOverlayBackground(window, m_left, m_top);

    std::lock_guard<std::mutex> lock(m_mutex);
    const size_t count = std::min(m_lines.size(), static_cast<size_t>(m_rows));
    for (size_t i = 0; i < count; ++i)
    {
        // Entry 0 is the newest and lands on the bottom row. With top 300, 7 rows and a line
        // height of 10, it is drawn at 225 and entry 6 at 285.
        const int y = m_top - (m_rows - static_cast<int>(i)) * m_lineHeight - 5;
        XPLMDrawString(m_lines[i].first, m_left + 5, y, const_cast<char*>(m_lines[i].second.c_str()), nullptr,
                       xplmFont_Basic);
    }
}

int MessageWindow::messageMouseCallback(XPLMWindowID /*window*/, int x, int y, XPLMMouseStatus status)
{
    if (status == xplm_MouseDown)
        return beginDrag(x, y);
    // Drag and release events count only after a press on this window has set m_dragging.
    if (status == xplm_MouseDrag && m_dragging)
        return continueDrag(x, y);
    if (status == xplm_MouseUp && m_dragging)
        return endDrag(x, y);
    return 0;
}
