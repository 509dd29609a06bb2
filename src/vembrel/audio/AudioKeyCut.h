#pragma once
// The arithmetic of the cut at the push-to-talk key. A capture source numbers the samples it hands
// on by their place in its stream; those it had read when the key went down were said before the
// key and are never sent, whatever the source's block size: a buffer wholly before the mark is
// dropped, one that straddles it loses its front. Marked from the thread of the key, read on the
// capture's streaming thread. CaptureBoundary reads the source's count and cuts the buffers.

#include <atomic>
#include <cstddef>
#include <cstdint>

class KeyCut
{
public:
    enum class Verdict
    {
        Pass,
        Drop,
        Trim,  // drop `skipBytes` from the buffer's front: it then starts at sample `first`
    };

    struct Cut
    {
        Verdict verdict = Verdict::Pass;
        size_t skipBytes = 0;
        uint64_t first = 0;
    };

    // Nothing before the key to cut: a new stream, or no stream when the key went down.
    void clear() { m_staleBefore = 0; }
    // The key went down when the source had read `samples` samples of `bytesPerSample` bytes each.
    void markAt(uint64_t samples, uint32_t bytesPerSample);
    // A buffer that holds samples [first, end) in `size` bytes.
    Cut cut(uint64_t first, uint64_t end, size_t size) const;

private:
    std::atomic<uint64_t> m_staleBefore{0};
    std::atomic<uint32_t> m_bytesPerSample{0};
};
