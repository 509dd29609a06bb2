#pragma once
// Growable byte buffer with separate read and write cursors, and the little-endian codec of the
// UI link: fixed-width integers, bool, float, double and length-prefixed strings.
//
// Reading past the end is not an error: fixed-width readers yield zero and still advance the read
// cursor; ReadString yields an empty string. Callers that need to know whether a payload was
// complete compare GetReadPosition() with GetSize() afterwards.

#include <cstdint>
#include <string>
#include <vector>

class Buffer
{
public:
    Buffer() = default;

    void Clear();
    uint8_t* GetBuffer();
    const uint8_t* GetBuffer() const;
    uint32_t GetSize() const;
    // Bytes held minus the read position; 0 once the read cursor has passed the end.
    uint32_t GetRemaining() const;
    void Resize(uint32_t size);

    void Append(const uint8_t* src, uint32_t len);
    // Copies len bytes from the read position when that many are held; otherwise copies nothing.
    void Read(uint8_t* dst, uint32_t len, bool advance);

    void WriteBool(bool value);
    void WriteInt8(signed char value);
    void WriteUInt8(unsigned char value);
    void WriteInt16(short value);
    void WriteUInt16(unsigned short value);
    void WriteInt32(int value);
    void WriteUInt32(unsigned int value);
    void WriteInt64(int64_t value);
    void WriteUInt64(uint64_t value);
    void WriteFloat(float value);
    void WriteDouble(double value);
    void WriteString(const std::string& value);

    bool ReadBool();
    signed char ReadInt8();
    unsigned char ReadUInt8();
    short ReadInt16();
    unsigned short ReadUInt16();
    int ReadInt32();
    unsigned int ReadUInt32();
    int64_t ReadInt64();
    uint64_t ReadUInt64();
    float ReadFloat();
    double ReadDouble();
    // A count larger than the bytes left after it is malformed: the result is empty and the read
    // cursor moves to the end of the bytes held, so later reads yield zero values.
    std::string ReadString();

    uint32_t GetReadPosition() const { return m_readPosition; }
    uint32_t GetWritePosition() const { return m_writePosition; }
    void SetReadPosition(uint32_t position) { m_readPosition = position; }
    void SetWritePosition(uint32_t position) { m_writePosition = position; }

    // Moves len bytes from offset `from` to offset `to` (ranges may overlap) when to + len lies
    // within the bytes held; otherwise does nothing. The caller keeps from + len within the bytes.
    void MoveData(uint32_t from, uint32_t to, uint32_t len);

private:
    // Makes room for `width` bytes at the write cursor and returns where they go.
    uint8_t* PrepareWrite(uint32_t width);
    void WriteLittleEndian(uint64_t value, uint32_t width);
    // False (cursor advanced, nothing decoded) when fewer than `width` bytes lie at the cursor.
    bool ReadLittleEndian(uint64_t& value, uint32_t width);
    // The next `width` bytes as a number; zero when fewer lie at the cursor.
    uint64_t ReadBits(uint32_t width);

    std::vector<uint8_t> m_buffer;
    uint32_t m_readPosition = 0;
    uint32_t m_writePosition = 0;
};
