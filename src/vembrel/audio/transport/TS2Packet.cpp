/*
 * Writes packets byte by byte into a caller's buffer, low byte first, and computes or checks the
 * CRC-32 they carry. Fields go out in the order they are streamed: CRC marks where the checksum
 * belongs, and END, streamed last, fills it in over everything written. Bytes beyond the capacity
 * are counted but not stored, so length() tells the caller when the buffer was too small.
 */
#include "vembrel/audio/transport/TS2Packet.h"

#include <algorithm>
#include <array>

namespace TS2
{
namespace
{
const std::array<uint32_t, 256>& CrcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n)
        {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}
}  // namespace

uint32_t Crc32(const uint8_t* data, size_t length)
{
    const auto& table = CrcTable();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

bool CrcHolds(const uint8_t* data, size_t length, size_t at)
{
    if (at + 4 > length)
        return false;
    const auto& table = CrcTable();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
    {
        // The field counts as zero here, just as END sums the packet while the field still holds
        // zeros.
        const uint8_t byte = i >= at && i < at + 4 ? 0 : data[i];
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    }
    const uint32_t stored = static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
                            static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
    return (crc ^ 0xFFFFFFFFu) == stored;
}

Packet& Packet::operator<<(uint8_t v)
{
    put(v);
    return *this;
}

Packet& Packet::operator<<(uint16_t v)
{
    put(static_cast<uint8_t>(v));
    put(static_cast<uint8_t>(v >> 8));
    return *this;
}

Packet& Packet::operator<<(uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        put(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
}

Packet& Packet::operator<<(const STR& s)
{
    // The field takes width + 1 bytes whatever the text: "abc" with width 5 becomes 03 61 62 63 00
    // 00.
    const size_t used = std::min(s.text.size(), s.width);
    put(static_cast<uint8_t>(used));
    for (size_t i = 0; i < s.width; ++i)
        put(i < used ? static_cast<uint8_t>(s.text[i]) : 0);
    return *this;
}

Packet& Packet::operator<<(CRC)
{
    m_crcPosition = m_length;
    m_wantCrc = true;
    return *this << uint32_t{0};
}

Packet& Packet::operator<<(END)
{
    // A packet that outgrew the buffer gets no CRC, since the reserved field may lie past its end.
    if (m_wantCrc && m_length <= m_capacity)
    {
        std::fill_n(m_buffer + m_crcPosition, 4, 0);
        const uint32_t crc = Crc32(m_buffer, m_length);
        for (int i = 0; i < 4; ++i)
            m_buffer[m_crcPosition + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
    return *this;
}
}  // namespace TS2
