#pragma once
// Push-to-talk from the X11 keyboard state: polls the whole keymap, so the key works whichever
// window has the focus. One display connection serves the process; one lock guards every Xlib call.

#include <mutex>
#include <string>

class AudioPtt
{
public:
    // Key text: a decimal X11 keycode 0..255; empty (or anything else) means the right Control key.
    void setPttKey(const std::string& key);
    std::string pttKey() const;

    bool isKeyPressed();
    // The lowest keycode held within the given time, in decimal; "" when none or no display.
    std::string getNextPressedKey(unsigned long seconds);

    // The keycode a key text stands for (the default key's when the text is not 0..255).
    int keycodeFor(const std::string& key);

private:
    mutable std::mutex m_keyMutex;
    std::string m_key;
};
