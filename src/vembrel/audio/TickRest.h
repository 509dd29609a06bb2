#pragma once
// The arithmetic of the voice tick's rest, apart from its timer. The tick runs every period while
// anything happens; with nothing to do it sleeps until the protocols' next tick and counts the
// periods it slept through, so the protocols keep their cadence (every `protocolEvery` periods)
// whether the tick rests or not. A wake-up (a key change, received voice) runs the tick between two
// periods: the periods slept through whole are counted, the tick that runs then is not.

#include <chrono>
#include <cstdint>

class TickRest
{
public:
    using Clock = std::chrono::steady_clock;

    TickRest(unsigned protocolEvery, std::chrono::milliseconds period);

    // A tick runs; counted when it ends a period (not a wake-up). True when the protocols tick now.
    bool tick(bool counted);
    // After a tick at `now`: how many periods to sleep. One, unless the tick found nothing to do,
    // then until the protocols' next tick.
    unsigned sleepAfter(bool nothingToDo, Clock::time_point now);
    // The timer is armed for `ticks` periods; returns the arming's number.
    uint64_t arm(unsigned ticks);
    // The timer armed as `arming` fired: false when a wake-up replaced it. Counts the periods it
    // slept through before the tick that ends it.
    bool fired(uint64_t arming);
    // A wake-up at `now`: false when the tick runs every period anyway; else the periods slept
    // through whole are counted and the armed timer no longer counts.
    bool wake(Clock::time_point now);
    // Sleeping longer than one period.
    bool resting() const { return m_ticksArmed > 1; }
    unsigned counter() const { return m_counter; }

private:
    const unsigned m_protocolEvery;
    const std::chrono::milliseconds m_period;
    uint16_t m_counter = 0;  // periods since the protocols last ticked
    unsigned m_ticksArmed = 1;
    uint64_t m_arming = 0;
    Clock::time_point m_lastTickAt;
};
