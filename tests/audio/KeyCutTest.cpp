// The cut at the key: what the source read before the key is never sent, whatever its block
// size; what it read with the key goes out whole. And for a source of blocks, the cut by time.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "vembrel/audio/AudioKeyCut.h"
#include "vembrel/audio/AudioKeyTimeCut.h"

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

// The cut by time for a source that hands over blocks of 2 s (8000 samples a second): of the first
// block after the key only as much as the time since the key goes out, its latest part; later
// blocks pass whole, on time or a little early.
namespace
{
using namespace std::chrono_literals;
using TimeClock = KeyTimeCut::Clock;

constexpr uint32_t kRate = 8000;
constexpr uint64_t kBlock = 16000;  // samples of 2 s

struct Arrival
{
    TimeClock::duration afterKey;
    uint64_t samples;
    uint64_t kept;  // of them: 0 dropped, all passed, else its last `kept`
};

// A block handed over whole `afterKey`, of which `kept` samples go out.
std::vector<Arrival> Whole(TimeClock::duration afterKey, uint64_t kept) { return {{afterKey, kBlock, kept}}; }

// A block handed over as 200 buffers of 10 ms at once `afterKey`, of which the first `whole` pass,
// the next keeps its last `part` samples, and the rest are dropped.
std::vector<Arrival> Burst(TimeClock::duration afterKey, size_t whole, uint64_t part = 0)
{
    std::vector<Arrival> burst;
    for (size_t i = 0; i < 200; ++i)
        burst.push_back({afterKey, 80, i < whole ? 80 : (i == whole ? part : 0)});
    return burst;
}

std::vector<Arrival> Then(std::vector<Arrival> a, const std::vector<Arrival>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
}  // namespace

TEST(KeyTimeCut, OfTheFirstBlockAfterTheKeyOnlyTheTimeSinceTheKeyGoesOutAndLaterBlocksPassWhole)
{
    struct Row
    {
        const char* what;
        std::vector<Arrival> arrivals;
    };
    const std::vector<Row> rows = {
        {"a block at the key itself", Whole(0ms, 0)},
        {"a block 5 ms after the key", Whole(5ms, 40)},
        {"a block 0.5 s after the key", Whole(500ms, 4000)},
        {"a block 1.999 s after the key", Whole(1999ms, 15992)},
        {"a block a whole block after the key", Whole(2s, kBlock)},
        {"a block late, 2.3 s after the key", Whole(2300ms, kBlock)},
        {"the next block on time", Then(Whole(700ms, 5600), Whole(2700ms, kBlock))},
        {"the next block 40 ms early, and one after it",
         Then(Then(Whole(700ms, 5600), Whole(2660ms, kBlock)), Whole(4700ms, kBlock))},
        {"the first block 30 ms late, the next on time", Then(Whole(730ms, 5840), Whole(2700ms, kBlock))},
        {"a burst 0.5 s after the key", Burst(500ms, 50)},
        {"a burst whose bound falls inside a buffer", Burst(505ms, 50, 40)},
        {"a burst, then the next block's burst", Then(Burst(1s, 100), Burst(3s, 200))},
        {"a burst at the key itself, then the next", Then(Burst(0ms, 0), Burst(2s, 200))},
    };
    const auto key = TimeClock::time_point{} + 1h;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        KeyTimeCut cut;
        cut.markAt(key, kRate, 2s);
        uint64_t offset = 1000000;  // the stream's count so far
        uint64_t sent = 0;
        for (size_t i = 0; i < row.arrivals.size(); ++i)
        {
            const Arrival& a = row.arrivals[i];
            const uint64_t end = offset + a.samples;
            const KeyCut::Cut result = cut.cut(key + a.afterKey, offset, end, a.samples * 2);
            const Verdict expected = a.kept == 0 ? Verdict::Drop : a.kept == a.samples ? Verdict::Pass : Verdict::Trim;
            EXPECT_EQ(result.verdict, expected) << "buffer " << i;
            if (expected == Verdict::Trim && result.verdict == Verdict::Trim)
            {
                EXPECT_EQ(result.skipBytes, (a.samples - a.kept) * 2) << "buffer " << i;
                EXPECT_EQ(result.first, end - a.kept) << "buffer " << i;
            }
            sent += result.verdict == Verdict::Pass   ? a.samples
                    : result.verdict == Verdict::Trim ? (end - result.first)
                                                      : 0;
            offset = end;
        }
        uint64_t expectedSent = 0;
        for (const Arrival& a : row.arrivals)
            expectedSent += a.kept;
        EXPECT_EQ(sent, expectedSent);
    }
}

TEST(KeyTimeCut, NothingIsBoundWithoutAMarkAndANewKeyBoundsAgain)
{
    const auto key = TimeClock::time_point{} + 1h;
    KeyTimeCut cut;
    EXPECT_EQ(cut.cut(key, 0, kBlock, kBlock * 2).verdict, Verdict::Pass);  // never marked
    cut.markAt(key, 0, 2s);                                                 // a rate not known
    EXPECT_EQ(cut.cut(key, 0, kBlock, kBlock * 2).verdict, Verdict::Pass);
    cut.markAt(key, kRate, 2s);
    EXPECT_EQ(cut.cut(key + 1s, 0, kBlock, kBlock * 2).verdict, Verdict::Trim);
    EXPECT_EQ(cut.cut(key + 3s, kBlock, 2 * kBlock, kBlock * 2).verdict, Verdict::Pass);
    // The next press: its first block is bound again, from its own key.
    const auto next = key + 10s;
    cut.markAt(next, kRate, 2s);
    const KeyCut::Cut again = cut.cut(next + 250ms, 2 * kBlock, 3 * kBlock, kBlock * 2);
    EXPECT_EQ(again.verdict, Verdict::Trim);
    EXPECT_EQ(again.first, 3 * kBlock - 2000);
    cut.clear();  // a new stream, or a source that hands over its audio as it reads it
    EXPECT_EQ(cut.cut(next + 250ms, 0, kBlock, kBlock * 2).verdict, Verdict::Pass);
}
