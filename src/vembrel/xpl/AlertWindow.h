#pragma once
// The alert window: a small translucent window in the top-right corner that shows the latest
// simulator messages in colour, each for a fixed time, and hides itself when none is left.

#include <cstdint>
#include <string>
#include <vector>

// Adds a line that lives for `durationMs` and shows the window; the text is taken literally and
// cut to 499 characters.
void CreateMsgWindow(uint32_t durationMs, float* colour, const std::string& text);
void DoShowMsgWindow();
// Destroys the window and forgets its lines (plugin stop: nothing of ours stays with the host).
void DestroyMsgWindow();

// What the window holds, for tests.
struct AlertWindowState
{
    bool exists = false;
    int left = 0;
    int top = 0;
    std::vector<std::string> texts;
};
AlertWindowState GetAlertWindowState();
