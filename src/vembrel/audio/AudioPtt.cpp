#include "vembrel/audio/AudioPtt.h"

#include <charconv>
#include <chrono>
#include <thread>

#include <X11/Xlib.h>

#include "vembrel/audio/XDisplayLoss.h"

namespace
{
// The process's one display connection, opened on first use. A display that was never there is not
// looked for again; one that went away is opened again, at most once a second.
std::mutex sDisplayMutex;
Display* sDisplay = nullptr;
bool sDisplayTried = false;
bool sDisplayBroken = false;
std::chrono::steady_clock::time_point sDisplayLostAt;

void OnDisplayBroken(Display*, void*)
{
    sDisplayBroken = true;  // runs inside the Xlib call, under sDisplayMutex
}

Display* DisplayLocked()
{
    if (sDisplayBroken)
    {
        XDisplayLoss::Forget(sDisplay);
        XCloseDisplay(sDisplay);
        sDisplay = nullptr;
        sDisplayBroken = false;
        sDisplayLostAt = std::chrono::steady_clock::now();
    }
    const bool retry = sDisplayLostAt != std::chrono::steady_clock::time_point{} &&
                       std::chrono::steady_clock::now() - sDisplayLostAt >= std::chrono::seconds(1);
    if (!sDisplayTried || (!sDisplay && retry))
    {
        sDisplayTried = true;
        sDisplay = XOpenDisplay(nullptr);
        if (sDisplay)
        {
            XDisplayLoss::Keep(sDisplay, OnDisplayBroken, nullptr);
            sDisplayLostAt = {};
        }
        else if (retry)
            sDisplayLostAt = std::chrono::steady_clock::now();
    }
    return sDisplay;
}

bool QueryKeymap(char keys[32])
{
    std::lock_guard lock(sDisplayMutex);
    Display* display = DisplayLocked();
    if (!display)
        return false;
    XQueryKeymap(display, keys);
    return !sDisplayBroken;
}
}  // namespace

AudioPtt::~AudioPtt() { stopWatching(); }

void AudioPtt::startWatching(std::function<void()> onChange) { m_watcher.start(std::move(onChange)); }

void AudioPtt::stopWatching() { m_watcher.stop(); }

void AudioPtt::setPttKey(const std::string& key)
{
    std::lock_guard lock(m_keyMutex);
    m_key = key;
}

std::string AudioPtt::pttKey() const
{
    std::lock_guard lock(m_keyMutex);
    return m_key;
}

int AudioPtt::keycodeFor(const std::string& key)
{
    unsigned value = 0;
    auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
    if (!key.empty() && error == std::errc() && end == key.data() + key.size() && value <= 255)
        return static_cast<int>(value);
    std::lock_guard lock(sDisplayMutex);
    Display* display = DisplayLocked();
    if (!display)
        return -1;
    return XKeysymToKeycode(display, XStringToKeysym("Control_R"));
}

bool AudioPtt::isKeyPressed()
{
    const int keycode = keycodeFor(pttKey());
    if (keycode < 0 || keycode > 255)
        return false;
    // While the watcher follows the keyboard, a key that is up costs nothing to ask about. A key
    // it saw go down is still asked of the X server: a missed release must never hold the
    // microphone open.
    const bool watching = m_watcher.watching();
    if (watching && !m_watcher.held(keycode))
        return false;
    char keys[32] = {};
    if (!QueryKeymap(keys))
        return false;
    const bool down = (keys[keycode / 8] >> (keycode % 8)) & 1;
    if (watching && !down)
        m_watcher.setReleased(keycode);
    return down;
}

bool AudioPtt::isKeyDownWatched() { return m_watcher.watching() && m_watcher.held(keycodeFor(pttKey())); }

std::string AudioPtt::getNextPressedKey(unsigned long seconds)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        if (std::chrono::steady_clock::now() - start >= std::chrono::seconds(seconds))
            return "";
        char keys[32] = {};
        if (!QueryKeymap(keys))
            return "";
        for (int i = 0; i < 32; ++i)
        {
            const auto byte = static_cast<unsigned char>(keys[i]);
            if (byte == 0)
                continue;
            for (int b = 0; b < 8; ++b)
                if (byte & (1u << b))
                    return std::to_string(8 * i + b);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // sleep_for resumes after signals
    }
}
