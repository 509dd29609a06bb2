#pragma once
// Byte order of the platform, asked by code that lays out multi-byte values.

class EndianUtility
{
public:
    // Determined on the first call and cached; false on little-endian hosts.
    static bool IsPlatformBigEndian();
};
