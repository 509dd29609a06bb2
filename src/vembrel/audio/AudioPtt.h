#pragma once
// Push-to-talk from the X11 keyboard: whether the key is held now, whichever window has the focus,
// and which key the pilot presses next. A watcher follows the keyboard through X input events, so
// that a key that is up needs no round trip to the X server; without it the keymap is polled. One
// display connection serves the queries of the process; one lock guards every Xlib call on it.

#include <functional>
#include <mutex>
#include <string>

#include "vembrel/audio/PttKeyWatcher.h"

class AudioPtt
{
public:
    AudioPtt() = default;
    ~AudioPtt();

    // Key text: a decimal X11 keycode 0..255; empty (or anything else) means the right Control key.
    void setPttKey(const std::string& key);
    std::string pttKey() const;

    // Follows the keyboard from now on; `onChange` runs on the watcher's thread when a key goes
    // down or up (or watching begins or ends), so the caller can ask isKeyPressed() at once.
    void startWatching(std::function<void()> onChange);
    void stopWatching();
    // Key changes come as events: the caller need not ask again until `onChange` says so.
    bool watching() const { return m_watcher.watching(); }

    bool isKeyPressed();
    // The key as the watcher last saw it (no question to the X server); false when not watching.
    bool isKeyDownWatched();
    // The lowest keycode held within the given time, in decimal; "" when none or no display.
    std::string getNextPressedKey(unsigned long seconds);

    // The keycode a key text stands for (the default key's when the text is not 0..255).
    int keycodeFor(const std::string& key);

private:
    mutable std::mutex m_keyMutex;
    std::string m_key;
    PttKeyWatcher m_watcher;
};
