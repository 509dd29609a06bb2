// When playback rests: it plays for the quiet hold after its last sound, for longer after the
// pipelines start, and each change between playing and paused is reported once.
#include <gtest/gtest.h>

#include "vembrel/audio/playback/PlaybackRest.h"

using namespace std::chrono_literals;

namespace
{
const PlaybackRest::Clock::time_point kStart{};
}  // namespace

TEST(PlaybackRest, PausesOnceTheQuietHoldHasPassedSinceTheLastSound)
{
    PlaybackRest rest;
    EXPECT_FALSE(rest.audible());
    EXPECT_FALSE(rest.quiet(kStart));  // paused already: nothing to change
    EXPECT_TRUE(rest.wake(kStart));
    EXPECT_FALSE(rest.wake(kStart + 100ms));  // playing already
    EXPECT_FALSE(rest.quiet(kStart + 1099ms));
    rest.heard(kStart + 1000ms);  // a station still on the air
    EXPECT_FALSE(rest.quiet(kStart + 1999ms));
    EXPECT_TRUE(rest.audible());
    EXPECT_TRUE(rest.quiet(kStart + 2000ms));
    EXPECT_FALSE(rest.audible());
    EXPECT_FALSE(rest.quiet(kStart + 3000ms));
    EXPECT_TRUE(rest.wake(kStart + 3500ms));
    EXPECT_TRUE(rest.audible());
}

TEST(PlaybackRest, AStartPlaysOnBeforeTheHoldCounts)
{
    PlaybackRest rest;
    EXPECT_TRUE(rest.started(kStart));
    EXPECT_FALSE(rest.quiet(kStart + 2999ms));  // two seconds of start, then the hold of one
    EXPECT_TRUE(rest.quiet(kStart + 3000ms));
    // A restart while playback plays: it plays on, and the start counts afresh.
    EXPECT_TRUE(rest.wake(kStart + 4000ms));
    EXPECT_FALSE(rest.started(kStart + 4500ms));
    EXPECT_FALSE(rest.quiet(kStart + 7499ms));
    EXPECT_TRUE(rest.quiet(kStart + 7500ms));
}
