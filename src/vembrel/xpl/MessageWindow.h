#pragma once
// The message console: a translucent window of 7 rows by 100 columns that shows the newest
// simulator messages in colour. Lines may be added from any thread.

#include <XPLMDisplay.h>

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class MessageWindow
{
public:
    MessageWindow();
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    void show();
    void hide();
    bool visible() const;

    // Wraps the text at 100 columns and adds its lines; any thread.
    void addMessage(float* colour, const std::string& text);

    int getX(int column) const { return m_left + column * m_charWidth + 5; }
    int getY(int row) const { return m_top - row * m_lineHeight - 5; }
    int getTop() const { return m_top; }
    int getLeft() const { return m_left; }

    int beginDrag(int x, int y);
    int continueDrag(int x, int y);
    int endDrag(int x, int y);

    void messageDrawCallback(XPLMWindowID window);
    int messageMouseCallback(XPLMWindowID window, int x, int y, XPLMMouseStatus status);
    void messageKeyCallback(XPLMWindowID, char, XPLMKeyFlags, char, int) {}

    // The lines held, newest first (tests).
    std::vector<std::string> lines() const;

private:
    void _appendText(float* colour, const std::string& line);
    void SetGeometry();

    XPLMWindowID m_window = nullptr;
    int m_charWidth = 0;
    int m_lineHeight = 0;
    int m_columns = 100;
    int m_rows = 7;
    int m_top = 0;
    int m_left = 5;
    bool m_dragging = false;
    int m_dragX = 0;
    int m_dragY = 0;
    mutable std::mutex m_mutex;
    std::deque<std::pair<float*, std::string>> m_lines;
};
