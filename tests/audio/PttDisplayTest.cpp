// Push-to-talk keeps working across a lost X server: the process must not end with the display,
// and a display that comes back is used again, by the key queries and the key watcher alike. Runs
// alone in its process: the key reader's display connection is process-wide.
// GoogleTest comes before the X11 headers, whose macros clash with its names.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "HeadlessAudio.h"
#include "vembrel/audio/AudioPtt.h"

namespace
{
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}
}  // namespace

TEST(PttDisplay, LostServerCostsOnlyPushToTalkAndANewOneIsUsed)
{
    AudioPtt ptt;
    ptt.setPttKey("105");  // Control_R on Xvfb
    std::optional<HeadlessAudio::Xvfb> display;
    display.emplace();
    EXPECT_FALSE(ptt.isKeyPressed());  // opens the connection
    ptt.startWatching([] {});          // and the watcher's own
    ASSERT_TRUE(WaitUntil([&] { return ptt.watching(); }, std::chrono::seconds(5)));

    display.reset();  // the X server goes away under the open connections
    EXPECT_TRUE(WaitUntil([&] { return !ptt.watching(); }, std::chrono::seconds(5)));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(ptt.isKeyPressed());  // Xlib's default would have ended the process here

    display.emplace();  // a new server (its own number; DISPLAY follows it)
    EXPECT_TRUE(WaitUntil([&] { return ptt.watching(); }, std::chrono::seconds(5)));
    HeadlessAudio::KeyHolder keys;
    keys.Press(105);
    EXPECT_TRUE(WaitUntil([&] { return ptt.isKeyPressed(); }, std::chrono::seconds(5)));
    keys.Release(105);
    EXPECT_TRUE(WaitUntil([&] { return !ptt.isKeyPressed(); }, std::chrono::seconds(5)));
}
