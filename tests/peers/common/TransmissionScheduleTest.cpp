// When a recorded station transmits: at once when someone first listens, then once a period, and
// sooner when asked.

#include "TransmissionSchedule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace
{
// Polls `condition` until it holds or `limit` passes.
template <typename F>
bool WaitFor(F condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(TransmissionSchedule, BeginsWhenSomeoneListensAndAgainWhenAskedWithoutWaitingOutThePeriod)
{
    std::atomic<bool> listening{false};
    std::atomic<int> sent{0};
    TransmissionSchedule schedule;
    schedule.start(
        "test-schedule", {1h, 5ms}, [&] { return listening.load(); }, [&] { ++sent; });

    EXPECT_FALSE(WaitFor([&] { return schedule.transmissions() > 0; }, 50ms)) << "nobody listens yet";
    listening = true;
    ASSERT_TRUE(WaitFor([&] { return schedule.transmissions() == 1; }, 10s));

    schedule.beginNextSoon();
    ASSERT_TRUE(WaitFor([&] { return schedule.transmissions() == 2; }, 10s)) << "an hour's period not waited out";
    schedule.stop();
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(schedule.transmissions(), 2u);
}
}  // namespace
