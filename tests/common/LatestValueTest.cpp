// The value one thread publishes and another reads without waiting.
#include "common/LatestValue.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <thread>

TEST(LatestValue, ReaderGetsTheNewestPublishedValue)
{
    LatestValue<int> value;
    EXPECT_EQ(value.Read(), 0) << "nothing published yet";
    value.Publish(1);
    EXPECT_EQ(value.Read(), 1);
    EXPECT_EQ(value.Read(), 1) << "read again without a new value";
    // Several values between two reads: only the newest counts, whichever slot each went to.
    for (int i = 2; i <= 7; ++i)
        value.Publish(i);
    EXPECT_EQ(value.Read(), 7);
    value.Publish(8);
    EXPECT_EQ(value.Read(), 8);
}

// A value far larger than one memory access: the reader must never see parts of two of them, and
// never an older one after a newer.
TEST(LatestValue, ConcurrentReaderNeverSeesAHalfWrittenOrOlderValue)
{
    using Wide = std::array<uint64_t, 16>;
    constexpr uint64_t kLast = 200000;
    LatestValue<Wide> value;
    std::thread writer([&] {
        for (uint64_t n = 1; n <= kLast; ++n)
        {
            Wide w;
            w.fill(n);
            value.Publish(w);
        }
    });

    uint64_t seen = 0;
    bool whole = true;
    bool ordered = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (seen != kLast && std::chrono::steady_clock::now() < deadline)
    {
        const Wide w = value.Read();
        for (uint64_t part : w)
            whole = whole && part == w[0];
        ordered = ordered && w[0] >= seen;
        seen = w[0];
    }
    writer.join();
    EXPECT_TRUE(whole);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(seen, kLast) << "the last value published reaches the reader";
}
