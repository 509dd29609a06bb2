#pragma once
// Little-endian writer of TeamSpeak 2 packets over a fixed buffer, with the packet's CRC-32.

#include <cstddef>
#include <cstdint>
#include <string>

namespace TS2
{
// CRC-32 of IEEE 802.3 / zlib (reflected 0xEDB88320, initial 0xFFFFFFFF, final complement).
uint32_t Crc32(const uint8_t* data, size_t length);
// Whether the CRC-32 stored little-endian at `at` is that of the whole packet with the field zeroed.
bool CrcHolds(const uint8_t* data, size_t length, size_t at);

class Packet
{
public:
    // A text in a fixed field: one length byte, the text cut to width, zeros up to width.
    struct STR
    {
        const std::string& text;
        size_t width;
    };
    struct CRC
    {
    };  // reserves the CRC field
    struct END
    {
    };  // fills in the CRC when one was reserved

    Packet(uint8_t* buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {}

    Packet& operator<<(uint8_t v);
    Packet& operator<<(uint16_t v);
    Packet& operator<<(uint32_t v);
    Packet& operator<<(const STR& s);
    Packet& operator<<(CRC);
    Packet& operator<<(END);

    size_t length() const { return m_length; }

private:
    void put(uint8_t v)
    {
        if (m_length < m_capacity)
            m_buffer[m_length] = v;
        ++m_length;
    }

    uint8_t* m_buffer;
    size_t m_capacity;
    size_t m_length = 0;
    size_t m_crcPosition = 0;
    bool m_wantCrc = false;
};
}  // namespace TS2
