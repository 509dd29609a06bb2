#pragma once
// A value that one side publishes and another side reads without either of them waiting: the
// reader always gets the newest complete value, never one half written. Three slots take turns
// (the writer's, the reader's and the one in between); publishing and reading each swap a slot
// with the one in between through one atomic exchange.
//
// Publish may be called from any thread as long as calls never overlap (the caller serialises
// them, e.g. under its own lock); Read belongs to one thread at a time in the same way.

#include <atomic>
#include <cstdint>

template <typename T>
class LatestValue
{
public:
    void Publish(const T& value)
    {
        m_slots[m_back] = value;
        const uint8_t previous = m_middle.exchange(static_cast<uint8_t>(m_back | kFresh), std::memory_order_acq_rel);
        m_back = previous & kSlot;
    }

    // The newest published value, or a value-initialised T before the first Publish.
    T Read()
    {
        if (m_middle.load(std::memory_order_relaxed) & kFresh)
        {
            const uint8_t previous = m_middle.exchange(m_front, std::memory_order_acq_rel);
            m_front = previous & kSlot;
        }
        return m_slots[m_front];
    }

private:
    static constexpr uint8_t kSlot = 3;   // the slot index in m_middle
    static constexpr uint8_t kFresh = 4;  // the slot in between holds a value the reader has not taken

    T m_slots[3]{};
    std::atomic<uint8_t> m_middle{1};
    uint8_t m_back = 0;   // the writer's slot
    uint8_t m_front = 2;  // the reader's slot
};
