#pragma once
// The arithmetic of the cut at the push-to-talk key. A capture source numbers the samples it hands
// on by their place in its stream, and the sound server's timing says which place it was taking
// when the key went down and when it went up (see CaptureBoundary): exactly the samples taken
// between the two are sent, whatever the source's block size, however late a sample arrives. A
// buffer wholly outside is dropped, one that straddles a mark loses its part outside. And never
// more than the key has been down: a sound server whose timing runs ahead (a generator that
// renders its next block ahead of time) does not make a hold longer; of a buffer that would, its
// latest samples go out. The buffer that holds the release, or the first one after it, still goes
// on, silent from the release: the transmission's end goes out with it at once instead of waiting
// for a buffer that never comes. Marked from the threads of the key, read on the capture's
// streaming thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>

class KeyCut
{
public:
    enum class Verdict
    {
        Pass,
        Drop,
        Trim,  // keep `keepBytes` from `skipBytes` into the buffer: it then starts at sample `first`;
               // of them, what lies beyond `soundBytes` is made silent
    };

    struct Cut
    {
        Verdict verdict = Verdict::Pass;
        size_t skipBytes = 0;
        size_t keepBytes = 0;
        uint64_t first = 0;
        size_t soundBytes = std::numeric_limits<size_t>::max();
    };

    static constexpr uint64_t kOpenEnd = std::numeric_limits<uint64_t>::max();

    // Nothing to cut: a new stream (its places count from 0 again), or none when the key went down.
    void clear();
    // The key went down when the source was taking sample `place` (of `bytesPerSample` bytes): what
    // comes before it is not sent, and everything after it until the key goes up.
    void markDown(uint64_t place, uint32_t bytesPerSample);
    // The key went up when the source was taking sample `place`, after it had been down for
    // `held` samples' time: nothing from the place on is sent, nor more than `held` in all.
    void markUp(uint64_t place, uint64_t held);
    // On the streaming thread: a buffer that holds samples [first, end) in `size` bytes, when the
    // key has been down for `held` samples' time (its release bounds it once it is up).
    Cut cut(uint64_t first, uint64_t end, size_t size, uint64_t held = kOpenEnd);

private:
    // The buffer [first, end) of `size` bytes reaches the release: it goes on whole, silent from
    // `sound` on, when it is the first to reach this release; else it is dropped.
    Cut closing(uint64_t first, uint64_t keepFrom, uint64_t sound, uint64_t end, size_t size);

    std::atomic<uint64_t> m_from{0};
    std::atomic<uint64_t> m_until{kOpenEnd};
    std::atomic<uint32_t> m_bytesPerSample{0};
    std::atomic<bool> m_bounded{false};  // by the time the key has been down
    std::atomic<uint32_t> m_mark{0};     // a new press's number
    std::atomic<uint32_t> m_upMark{0};   // a new release's number
    // On the streaming thread, for the press it has seen last.
    uint32_t m_seen = 0;
    uint64_t m_passed = 0;
    uint32_t m_closed = 0;  // the release whose end has gone on
};
