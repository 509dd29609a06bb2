#include "vembrel/audio/AudioPtt.h"

#include <charconv>
#include <chrono>
#include <thread>

#include <X11/Xlib.h>

namespace
{
// The process's one display connection, opened on first use; a failed open is not retried.
std::mutex sDisplayMutex;
Display* sDisplay = nullptr;
bool sDisplayTried = false;

Display* DisplayLocked()
{
    if (!sDisplayTried)
    {
        sDisplayTried = true;
        sDisplay = XOpenDisplay(nullptr);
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
    return true;
}
}   // namespace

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
    char keys[32] = {};
    if (!QueryKeymap(keys))
        return false;
    return (keys[keycode / 8] >> (keycode % 8)) & 1;
}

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
        std::this_thread::sleep_for(std::chrono::milliseconds(50));   // sleep_for resumes after signals
    }
}
