#include "vembrel/core/DrawnCells.h"

#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace
{

constexpr size_t kCellsPerBlock = 1024;

struct Pool
{
    std::mutex mutex;
    std::vector<std::unique_ptr<DrawnCell[]>> blocks;  // guarded by mutex
    std::vector<DrawnCell*> free;                      // guarded by mutex; the last returned is taken first
    size_t usedInLastBlock = kCellsPerBlock;           // guarded by mutex
    size_t taken = 0;                                  // guarded by mutex
};

// Never destroyed, so that a record let go while the plugin unloads still gives its cell back; it
// holds no memory of the heap once the last cell is back (the plugin unloaded and loaded again
// starts from nothing).
Pool& ThePool()
{
    alignas(Pool) static unsigned char storage[sizeof(Pool)];
    static Pool* pool = new (storage) Pool;
    return *pool;
}

}  // namespace

DrawnCell* DrawnCells::Take()
{
    Pool& pool = ThePool();
    DrawnCell* cell = nullptr;
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        ++pool.taken;
        if (!pool.free.empty())
        {
            cell = pool.free.back();
            pool.free.pop_back();
        }
        else
        {
            if (pool.usedInLastBlock == kCellsPerBlock)
            {
                pool.blocks.push_back(std::make_unique<DrawnCell[]>(kCellsPerBlock));
                pool.usedInLastBlock = 0;
            }
            return &pool.blocks.back()[pool.usedInLastBlock++];
        }
    }
    // A cell given back holds its last owner's values.
    cell->~DrawnCell();
    return new (cell) DrawnCell;
}

void DrawnCells::Give(DrawnCell* cell)
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (--pool.taken > 0)
    {
        pool.free.push_back(cell);
        return;
    }
    std::vector<DrawnCell*>().swap(pool.free);
    std::vector<std::unique_ptr<DrawnCell[]>>().swap(pool.blocks);
    pool.usedInLastBlock = kCellsPerBlock;
}
