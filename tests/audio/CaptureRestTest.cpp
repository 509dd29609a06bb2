// When capture rests and how: it plays while open and until a new stream has read the sound
// server's backlog; closed and primed, it rests paused once muted silence has drained it, closed
// for one that does not go silent, and playing for a source of large blocks; the key's silent window.
#include <gtest/gtest.h>

#include <vector>

#include "vembrel/audio/capture/CaptureRest.h"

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

enum class Drain
{
    NotYet,
    Silence,  // muted silence came through
    Sound,    // the stream never went silent
};

// Feeds a drain 10 ms buffers until it says it ended; returns how many it took (0: never).
int RunDrain(CaptureRest& rest, bool silent, int most = 400)
{
    for (int i = 1; i <= most; ++i)
        if (rest.drained(kFragment, silent))
            return i;
    return 0;
}

TEST(CaptureRest, HoldsAsOpenPrimedTheKindOfSourceAndTheDrainSay)
{
    struct Row
    {
        bool open;
        bool primed;
        bool blockSource;
        Drain drain;
        Hold hold;
    };
    const std::vector<Row> rows = {
        {true, false, false, Drain::NotYet, Hold::Play}, {true, true, false, Drain::NotYet, Hold::Play},
        {true, true, true, Drain::NotYet, Hold::Play},   {false, false, false, Drain::NotYet, Hold::Play},
        {false, true, false, Drain::NotYet, Hold::Play}, {false, true, false, Drain::Silence, Hold::Pause},
        {false, true, false, Drain::Sound, Hold::Close}, {false, true, true, Drain::NotYet, Hold::Play},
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
        EXPECT_EQ(rest.wantsDrain(), !row.open && row.primed && !row.blockSource);
        if (row.drain != Drain::NotYet)
        {
            rest.drainStarted();
            EXPECT_GT(RunDrain(rest, row.drain == Drain::Silence), 0);
        }
        EXPECT_EQ(rest.hold(), row.hold) << "open " << row.open << ", primed " << row.primed << ", blocks "
                                         << row.blockSource << ", drain " << static_cast<int>(row.drain);
    }
}

// What the sound library took in for a stream before it paused comes out first when it resumes:
// the stream pauses only once muted silence has come through without a sound between.
TEST(CaptureRest, AStreamPausesOnlyAfterMutedSilenceHasComeThrough)
{
    CaptureRest rest;
    rest.setOpen(false);
    ASSERT_EQ(PrimeStream(rest), 1);
    ASSERT_TRUE(rest.wantsDrain());
    EXPECT_FALSE(rest.drained(kFragment, true)) << "silence before the mute counts for nothing";
    rest.drainStarted();
    EXPECT_TRUE(rest.draining());
    EXPECT_FALSE(rest.wantsDrain());
    // Sound still in the queue ahead of the muted silence; a sound between silent buffers starts
    // the count again.
    EXPECT_FALSE(rest.drained(kFragment, false));
    EXPECT_FALSE(rest.drained(kFragment, true));
    EXPECT_FALSE(rest.drained(kFragment, true));
    EXPECT_FALSE(rest.drained(kFragment, false));
    EXPECT_EQ(RunDrain(rest, true), 3);  // 30 ms of silence in a row
    EXPECT_EQ(rest.hold(), Hold::Pause);
    EXPECT_FALSE(rest.drained(kFragment, true)) << "said once, as the stack applies the rest once";

    // The key ends the rest; the next rest drains anew.
    EXPECT_TRUE(rest.setOpen(true));
    EXPECT_FALSE(rest.drained(kFragment, true)) << "no drain while open";
    EXPECT_EQ(rest.hold(), Hold::Play);
    EXPECT_TRUE(rest.setOpen(false));
    EXPECT_TRUE(rest.wantsDrain());
    EXPECT_EQ(rest.hold(), Hold::Play);

    // A stream that cannot be muted, or does not go silent within 2 s, rests closed.
    rest.drainStarted();
    EXPECT_EQ(RunDrain(rest, false), 200);
    EXPECT_EQ(rest.hold(), Hold::Close);
    rest.setOpen(true);
    rest.setOpen(false);
    rest.drainFailed();
    EXPECT_EQ(rest.hold(), Hold::Close);
}

// The moments a monitor's server kept for the stopped stream go out muted: the key's window ends
// once it has lasted 40 ms and let 40 ms of audio through, whichever comes later.
TEST(CaptureRest, TheKeysMutedWindowEndsAfterBothItsTimeAndItsAudio)
{
    const auto t0 = CaptureRest::Clock::time_point{} + 1h;
    struct Row
    {
        std::chrono::milliseconds every;  // between buffers of 10 ms
        int buffersToEnd;
    };
    // Paced as recorded; in a burst (a backlog read at once); late and far between.
    for (const Row row : {Row{10ms, 4}, Row{0ms, 4}, Row{1ms, 4}, Row{25ms, 4}})
    {
        CaptureRest rest;
        rest.keyWindowStarted(t0);
        EXPECT_TRUE(rest.inKeyWindow());
        int ended = 0;
        auto at = t0;
        for (int i = 1; i <= 20 && !ended; ++i)
        {
            at += row.every;
            if (rest.keyWindowHeard(at, kFragment))
                ended = i;
        }
        if (row.every == 0ms || row.every == 1ms)
        {
            // A burst holds the window open until its time is up.
            EXPECT_EQ(ended, 0) << row.every.count();
            EXPECT_TRUE(rest.keyWindowHeard(t0 + 40ms, kFragment));
        }
        else
            EXPECT_EQ(ended, row.buffersToEnd) << row.every.count();
        EXPECT_FALSE(rest.inKeyWindow());
        EXPECT_FALSE(rest.keyWindowHeard(at + 1s, kFragment)) << "said once";
    }

    CaptureRest rest;
    rest.setOpen(true);
    rest.keyWindowStarted(t0);
    rest.setOpen(false);
    EXPECT_FALSE(rest.inKeyWindow()) << "closing ends the window";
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
    EXPECT_EQ(rest.hold(), Hold::Play) << "a source of large blocks rests playing";
    EXPECT_FALSE(rest.wantsDrain());

    rest.newStream();
    EXPECT_FALSE(rest.primed());
    EXPECT_EQ(rest.hold(), Hold::Play);
    EXPECT_EQ(PrimeStream(rest), 1);
    // The new stream's source is not known to hand over blocks: it drains, then rests paused.
    EXPECT_TRUE(rest.wantsDrain());
    rest.drainStarted();
    EXPECT_EQ(RunDrain(rest, true), 3);
    EXPECT_EQ(rest.hold(), Hold::Pause);
}
