#pragma once
// Follows the keyboard through X input events on a thread of its own, so that push-to-talk needs
// no round trip to the X server while the key is up, and a key capture hears the next key pressed
// as it goes down. It sees every key press whichever window has the focus (raw key events of the
// input extension on the root window) and grabs nothing. Without a display, or an X server
// without the extension, it does not watch and the keymap is polled.

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/KeyCapture.h"
#include "vembrel/audio/XDisplayConnection.h"

class PttKeyWatcher
{
public:
    PttKeyWatcher() = default;
    ~PttKeyWatcher();

    PttKeyWatcher(const PttKeyWatcher&) = delete;
    PttKeyWatcher& operator=(const PttKeyWatcher&) = delete;

    // `onChange` runs on the watcher's thread whenever a key goes down or up and when watching
    // begins or ends. A connection that breaks is opened again, at most once a second.
    void start(std::function<void()> onChange);
    // Captures still waiting are answered "".
    void stop();

    // The key states below are current.
    bool watching() const { return m_watching.load(); }
    bool held(int keycode) const;
    // A key found up by a keymap query (a release the watcher has not read yet).
    void setReleased(int keycode);
    // The press that answered a key capture: it chose a key and says nothing else until released.
    bool pressChoseKey(int keycode) const;

    // Answers, on the watcher's thread, with the lowest key held (at once when one is) or else the
    // next one pressed within `limit`; "" once the time is up or the watcher stops, and at once,
    // on the caller's thread, when the keyboard is not watched at all.
    std::unique_ptr<KeyCapture> captureNextKey(std::chrono::steady_clock::duration limit, KeyCapture::Answer answer);

private:
    void run();
    // One connection's life: false when the X server cannot be watched (no input extension).
    bool watch(_XDisplay* display);
    // Sleeps until the display's descriptor (when not -1) has input, a wake-up comes, a capture's
    // time is up, or `limit` has passed; answers the captures that are due. True: the display's
    // connection hung up.
    bool waitFor(int displayFd, std::chrono::steady_clock::duration limit);
    void set(int keycode, bool down);
    int lowestHeld() const;
    // A key is held and captures wait: they are answered with it.
    void answerCaptures();
    void wake();

    std::function<void()> m_onChange;
    std::array<std::atomic<bool>, 256> m_held{};
    std::array<std::atomic<bool>, 256> m_choseKey{};
    std::atomic<bool> m_watching{false};
    std::atomic<bool> m_stopping{false};
    int m_wakeFd = -1;             // others wake the thread only under m_acceptMutex, while it accepts
    XDisplayConnection m_display;  // the watcher's thread's own
    KeyCaptures m_captures;
    std::mutex m_acceptMutex;
    bool m_accepting = false;  // under m_acceptMutex: the thread runs and will answer
    std::thread m_thread;
};
