#pragma once
// Push-to-talk from the X11 keyboard: whether the key is held now, whichever window has the focus,
// and which key the pilot presses next. A watcher follows the keyboard through X input events, so
// that a key that is up needs no round trip to the X server; without it the keymap is polled. The
// queries share one display connection of their own; one lock guards every Xlib call on it. It
// is closed with the reader, so that nothing of it is left in the process once voice is gone.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/KeyCapture.h"
#include "vembrel/audio/PttKeyWatcher.h"
#include "vembrel/audio/XDisplayConnection.h"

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

    // The press that chose a key in a key capture does not count.
    bool isKeyPressed();
    // The key as the watcher last saw it (no question to the X server); false when not watching.
    bool isKeyDownWatched();
    // The key held or pressed next within the limit, in decimal, or "": see PttKeyWatcher. Needs
    // the watcher: without it the answer is "" at once.
    std::unique_ptr<KeyCapture> captureNextKey(std::chrono::steady_clock::duration limit, KeyCapture::Answer answer);

    // The keycode a key text stands for (the default key's when the text is not 0..255).
    int keycodeFor(const std::string& key);

private:
    // Every Xlib call on m_display is made under m_displayMutex.
    bool queryKeymap(char keys[32]);

    mutable std::mutex m_keyMutex;
    std::string m_key;
    std::mutex m_displayMutex;
    XDisplayConnection m_display;
    PttKeyWatcher m_watcher;
};
