// The ticker threads: a tick runs on the ticker's own thread; a tick function that has nothing to do
// for a while is not run meanwhile, the ticks still counted, until it is woken; stopping ends the
// thread at once, also in the middle of a long wait or when the ticker is destroyed while it runs.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <QScopeGuard>

#include "QtTestSupport.h"
#include "yarvik/services/TickerThreads.h"

TEST(TickerThread, TicksOnItsOwnThreadUntilStopped)
{
    ensureApp();
    std::atomic<bool> onTheGuiThread{false};
    QThread* gui = QThread::currentThread();
    TickerThread ticker(5, [&] { onTheGuiThread = onTheGuiThread || QThread::currentThread() == gui; });
    ticker.start();
    ASSERT_TRUE(waitUntil([&] { return ticker.ticks() >= 3; }));
    EXPECT_FALSE(onTheGuiThread);
    ticker.stop();
    EXPECT_TRUE(ticker.wait(5000));
}

TEST(TickerThread, StopEndsTheWaitForAFarTick)
{
    ensureApp();
    std::atomic<int> ran{0};
    TickerThread ticker(60000, [&] { ++ran; });
    ticker.start();
    ASSERT_TRUE(waitUntil([&] { return ticker.isRunning(); }));
    ticker.stop();
    EXPECT_TRUE(ticker.wait(5000));
    EXPECT_EQ(ran, 0);

    // Destroyed while it waits: the ticker stops and joins its thread itself.
    auto running = std::make_unique<TickerThread>(60000, [&] { ++ran; });
    running->start();
    ASSERT_TRUE(waitUntil([&] { return running->isRunning(); }));
    running.reset();
    EXPECT_EQ(ran, 0);
}

TEST(TickerThread, SleepsThroughTicksWithNothingToDoUntilWoken)
{
    ensureApp();
    std::atomic<int> runs{0};
    std::atomic<int> counted{0};
    std::atomic<int> idleMs{100};
    TickerThread ticker(5, [&](int ticksPassed) {
        ++runs;
        counted += ticksPassed;
        return std::chrono::milliseconds(idleMs.load());
    });
    ticker.start();
    const auto stop = qScopeGuard([&] {
        ticker.stop();
        ticker.wait();
    });
    ASSERT_TRUE(waitUntil([&] { return ticker.ticks() >= 60; }));
    EXPECT_LT(runs, ticker.ticks() / 4);
    EXPECT_EQ(counted, ticker.ticks());

    idleMs = 60000;
    const int before = runs;
    ASSERT_TRUE(waitUntil([&] { return runs > before; }));
    idleMs = 0;
    ticker.wakeUp();
    ASSERT_TRUE(waitUntil([&] { return runs > before + 20; }));
}
