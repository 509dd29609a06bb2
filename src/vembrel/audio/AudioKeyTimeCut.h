#pragma once
// The cut by time at the push-to-talk key, for a source that hands over its audio in blocks. Such
// a source's stream plays on while capture rests, so its next block comes at the source's own
// pace after the key; but a block that arrives E after the key covers the whole block's span, up
// to a block before it arrived, and all of it was read after the key (KeyCut passes it). Of the
// first block after the key only its last E may go out: whatever goes out from the key on is never
// more audio than the time since the key, counted over the buffers since the key (a block may come
// whole or as a burst of small buffers). The bound holds for the first block only: a buffer that
// comes half a block after the one before it belongs to a later block, which passes whole, so
// that the jitter of the blocks' arrival never trims a block that is on time. Marked from the
// thread of the key, applied on the capture's streaming thread.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "vembrel/audio/AudioKeyCut.h"

class KeyTimeCut
{
public:
    using Clock = std::chrono::steady_clock;

    // No bound: a source that hands over its audio as it reads it, or no stream.
    void clear() { m_bounded = false; }
    // The key went down at `key` for a source of `rate` samples a second that hands over blocks of
    // `block`.
    void markAt(Clock::time_point key, uint32_t rate, Clock::duration block);
    // A buffer that holds samples [first, end) in `size` bytes arrived at `now`: passed, dropped, or
    // trimmed to its last samples (KeyCut's verdicts).
    KeyCut::Cut cut(Clock::time_point now, uint64_t first, uint64_t end, size_t size);

private:
    std::atomic<bool> m_bounded{false};
    std::atomic<uint32_t> m_mark{0};     // a new key's number
    std::atomic<Clock::rep> m_keyAt{0};  // time since the clock's epoch
    std::atomic<uint32_t> m_rate{0};
    std::atomic<Clock::rep> m_block{0};
    // On the streaming thread, for the mark it has seen last.
    uint32_t m_seen = 0;
    bool m_lifted = false;
    uint64_t m_sent = 0;  // samples passed since the key
    Clock::time_point m_lastArrival{};
    bool m_arrived = false;
};
