/*
 * Decides whether the push-to-talk key is down from two sources: the watcher's table of held keys,
 * which can say no without a server round trip, and a keymap query, which has to confirm a yes.
 * Without a watcher the query decides alone. The key text is copied and turned into a keycode at
 * each question, so a changed key counts from the next one.
 */
#include "vembrel/audio/AudioPtt.h"

#include <charconv>

#include <X11/Xlib.h>

AudioPtt::~AudioPtt()
{
    // Joins the watcher's thread first, so that its onChange, which may call isKeyPressed(),
    // cannot run once the connection is closed.
    stopWatching();
    std::lock_guard lock(m_displayMutex);
    m_display.close();
}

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

bool AudioPtt::queryKeymap(char keys[32])
{
    std::lock_guard lock(m_displayMutex);
    Display* display = m_display.open();
    if (!display)
        return false;
    XQueryKeymap(display, keys);
    return !m_display.broken();
}

int AudioPtt::keycodeFor(const std::string& key)
{
    unsigned value = 0;
    auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
    // The whole text must be the number: "37" gives 37, while "37a" and "300" fall through to the
    // default key.
    if (!key.empty() && error == std::errc() && end == key.data() + key.size() && value <= 255)
        return static_cast<int>(value);
    std::lock_guard lock(m_displayMutex);
    Display* display = m_display.open();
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
    if (watching && (!m_watcher.held(keycode) || m_watcher.pressChoseKey(keycode)))
        return false;
    char keys[32] = {};
    if (!queryKeymap(keys))
        return false;
    // One bit per keycode, eight to a byte: keycode 37 is bit 5 of keys[4].
    const bool down = (keys[keycode / 8] >> (keycode % 8)) & 1;
    // Notes the missed release, so the next question ends at the held() test above.
    if (watching && !down)
        m_watcher.setReleased(keycode);
    return down;
}

bool AudioPtt::isKeyDownWatched()
{
    const int keycode = keycodeFor(pttKey());
    return m_watcher.watching() && m_watcher.held(keycode) && !m_watcher.pressChoseKey(keycode);
}

std::unique_ptr<KeyCapture> AudioPtt::captureNextKey(std::chrono::steady_clock::duration limit,
                                                     KeyCapture::Answer answer)
{
    return m_watcher.captureNextKey(limit, std::move(answer));
}
