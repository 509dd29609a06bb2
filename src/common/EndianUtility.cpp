/*
 * Finds the host's byte order from the first byte in memory of a two-byte number and answers later
 * calls from two atomics.
 */
#include "common/EndianUtility.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace
{
// Concurrent first calls store the same answer; atomics keep that race benign.
std::atomic<bool> isPlatformBigEndian{false};
std::atomic<bool> isPlatformBigEndianComputed{false};
}  // namespace

bool EndianUtility::IsPlatformBigEndian()
{
    if (!isPlatformBigEndianComputed.load(std::memory_order_acquire))
    {
        // Stored as 01 02 on a big-endian host and as 02 01 on a little-endian one.
        const uint16_t probe = 0x0102;
        uint8_t first = 0;
        std::memcpy(&first, &probe, 1);
        isPlatformBigEndian.store(first == 0x01, std::memory_order_relaxed);
        // Stored last with release: a thread whose acquire load sees true also sees the answer.
        isPlatformBigEndianComputed.store(true, std::memory_order_release);
    }
    return isPlatformBigEndian.load(std::memory_order_relaxed);
}
