/*
 * Both the timer's origin and its later readings come from one wall-clock function, so a frozen or
 * shifted clock affects them alike. The state is a set of separate atomics, with no lock around
 * them.
 */
#include "common/SystemUtility.h"

#include <atomic>
#include <chrono>

namespace
{
std::atomic<int64_t> m_timerInitTime{0};
std::atomic<bool> testClockFrozen{false};
std::atomic<int64_t> testClockValue{0};
std::atomic<int64_t> clockOffset{0};
}  // namespace

int64_t SystemUtility::WallMilliseconds()
{
    if (testClockFrozen.load())
        return testClockValue.load();
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // The offset counts only here: a frozen clock returns before it is added.
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() + clockOffset.load();
}

void SystemUtility::InitTimer() { m_timerInitTime.store(WallMilliseconds()); }

int64_t SystemUtility::GetTimerMilliseconds() { return WallMilliseconds() - m_timerInitTime.load(); }

void SystemUtility::SetTestClock(int64_t wallMilliseconds)
{
    // The value goes in before the flag, so a reader that sees the clock frozen never gets the
    // previous value.
    testClockValue.store(wallMilliseconds);
    testClockFrozen.store(true);
}

void SystemUtility::AdvanceTestClock(int64_t milliseconds) { testClockValue.fetch_add(milliseconds); }

void SystemUtility::SetClockOffsetMilliseconds(int64_t offset) { clockOffset.store(offset); }

void SystemUtility::ClearTestClock()
{
    testClockFrozen.store(false);
    clockOffset.store(0);
}
