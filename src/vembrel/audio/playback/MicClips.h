#pragma once
// The microphone clicks of the radios: clip 0 is the own end-of-transmission click, clips 1 to 5
// end a received transmission. 16-bit signed little-endian samples at 8000 Hz mono.

#include <cstdint>
#include <vector>

namespace MicClips
{
constexpr unsigned kCount = 6;
// Byte lengths of the six clips.
constexpr unsigned kBytes[kCount] = {554, 996, 842, 1340, 938, 976};

// The clip's bytes (made once, the same in every run).
const std::vector<uint8_t>& Clip(unsigned index);
}  // namespace MicClips
