#pragma once
// What the simulator thread reads of a network aircraft every frame, kept for all aircraft side by
// side in blocks that never move: a frame walks the drawn aircraft in the order they were made and
// so reads this memory nearly in order, instead of a line or two in each aircraft's own record
// scattered over the heap.
//
// A cell belongs to one record from the record's construction to its destruction; the cells of
// records gone are handed to new ones. Taking and returning a cell is under a lock of its own,
// which no frame takes.

#include "common/LatestValue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// Where the simulator draws an aircraft: the part of its position a frame reads.
struct DrawnPlacement
{
    double m_latitude = 0;   // degrees, north positive
    double m_longitude = 0;  // degrees, east positive
    double m_altitude = 0;   // feet
    float m_pitch = 0;       // degrees, as reported on the network
    float m_bank = 0;        // degrees, as reported on the network
    float m_heading = 0;     // degrees true, 0..360
    bool m_onGround = false;

    bool operator==(const DrawnPlacement&) const = default;
};

// One aircraft's cell. Its placement is published under the record's lock and read by one thread,
// the simulator's; the other fields are written and read as they come.
struct DrawnCell
{
    // Asks the processor to fetch the cell ahead of the reads.
    void Prefetch() const
    {
        const char* at = reinterpret_cast<const char*>(this);
        for (size_t offset = 0; offset < sizeof(DrawnCell); offset += 64)
            __builtin_prefetch(at + offset);
        __builtin_prefetch(at + sizeof(DrawnCell) - 1);
    }

    std::atomic<uint32_t> planeParams{0};
    std::atomic<int32_t> squawk{0};
    std::atomic<bool> transponderOn{false};
    LatestValue<DrawnPlacement> placement;
};

namespace DrawnCells
{
// A cell as new; the caller owns it until it gives it back.
DrawnCell* Take();
void Give(DrawnCell* cell);
}  // namespace DrawnCells
