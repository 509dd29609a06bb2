// A new capture stream may rest only once it has read the sound server's backlog: its buffers
// come spaced as the microphone records them, not back to back.
#include <gtest/gtest.h>

#include "vembrel/audio/capture/CaptureSettling.h"

using namespace std::chrono_literals;

namespace
{
const CaptureSettling::Clock::time_point kStart{};
constexpr auto kFragment = 10ms;

// Feeds `count` buffers of one fragment, `apart` from one another, from `at` on; returns whether
// the stream settled with one of them and where the next would come.
bool Feed(CaptureSettling& settling, CaptureSettling::Clock::time_point& at, int count,
          CaptureSettling::Clock::duration apart)
{
    bool settled = false;
    for (int i = 0; i < count; ++i, at += apart)
        settled = settling.arrived(at, kFragment) || settled;
    return settled;
}
}  // namespace

TEST(CaptureSettling, RestsOnlyAfterTheBacklogHasBeenRead)
{
    CaptureSettling settling;
    auto at = kStart;
    // The server's backlog: two seconds of audio, handed over back to back.
    EXPECT_FALSE(Feed(settling, at, 200, 50us));
    // Then the microphone as it records: settled within its first fifth of a second.
    EXPECT_TRUE(Feed(settling, at, 20, kFragment));
}

TEST(CaptureSettling, AReaderHeldUpInTheBurstDoesNotCountAsCaughtUp)
{
    CaptureSettling settling;
    auto at = kStart;
    for (int round = 0; round < 10; ++round)
    {
        EXPECT_FALSE(Feed(settling, at, 20, 50us));
        EXPECT_FALSE(Feed(settling, at, 1, kFragment)) << round;  // one late read in the middle
    }
}

TEST(CaptureSettling, AStreamThatNeverSpacesItsBuffersRestsAfterAWhile)
{
    CaptureSettling settling;
    auto at = kStart;
    EXPECT_FALSE(Feed(settling, at, 1000, 3ms));
    EXPECT_TRUE(Feed(settling, at, 400, 3ms));
    settling.reset();
    at = kStart;
    EXPECT_FALSE(settling.arrived(at, kFragment)) << "a new stream starts afresh";
}

TEST(CaptureSettling, AStreamCaughtUpFromTheStartPlaysItsFirstFifthOfASecond)
{
    CaptureSettling settling;
    auto at = kStart;
    EXPECT_FALSE(Feed(settling, at, 19, kFragment));
    EXPECT_TRUE(Feed(settling, at, 3, kFragment));
}
