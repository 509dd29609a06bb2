// The cut at the key: what the source read before the key is never sent, whatever its block
// size; what it read with the key goes out whole.
#include <gtest/gtest.h>

#include <vector>

#include "vembrel/audio/AudioKeyCut.h"

using Verdict = KeyCut::Verdict;

TEST(KeyCut, DropsWhatWasReadBeforeTheKeyAndTrimsTheBufferThatStraddlesIt)
{
    struct Row
    {
        uint64_t first;
        uint64_t end;
        size_t size;
        Verdict verdict;
        size_t skipBytes;
    };
    // The key went down after 8000 samples of 2 bytes.
    const std::vector<Row> rows = {
        {0, 160, 320, Verdict::Drop, 0},          // long before the key
        {7840, 8000, 320, Verdict::Drop, 0},      // ends at the mark
        {7900, 8060, 320, Verdict::Trim, 200},    // straddles it: 100 samples before the key
        {7999, 8159, 320, Verdict::Trim, 2},      // one sample before the key
        {8000, 8160, 320, Verdict::Pass, 0},      // starts at the mark
        {16000, 16160, 320, Verdict::Pass, 0},    // long after
        {0, 32000, 64000, Verdict::Trim, 16000},  // one large block around the key
        {7900, 8060, 100, Verdict::Drop, 0},      // holds less than its stale part
    };
    KeyCut cut;
    cut.markAt(8000, 2);
    for (const Row& row : rows)
    {
        const KeyCut::Cut result = cut.cut(row.first, row.end, row.size);
        EXPECT_EQ(result.verdict, row.verdict) << row.first << " to " << row.end;
        if (row.verdict == Verdict::Trim)
        {
            EXPECT_EQ(result.skipBytes, row.skipBytes) << row.first << " to " << row.end;
            EXPECT_EQ(result.first, 8000u);
        }
    }
}

TEST(KeyCut, NothingIsCutWithoutAMarkOrAfterANewStream)
{
    KeyCut cut;
    EXPECT_EQ(cut.cut(0, 160, 320).verdict, Verdict::Pass);  // never marked
    cut.markAt(0, 2);                                       // the key before the source read anything
    EXPECT_EQ(cut.cut(0, 160, 320).verdict, Verdict::Pass);
    cut.markAt(8000, 0);  // a sample size not known
    EXPECT_EQ(cut.cut(0, 160, 320).verdict, Verdict::Pass);
    cut.markAt(8000, 2);
    EXPECT_EQ(cut.cut(0, 160, 320).verdict, Verdict::Drop);
    cut.clear();  // a new stream counts from 0 again
    EXPECT_EQ(cut.cut(0, 160, 320).verdict, Verdict::Pass);
}
