// When capture rests and how: it plays while open and until a new stream has read the sound
// server's backlog; closed and primed, it rests paused, or closed for a source of large blocks.
#include <gtest/gtest.h>

#include <vector>

#include "vembrel/audio/AudioCaptureRest.h"

using namespace std::chrono_literals;
using Hold = CaptureRest::Hold;

namespace
{
constexpr auto kFragment = 10ms;

// Feeds buffers as a caught-up source hands them over, one fragment apart, until the stream is
// primed; returns how many times it said so.
int PrimeStream(CaptureRest& rest)
{
    int primedAt = 0;
    auto at = CaptureRest::Clock::time_point{};
    for (int i = 0; i < 100; ++i, at += kFragment)
        primedAt += rest.arrived(at, kFragment) ? 1 : 0;
    return primedAt;
}
}  // namespace

TEST(CaptureRest, HoldsAsOpenPrimedAndTheKindOfSourceSay)
{
    struct Row
    {
        bool open;
        bool primed;
        bool blockSource;
        Hold hold;
    };
    const std::vector<Row> rows = {
        {true, false, false, Hold::Play},   {true, true, false, Hold::Play},   {true, true, true, Hold::Play},
        {false, false, false, Hold::Play},  {false, true, false, Hold::Pause}, {false, true, true, Hold::Close},
    };
    for (const Row& row : rows)
    {
        CaptureRest rest;
        rest.setOpen(row.open);
        if (row.primed)
        {
            ASSERT_EQ(PrimeStream(rest), 1);
        }
        if (rest.resting())
            rest.setBlockSource(row.blockSource);
        EXPECT_EQ(rest.resting(), !row.open && row.primed);
        EXPECT_EQ(rest.hold(), row.hold) << "open " << row.open << ", primed " << row.primed << ", blocks "
                                         << row.blockSource;
    }
}

TEST(CaptureRest, ANewStreamPlaysUntilItIsPrimedAgainAndForgetsItsSource)
{
    CaptureRest rest;
    EXPECT_TRUE(rest.open());  // until the hub says otherwise
    EXPECT_FALSE(rest.setOpen(true));
    EXPECT_TRUE(rest.setOpen(false));
    EXPECT_FALSE(rest.setOpen(false));
    // The backlog comes back to back: not primed by it.
    auto at = CaptureRest::Clock::time_point{};
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(rest.arrived(at, kFragment));
    EXPECT_EQ(rest.hold(), Hold::Play);
    EXPECT_EQ(PrimeStream(rest), 1);  // said once, as the stack applies the rest once
    rest.setBlockSource(true);
    EXPECT_EQ(rest.hold(), Hold::Close);

    rest.newStream();
    EXPECT_FALSE(rest.primed());
    EXPECT_EQ(rest.hold(), Hold::Play);
    EXPECT_EQ(PrimeStream(rest), 1);
    EXPECT_EQ(rest.hold(), Hold::Pause);  // the new stream's source is not known to hand over blocks
}
