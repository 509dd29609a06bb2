// The closable blocking queue between threads.
#include "common/Channel.h"
#include "common/Reactor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Checks Channel as a hand-over queue, first on one thread and then between several. Read takes an
// absolute steady-clock deadline and gives nullopt either when nothing arrives in time or when the
// channel is closed and drained; IsClosedAndEmpty tells the two apart. After Close, Write throws
// and TryWrite returns false, while items already queued can still be read. The last test joins a
// channel to a Reactor in the loop of an owner thread.
TEST(Channel, ItemsComeOutInWriteOrder)
{
    Channel<int> channel;
    channel.Write(1);
    int two = 2;
    channel.Write(two);  // copyable items may be written from an lvalue
    EXPECT_TRUE(channel.TryWrite(3));
    // A deadline of now makes Read a poll: a queued item is returned even though the deadline has
    // been reached.
    for (int expected : {1, 2, 3})
        EXPECT_EQ(channel.Read(Clock::now()), expected);
    EXPECT_EQ(channel.Read(Clock::now()), std::nullopt);
}

TEST(Channel, ReadOnEmptyOpenChannelTimesOut)
{
    Channel<int> channel;
    EXPECT_EQ(channel.Read(Clock::now() - 1s), std::nullopt);  // already past: at once
    const auto start = Clock::now();
    EXPECT_EQ(channel.Read(start + 30ms), std::nullopt);
    // Only the lower bound is checked, since a busy machine may wake the reader much later than 30
    // ms.
    EXPECT_GE(Clock::now() - start, 30ms);
    EXPECT_FALSE(channel.IsClosedAndEmpty());
}

TEST(Channel, CloseDrainsQueuedItemsThenRefusesWriters)
{
    Channel<int> channel;
    channel.Write(1);
    channel.Write(2);
    channel.Write(3);
    channel.Close();
    channel.Close();  // idempotent
    EXPECT_FALSE(channel.IsClosedAndEmpty());

    // Caught by hand because the exception's text is checked as well as its type.
    try
    {
        channel.Write(4);
        FAIL() << "Write on a closed channel must throw";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "tried to write to closed channel");
    }
    EXPECT_FALSE(channel.TryWrite(5));

    const auto farDeadline = Clock::now() + 10s;
    for (int expected : {1, 2, 3})
        EXPECT_EQ(channel.Read(farDeadline), expected);
    // If Read waited for its deadline on a closed, drained channel, this would take about 10 s and
    // break the 1 s limit.
    const auto start = Clock::now();
    EXPECT_EQ(channel.Read(farDeadline), std::nullopt);  // closed and empty: no wait
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_TRUE(channel.IsClosedAndEmpty());
}

TEST(Channel, RefusedMoveOnlyItemStaysWithTheCaller)
{
    Channel<std::unique_ptr<int>> channel;
    channel.Close();
    auto item = std::make_unique<int>(7);
    // std::move is only a cast, so the pointer leaves the caller only if the channel really takes
    // it. A refusal has to come before the move.
    EXPECT_THROW(channel.Write(std::move(item)), std::runtime_error);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(channel.TryWrite(std::move(item)));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(*item, 7);
}

TEST(Channel, MoveOnlyItemsPassThrough)
{
    Channel<std::unique_ptr<std::vector<int>>> channel;
    channel.Write(std::make_unique<std::vector<int>>(3, 9));
    auto item = channel.Read(Clock::now());
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ((*item)->size(), 3u);
}

TEST(Channel, DestructionReleasesQueuedFunctionObjectsWithoutRunningThem)
{
    auto held = std::make_shared<int>(0);
    std::atomic<int> ran{0};
    {
        Channel<std::function<void()>> channel;
        channel.Write([held, &ran] { ++ran; });
        channel.Write([held, &ran] { ++ran; });
        // One reference is held here and one by each queued closure. Leaving the block destroys
        // the channel and brings the count back to 1.
        EXPECT_EQ(held.use_count(), 3);
    }
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(held.use_count(), 1);
}

TEST(Channel, CloseWakesABlockedReader)
{
    Channel<int> channel;
    std::atomic<bool> returned{false};
    std::thread reader([&] {
        EXPECT_EQ(channel.Read(Clock::now() + 30s), std::nullopt);
        returned = true;
    });
    std::this_thread::sleep_for(20ms);  // let the reader block; the assertion does not depend on it
    channel.Close();
    reader.join();
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(channel.IsClosedAndEmpty());
}

TEST(Channel, ManyWritersOneReaderNoItemLostOrDuplicated)
{
    constexpr int writers = 4;
    constexpr int perWriter = 2000;
    Channel<int> channel;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&channel, w] {
            // Writer w owns the values from w * 2000 to w * 2000 + 1999, so each value is unique
            // and names its writer: 4001 / 2000 gives writer 2. Odd steps use Write and even ones
            // TryWrite, mixing both paths.
            for (int i = 0; i < perWriter; ++i)
            {
                if (i % 2)
                    channel.Write(w * perWriter + i);
                else
                    EXPECT_TRUE(channel.TryWrite(w * perWriter + i));
            }
        });
    std::set<int> seen;
    // Starting at -1 lets writer 0's first value, 0, pass the greater-than check.
    std::vector<int> lastPerWriter(writers, -1);
    const auto deadline = Clock::now() + 30s;
    // The deadline turns a lost item into a failed count below instead of an endless loop.
    while (static_cast<int>(seen.size()) < writers * perWriter && Clock::now() < deadline)
    {
        // Short deadlines: items that arrive while a read times out come with a later read.
        auto item = channel.Read(Clock::now() + 1ms);
        if (!item)
            continue;
        EXPECT_TRUE(seen.insert(*item).second) << "duplicate " << *item;
        const int w = *item / perWriter;
        EXPECT_GT(*item, lastPerWriter[w]) << "order of one writer kept";
        lastPerWriter[w] = *item;
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(static_cast<int>(seen.size()), writers * perWriter);
    EXPECT_EQ(channel.Read(Clock::now()), std::nullopt);
}

// The owner loop of a Reactor and a Channel: posted closures and timers run on one thread.
TEST(Channel, OwnerLoopRunsPostedClosuresAndTimersInOrder)
{
    Channel<std::function<void()>> channel;
    // The test thread reads this only after join, so it needs no lock.
    std::vector<std::string> log;  // touched only by the owner thread
    std::thread owner([&] {
        Reactor reactor;
        bool timerArmed = false;
        while (!channel.IsClosedAndEmpty())
        {
            reactor.Update();
            // Waits until the next timer is due; with none armed, 5 ms bounds the wait so the loop
            // comes back to Update and to the closed check.
            const auto deadline = reactor.NextDeadline().value_or(Clock::now() + 5ms);
            // Runs tasks until the deadline passes with nothing queued or the channel is closed
            // and drained. The deadline stays fixed during this inner loop, so a timer armed by a
            // task counts only from the next turn.
            while (auto task = channel.Read(deadline))
            {
                (*task)();
                if (!timerArmed)
                {
                    timerArmed = true;
                    reactor.AddTimeout(int64_t{1}, [&] { log.push_back("timer"); });
                }
            }
        }
        // The channel may be drained before the timer is due. Updating with a time one hour ahead
        // fires it then, and the count of 1 below shows it does not run twice.
        reactor.Update(Clock::now() + 1h);
    });
    for (int i = 0; i < 5; ++i)
        channel.Write([&log, i] { log.push_back("task" + std::to_string(i)); });
    channel.Close();
    owner.join();
    std::vector<std::string> tasks;
    // Where the timer falls among the tasks depends on scheduling, so it is taken out of the order
    // check and counted separately.
    for (const auto& entry : log)
        if (entry != "timer")
            tasks.push_back(entry);
    EXPECT_EQ(tasks, (std::vector<std::string>{"task0", "task1", "task2", "task3", "task4"}));
    EXPECT_EQ(std::count(log.begin(), log.end(), "timer"), 1);
}
