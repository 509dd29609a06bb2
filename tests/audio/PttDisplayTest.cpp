// Push-to-talk keeps working across a lost X server: the process must not end with the display,
// and a display that comes back is used again, by the key queries and the key watcher alike; and
// what it borrows of the process's Xlib goes back when it stops. Runs alone in its process: it
// sets the process's X I/O error handler.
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

XIOErrorHandler CurrentIOErrorHandler()
{
    const XIOErrorHandler current = XSetIOErrorHandler(nullptr);
    XSetIOErrorHandler(current);
    return current;
}

int HostIOErrorHandler(Display*) { return 0; }
}  // namespace

// The host's I/O error handler is the host's again once the key reader and its watcher are gone:
// a library unloaded after that leaves nothing of its own in Xlib.
TEST(PttDisplay, TheHostsIOErrorHandlerIsBackOnceTheReaderIsGone)
{
    HeadlessAudio::Xvfb display;
    XSetIOErrorHandler(HostIOErrorHandler);
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        {
            AudioPtt ptt;
            EXPECT_FALSE(ptt.isKeyPressed());  // opens the reader's connection
            ptt.startWatching([] {});          // and the watcher's own
            ASSERT_TRUE(WaitUntil([&] { return ptt.watching(); }, std::chrono::seconds(5)));
            EXPECT_NE(CurrentIOErrorHandler(), &HostIOErrorHandler);
            ptt.stopWatching();
            EXPECT_NE(CurrentIOErrorHandler(), &HostIOErrorHandler);  // the reader's connection is open
        }
        EXPECT_EQ(CurrentIOErrorHandler(), &HostIOErrorHandler);
    }
}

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
