/*
 * Encodes and decodes values over one byte vector, with a read cursor and a write cursor that move
 * independently. Writers pass through PrepareWrite, which grows the vector as needed and moves the
 * write cursor; numeric writers reach it through WriteLittleEndian. Numeric readers go through
 * ReadLittleEndian, which moves the read cursor whether or not the bytes were there. Read and
 * ReadString check lengths against the bytes held before copying. There is no locking, so threads
 * sharing a buffer must synchronise outside it.
 */
#include "common/Buffer.h"

#include <cstring>
#include <limits>
#include <stdexcept>

// The cursors must be reset with the bytes: a write position left at 20 would make the next write
// start after 20 zero bytes.
void Buffer::Clear()
{
    m_buffer.clear();
    m_readPosition = 0;
    m_writePosition = 0;
}

uint8_t* Buffer::GetBuffer() { return m_buffer.data(); }
const uint8_t* Buffer::GetBuffer() const { return m_buffer.data(); }
uint32_t Buffer::GetSize() const { return static_cast<uint32_t>(m_buffer.size()); }

uint32_t Buffer::GetRemaining() const
{
    const uint32_t size = GetSize();
    // The comparison comes first because the subtraction is unsigned: with 8 bytes held and the
    // read cursor at 12 it would wrap to a huge count.
    return m_readPosition >= size ? 0 : size - m_readPosition;
}

// Neither cursor moves, so after shrinking they may lie beyond the end; added bytes are zero.
void Buffer::Resize(uint32_t size) { m_buffer.resize(size, 0); }

// Writes overwrite in place and grow the vector only past its end. With 8 bytes held and the
// cursor at 6, a width of 4 gives end 10: the vector grows to 10 and the caller fills offsets 6 to
// 9.
uint8_t* Buffer::PrepareWrite(uint32_t width)
{
    const uint64_t end = static_cast<uint64_t>(m_writePosition) + width;
    if (end > std::numeric_limits<uint32_t>::max())
        throw std::length_error("Buffer: 32-bit size exceeded");
    if (m_buffer.size() < end)
        m_buffer.resize(static_cast<size_t>(end), 0);
    // Taken after the resize, which may move the storage; the pointer holds only until the next
    // growth.
    uint8_t* target = m_buffer.data() + m_writePosition;
    m_writePosition = static_cast<uint32_t>(end);
    return target;
}

// The source must not lie inside this buffer, since PrepareWrite may reallocate before the copy.
void Buffer::Append(const uint8_t* src, uint32_t len)
{
    if (src == nullptr || len == 0)
        return;
    std::memcpy(PrepareWrite(len), src, len);
}

void Buffer::Read(uint8_t* dst, uint32_t len, bool advance)
{
    // Unlike the fixed-width readers, a short read here leaves the cursor where it was, even with
    // advance set.
    if (static_cast<uint64_t>(m_readPosition) + len > m_buffer.size())
        return;
    if (len > 0)
        std::memcpy(dst, m_buffer.data() + m_readPosition, len);
    if (advance)
        m_readPosition += len;
}

// Shifts give the same little-endian bytes on every host, so no byte swapping is needed.
void Buffer::WriteLittleEndian(uint64_t value, uint32_t width)
{
    uint8_t* target = PrepareWrite(width);
    // Lowest byte first: 0x1234 with width 2 is stored as 34 12.
    for (uint32_t i = 0; i < width; ++i)
        target[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool Buffer::ReadLittleEndian(uint64_t& value, uint32_t width)
{
    // Cleared first so that a short read yields zero, which ReadBits passes on.
    value = 0;
    const uint64_t end = static_cast<uint64_t>(m_readPosition) + width;
    const bool available = end <= m_buffer.size();
    if (available)
    {
        // Each byte is widened before the shift, as shifts reach 56 bits for width 8.
        for (uint32_t i = 0; i < width; ++i)
            value |= static_cast<uint64_t>(m_buffer[m_readPosition + i]) << (8 * i);
    }
    m_readPosition = static_cast<uint32_t>(end);  // passes the end on a short read, by design
    return available;
}

void Buffer::WriteBool(bool value) { WriteLittleEndian(value ? 1 : 0, 1); }
void Buffer::WriteInt8(signed char value) { WriteLittleEndian(static_cast<uint8_t>(value), 1); }
void Buffer::WriteUInt8(unsigned char value) { WriteLittleEndian(value, 1); }
void Buffer::WriteInt16(short value) { WriteLittleEndian(static_cast<uint16_t>(value), 2); }
void Buffer::WriteUInt16(unsigned short value) { WriteLittleEndian(value, 2); }
void Buffer::WriteInt32(int value) { WriteLittleEndian(static_cast<uint32_t>(value), 4); }
void Buffer::WriteUInt32(unsigned int value) { WriteLittleEndian(value, 4); }
void Buffer::WriteInt64(int64_t value) { WriteLittleEndian(static_cast<uint64_t>(value), 8); }
void Buffer::WriteUInt64(uint64_t value) { WriteLittleEndian(value, 8); }

void Buffer::WriteFloat(float value)
{
    // The bit pattern is copied, not converted: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    WriteLittleEndian(bits, 4);
}

void Buffer::WriteDouble(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    WriteLittleEndian(bits, 8);
}

// A four-byte length, then the raw bytes without a terminator: "ab" becomes 02 00 00 00 61 62.
void Buffer::WriteString(const std::string& value)
{
    if (value.size() > std::numeric_limits<uint32_t>::max())
        throw std::length_error("Buffer: string too long");
    const auto length = static_cast<uint32_t>(value.size());
    WriteUInt32(length);
    if (length > 0)
        std::memcpy(PrepareWrite(length), value.data(), length);
}

uint64_t Buffer::ReadBits(uint32_t width)
{
    uint64_t value;
    ReadLittleEndian(value, width);
    return value;
}

bool Buffer::ReadBool() { return ReadBits(1) != 0; }
signed char Buffer::ReadInt8() { return static_cast<signed char>(static_cast<uint8_t>(ReadBits(1))); }
unsigned char Buffer::ReadUInt8() { return static_cast<unsigned char>(ReadBits(1)); }
short Buffer::ReadInt16() { return static_cast<short>(static_cast<uint16_t>(ReadBits(2))); }
unsigned short Buffer::ReadUInt16() { return static_cast<unsigned short>(ReadBits(2)); }
int Buffer::ReadInt32() { return static_cast<int>(static_cast<uint32_t>(ReadBits(4))); }
unsigned int Buffer::ReadUInt32() { return static_cast<unsigned int>(ReadBits(4)); }
int64_t Buffer::ReadInt64() { return static_cast<int64_t>(ReadBits(8)); }
uint64_t Buffer::ReadUInt64() { return ReadBits(8); }

float Buffer::ReadFloat()
{
    const auto bits = static_cast<uint32_t>(ReadBits(4));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double Buffer::ReadDouble()
{
    const uint64_t bits = ReadBits(8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string Buffer::ReadString()
{
    uint64_t count;
    if (!ReadLittleEndian(count, 4) || count == 0)
        return std::string();
    // Checked before the string is built, so a corrupt count cannot trigger a huge allocation.
    if (static_cast<uint64_t>(m_readPosition) + count > m_buffer.size())
    {
        m_readPosition = GetSize();  // malformed count: read nothing, later reads yield zero
        return std::string();
    }
    std::string value(reinterpret_cast<const char*>(m_buffer.data() + m_readPosition), static_cast<size_t>(count));
    m_readPosition += static_cast<uint32_t>(count);
    return value;
}

void Buffer::MoveData(uint32_t from, uint32_t to, uint32_t len)
{
    if (static_cast<uint64_t>(to) + len > m_buffer.size())
        return;
    if (static_cast<uint64_t>(from) + len > m_buffer.size())
        return;  // a source beyond the bytes held would read out of bounds
    // memmove, because the two ranges may overlap.
    if (len > 0)
        std::memmove(m_buffer.data() + to, m_buffer.data() + from, len);
}
