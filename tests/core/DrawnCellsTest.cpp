// The drawn cells' blocks are heap memory the process keeps only while an aircraft holds a cell:
// once the last cell is given back they go back to the heap, so that a plugin stopped and unloaded
// leaves none of them behind. The program counts the heap blocks alive through its own operator new.
#include "vembrel/core/DrawnCells.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
std::atomic<long> sAlive{0};

// Null when the heap has nothing left.
void* Allocate(std::size_t size) noexcept
{
    void* p = std::malloc(size ? size : 1);
    if (p)
        sAlive.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void* AllocateOrThrow(std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}

void Release(void* p) noexcept
{
    if (!p)
        return;
    sAlive.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

// Every form of the plain (unaligned) heap, so that what one of them gives is freed by its match (the
// sanitizer runtimes define each form on their own). Out of line, as the library's own are.
[[gnu::noinline]] void* operator new(std::size_t size) { return AllocateOrThrow(size); }
[[gnu::noinline]] void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { Release(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { Release(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { Release(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { Release(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace
{
constexpr int kCells = 3000;  // about three blocks

TEST(DrawnCells, TheBlocksGoBackToTheHeapOnceTheLastCellIsBackAndNotBefore)
{
    std::vector<DrawnCell*> cells;
    cells.reserve(kCells);
    // Twice: the pool used once and emptied starts afresh.
    for (int life = 1; life <= 2; ++life)
    {
        const long before = sAlive.load();
        for (int i = 0; i < kCells; ++i)
            cells.push_back(DrawnCells::Take());
        const long whileTaken = sAlive.load();

        // All but one back: the one still held stays usable (the address sanitizer sees a block
        // freed under it), and so do the blocks.
        DrawnCell* const kept = cells[kCells / 2];
        for (DrawnCell* cell : cells)
            if (cell != kept)
                DrawnCells::Give(cell);
        kept->squawk = 7000;
        kept->placement.Publish(DrawnPlacement{48, 11, 1500, 0, 0, 90, false});
        const long whileOneHeld = sAlive.load();

        DrawnCells::Give(kept);
        const long after = sAlive.load();
        cells.clear();

        EXPECT_GT(whileTaken, before) << "life " << life << ": no block made for the cells (kept from before?)";
        EXPECT_GE(whileOneHeld, whileTaken) << "life " << life << ": the blocks went while a cell was held";
        EXPECT_EQ(after, before) << "life " << life << ": heap blocks kept once every cell was back";
    }
}

}  // namespace
