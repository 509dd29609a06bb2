// The handles of one kind the host gave out and has not taken back. Every host call checks its handle
// here, and a plugin with thousands of aircraft makes thousands of such calls a frame: the handles sit
// in one flat table (open addressing, linear probing), so that a check is mostly one memory access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace standin
{

class HandleSet
{
public:
    bool Contains(const void* handle) const
    {
        if (!handle || m_slots.empty())
            return false;
        for (size_t i = Home(handle);; i = Next(i))
        {
            if (m_slots[i] == handle)
                return true;
            if (!m_slots[i])
                return false;
        }
    }

    void Insert(const void* handle)
    {
        if (!handle || Contains(handle))
            return;
        if (2 * (m_size + 1) > m_slots.size())
            Grow();
        size_t i = Home(handle);
        while (m_slots[i])
            i = Next(i);
        m_slots[i] = handle;
        ++m_size;
    }

    void Erase(const void* handle)
    {
        if (!handle || m_slots.empty())
            return;
        size_t i = Home(handle);
        while (m_slots[i] != handle)
        {
            if (!m_slots[i])
                return;
            i = Next(i);
        }
        // Moves later members of the run back into the gap, so that no search stops short of them.
        size_t gap = i;
        for (size_t j = Next(gap); m_slots[j]; j = Next(j))
        {
            const size_t home = Home(m_slots[j]);
            // A member may fill the gap when its home is not in the cyclic range (gap, j].
            const bool homeAfterGap = gap <= j ? (gap < home && home <= j) : (gap < home || home <= j);
            if (!homeAfterGap)
            {
                m_slots[gap] = m_slots[j];
                gap = j;
            }
        }
        m_slots[gap] = nullptr;
        --m_size;
    }

    size_t Size() const { return m_size; }

private:
    size_t Home(const void* handle) const
    {
        // A page of memory lands at a spread-out place (Fibonacci hashing of its number), and the
        // handles on it stay in address order after it: a plugin that walks its objects in the order
        // it made them finds their handles a few to a cache line instead of one line each.
        const uint64_t address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
        const uint64_t page = address >> 12;
        const size_t base = static_cast<size_t>((page * 0x9E3779B97F4A7C15ull) >> (64 - m_bits));
        return (base + static_cast<size_t>((address >> 7) & 31u)) & (m_slots.size() - 1);
    }

    size_t Next(size_t i) const { return (i + 1) & (m_slots.size() - 1); }

    void Grow()
    {
        std::vector<const void*> old;
        old.swap(m_slots);
        m_bits = m_bits ? m_bits + 1 : 6;
        m_slots.assign(size_t{1} << m_bits, nullptr);
        m_size = 0;
        for (const void* handle : old)
            if (handle)
                Insert(handle);
    }

    std::vector<const void*> m_slots;  // a power of two long, at most half full; null is a free slot
    size_t m_size = 0;
    unsigned m_bits = 0;
};

}  // namespace standin
