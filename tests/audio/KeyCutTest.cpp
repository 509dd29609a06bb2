// The cut at the key: exactly the samples taken between the key going down and going up are sent,
// whatever the source's block size, and never more than the key was held; a buffer that straddles
// a mark keeps its part inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "vembrel/audio/capture/KeyCut.h"

using Verdict = KeyCut::Verdict;

TEST(KeyCut, KeepsExactlyTheSamplesTakenWhileTheKeyWasDown)
{
    struct Row
    {
        uint64_t first;
        uint64_t end;
        size_t size;
        Verdict verdict;
        size_t skipBytes;  // for a trim: from where, how much is kept, and of it how much is sound
        size_t keepBytes;
        size_t soundBytes = std::numeric_limits<size_t>::max();
    };
    // The key went down at sample 8000 and up at 32000, samples of 2 bytes.
    const std::vector<Row> rows = {
        {0, 160, 320, Verdict::Drop, 0, 0},               // long before the key
        {7840, 8000, 320, Verdict::Drop, 0, 0},           // ends at the key
        {7900, 8060, 320, Verdict::Trim, 200, 120},       // straddles it: 100 samples before the key
        {7999, 8159, 320, Verdict::Trim, 2, 318},         // one sample before the key
        {8000, 8160, 320, Verdict::Pass, 0, 0},           // starts at the key
        {16000, 16160, 320, Verdict::Pass, 0, 0},         // while it is held
        {31900, 32060, 320, Verdict::Trim, 0, 320, 200},  // straddles the release: silent beyond, the end goes on
        {32000, 32160, 320, Verdict::Drop, 0, 0},         // from the release on
        {0, 16000, 32000, Verdict::Trim, 16000, 16000},   // a block of 2 s around the key
        {0, 48000, 96000, Verdict::Trim, 16000, 48000},   // one around the whole hold
        {7900, 8060, 100, Verdict::Drop, 0, 0},           // holds less than its part before the key
    };
    KeyCut cut;
    cut.markDown(8000, 2);
    cut.markUp(32000, 24000);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.first << " to " << row.end);
        const KeyCut::Cut result = cut.cut(row.first, row.end, row.size);
        EXPECT_EQ(result.verdict, row.verdict);
        if (row.verdict == Verdict::Trim && result.verdict == Verdict::Trim)
        {
            EXPECT_EQ(result.skipBytes, row.skipBytes);
            EXPECT_EQ(result.keepBytes, row.keepBytes);
            EXPECT_EQ(result.first, row.first + row.skipBytes / 2);
            EXPECT_EQ(std::min(result.soundBytes, result.keepBytes), std::min(row.soundBytes, row.keepBytes));
        }
    }
}

// The first buffer beyond a release goes on whole and silent: the transmission's end goes with it.
void ExpectSilentEnd(const KeyCut::Cut& cut)
{
    EXPECT_EQ(cut.verdict, Verdict::Trim);
    EXPECT_EQ(cut.skipBytes, 0u);
    EXPECT_EQ(cut.keepBytes, 320u);
    EXPECT_EQ(cut.soundBytes, 0u);
}

TEST(KeyCut, AnOpenKeyANewPressAndANewStream)
{
    KeyCut cut;
    EXPECT_EQ(cut.cut(0, 160, 320).verdict, Verdict::Pass);  // never marked
    cut.markDown(8000, 0);                                   // a sample size not known
    EXPECT_EQ(cut.cut(0, 160, 320).verdict, Verdict::Pass);
    cut.markDown(8000, 2);
    EXPECT_EQ(cut.cut(0, 160, 320).verdict, Verdict::Drop);
    EXPECT_EQ(cut.cut(1000000, 1000160, 320).verdict, Verdict::Pass) << "the key still down";
    cut.markUp(9000, 1000);
    ExpectSilentEnd(cut.cut(9000, 9160, 320));
    EXPECT_EQ(cut.cut(9160, 9320, 320).verdict, Verdict::Drop);
    // Pressed again while the last transmission's end was still due: from the new press on,
    // without the last release's bound.
    cut.markDown(12000, 2);
    EXPECT_EQ(cut.cut(11840, 12000, 320).verdict, Verdict::Drop);
    EXPECT_EQ(cut.cut(12000, 12160, 320).verdict, Verdict::Pass);
    // A release the sound server places before the press (its timing told late) sends nothing
    // rather than audio from before the press: only the silent end.
    cut.markUp(11000, 160);
    ExpectSilentEnd(cut.cut(12000, 12160, 320));
    EXPECT_EQ(cut.cut(12160, 12320, 320).verdict, Verdict::Drop);
    // A sound server whose timing jumped ahead while the key was down (a generator that renders a
    // block ahead): no more than the hold's own time goes out.
    cut.markDown(8000, 2);
    cut.markUp(48000, 24000);
    EXPECT_EQ(cut.cut(31840, 32000, 320).verdict, Verdict::Pass);
    ExpectSilentEnd(cut.cut(32000, 32160, 320));
    EXPECT_EQ(cut.cut(32160, 32320, 320).verdict, Verdict::Drop);
    cut.clear();  // a new stream counts from 0 again
    EXPECT_EQ(cut.cut(0, 160, 320).verdict, Verdict::Pass);
    // A stream made while the key was down, then the release.
    cut.markUp(4000, 100000);
    const KeyCut::Cut last = cut.cut(3900, 4060, 320);
    EXPECT_EQ(last.verdict, Verdict::Trim);
    EXPECT_EQ(last.keepBytes, 320u);
    EXPECT_EQ(last.soundBytes, 200u);
    EXPECT_EQ(cut.cut(4000, 4160, 320).verdict, Verdict::Drop);
}
