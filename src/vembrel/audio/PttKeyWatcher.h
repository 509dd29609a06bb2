#pragma once
// Follows the keyboard through X input events on a thread of its own, so that push-to-talk needs
// no round trip to the X server while the key is up. It sees every key press whichever window has
// the focus (raw key events of the input extension on the root window) and grabs nothing. Without
// a display, or an X server without the extension, it does not watch and the keymap is polled.

#include <array>
#include <atomic>
#include <functional>
#include <thread>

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
    void stop();

    // The key states below are current.
    bool watching() const { return m_watching.load(); }
    bool held(int keycode) const;
    // A key found up by a keymap query (a release the watcher has not read yet).
    void setReleased(int keycode);

private:
    void run();
    // One connection's life: false when the X server cannot be watched at all.
    bool watchOnce(bool& everConnected);
    void set(int keycode, bool down);

    std::function<void()> m_onChange;
    std::array<std::atomic<bool>, 256> m_held{};
    std::atomic<bool> m_watching{false};
    std::atomic<bool> m_stopping{false};
    int m_wakeFd = -1;
    std::thread m_thread;
};
