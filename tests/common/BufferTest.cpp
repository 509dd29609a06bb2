// Byte layouts of the UI link codec: golden bytes, reads past the end and cursor rules.
#include "common/Buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Pins the byte format and cursor rules of Buffer by comparing its contents and results with
// literal bytes. Writers store little-endian values at a write cursor, while readers consume from
// a separate read cursor, so one buffer can be written and then read back without a rewind. Bytes
// copies the whole contents out for comparison, and FromBytes builds a buffer from raw bytes, so
// the decoding tests do not lean on the writers. Each test makes its own buffers and shares no
// state with the others.
std::vector<uint8_t> Bytes(const Buffer& buffer)
{
    return std::vector<uint8_t>(buffer.GetBuffer(), buffer.GetBuffer() + buffer.GetSize());
}

// Append leaves the read cursor at 0, so the first read starts at the first byte given.
Buffer FromBytes(const std::vector<uint8_t>& bytes)
{
    Buffer buffer;
    buffer.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return buffer;
}
}  // namespace

TEST(Buffer, NewBufferIsEmpty)
{
    Buffer buffer;
    EXPECT_EQ(buffer.GetSize(), 0u);
    EXPECT_EQ(buffer.GetReadPosition(), 0u);
    EXPECT_EQ(buffer.GetWritePosition(), 0u);
    EXPECT_EQ(buffer.GetRemaining(), 0u);
}

TEST(Buffer, WritersProduceLittleEndianGoldenBytes)
{
    Buffer b;
    b.WriteBool(true);
    b.WriteBool(false);
    // In two's complement -2 is 0xFE followed by 0xFF bytes, so a wrong width or byte order in a
    // signed writer shows in the result.
    b.WriteInt8(-2);
    b.WriteUInt8(0xAB);
    b.WriteInt16(-2);
    b.WriteUInt16(0x0102);
    b.WriteInt32(-2);
    b.WriteUInt32(0x01020304);
    b.WriteInt64(-2);
    b.WriteUInt64(0x0102030405060708ULL);
    b.WriteFloat(1.0f);
    b.WriteDouble(1.0);
    // A string is a 32-bit byte count followed by its bytes without a terminator; the empty string
    // is therefore four zero bytes.
    b.WriteString("abc");
    b.WriteString("");
    const std::vector<uint8_t> expected = {
        0x01, 0x00,                                      // bools
        0xFE, 0xAB,                                      // int8, uint8
        0xFE, 0xFF, 0x02, 0x01,                          // int16, uint16
        0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01,  // int32, uint32
        0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // int64
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // uint64
        0x00, 0x00, 0x80, 0x3F,                          // float 1.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // double 1.0
        0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63,        // "abc"
        0x00, 0x00, 0x00, 0x00,                          // ""
    };
    EXPECT_EQ(Bytes(b), expected);
    // The fields add up to 55 bytes, and the write cursor must stand right behind the last one.
    EXPECT_EQ(b.GetWritePosition(), expected.size());
}

TEST(Buffer, ReadersDecodeGoldenBytes)
{
    // The reads below must follow this order exactly: the unsigned 32-bit and 64-bit values come
    // before the signed ones here, unlike in the writers' test. The string's count of 2 is in
    // bytes, although they form one UTF-8 character.
    Buffer b =
        FromBytes({0x02, 0xFE, 0xAB, 0xFE, 0xFF, 0x02, 0x01, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x08, 0x07,
                   0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0,
                   0xBF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, 0x02, 0x00, 0x00, 0x00, 0xC3, 0xA9});
    EXPECT_TRUE(b.ReadBool());  // any non-zero byte
    EXPECT_EQ(b.ReadInt8(), -2);
    EXPECT_EQ(b.ReadUInt8(), 0xAB);
    EXPECT_EQ(b.ReadInt16(), -2);
    EXPECT_EQ(b.ReadUInt16(), 0x0102);
    EXPECT_EQ(b.ReadUInt32(), 0x01020304u);
    EXPECT_EQ(b.ReadInt32(), -2);
    EXPECT_EQ(b.ReadUInt64(), 0x0102030405060708ULL);
    EXPECT_EQ(b.ReadInt64(), -2);
    EXPECT_EQ(b.ReadFloat(), -1.5f);
    EXPECT_EQ(b.ReadDouble(), 1.0);
    EXPECT_EQ(b.ReadString(), "\xC3\xA9");  // bytes as they are, no conversion
    // Ending exactly at the size shows that the widths consumed by the readers add up to the
    // input.
    EXPECT_EQ(b.GetReadPosition(), b.GetSize());
}

TEST(Buffer, ExtremeValuesRoundTrip)
{
    Buffer b;
    b.WriteInt64(std::numeric_limits<int64_t>::min());
    b.WriteUInt64(std::numeric_limits<uint64_t>::max());
    b.WriteInt16(std::numeric_limits<short>::min());
    b.WriteDouble(-0.0);
    b.WriteDouble(std::numeric_limits<double>::infinity());
    EXPECT_EQ(b.ReadInt64(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(b.ReadUInt64(), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(b.ReadInt16(), std::numeric_limits<short>::min());
    const double negativeZero = b.ReadDouble();
    // -0.0 compares equal to 0.0, so only the sign bit shows that it survived.
    EXPECT_TRUE(std::signbit(negativeZero));
    EXPECT_EQ(b.ReadDouble(), std::numeric_limits<double>::infinity());
}

TEST(Buffer, ReadPastEndYieldsZeroAndStillAdvances)
{
    Buffer b = FromBytes({0x7F});
    // One byte is there but two are needed: the result is 0, not a partial 0x7F, and the cursor
    // still moves by the full width of 2.
    EXPECT_EQ(b.ReadUInt16(), 0);
    EXPECT_EQ(b.GetReadPosition(), 2u);
    EXPECT_EQ(b.ReadUInt8(), 0);
    EXPECT_EQ(b.GetReadPosition(), 3u);
    EXPECT_FALSE(b.ReadBool());
    EXPECT_EQ(b.ReadUInt32(), 0u);
    EXPECT_EQ(b.ReadUInt64(), 0u);
    EXPECT_EQ(b.ReadDouble(), 0.0);
    EXPECT_EQ(b.ReadFloat(), 0.0f);
    EXPECT_EQ(b.ReadString(), "");
    // The read cursor is now far beyond the single byte, yet the remainder is reported as 0 and
    // does not wrap around as an unsigned difference would.
    EXPECT_EQ(b.GetRemaining(), 0u);
}

TEST(Buffer, ReadStringEdgeCases)
{
    Buffer emptyString = FromBytes({0, 0, 0, 0, 0x41});
    EXPECT_EQ(emptyString.ReadString(), "");
    EXPECT_EQ(emptyString.GetReadPosition(), 4u);

    // Only half of the 4-byte count is present. It reads as 0, giving an empty string, and the
    // cursor moves to 4 as for a complete count.
    Buffer twoBytes = FromBytes({1, 0});
    EXPECT_EQ(twoBytes.ReadString(), "");
    EXPECT_EQ(twoBytes.GetReadPosition(), 4u);

    // A count larger than the bytes that follow reads nothing and leaves later reads at zero.
    Buffer malformed = FromBytes({10, 0, 0, 0, 'a', 'b', 'c'});
    EXPECT_EQ(malformed.ReadString(), "");
    EXPECT_EQ(malformed.ReadUInt8(), 0);

    // A count of 0xFFFFFFFF added to cursor 4 wraps to 3 in 32 bits, which would look like a
    // position inside these 5 bytes. A bounds check must not rely on that sum.
    Buffer huge = FromBytes({0xFF, 0xFF, 0xFF, 0xFF, 'a'});
    EXPECT_EQ(huge.ReadString(), "");
    EXPECT_EQ(huge.ReadUInt32(), 0u);
}

TEST(Buffer, WriteBelowEndOverwritesWithoutGrowing)
{
    Buffer b;
    b.Resize(10);
    b.SetWritePosition(0);
    b.WriteUInt16(0xBEEF);
    EXPECT_EQ(b.GetSize(), 10u);
    EXPECT_EQ(b.GetBuffer()[0], 0xEF);
    EXPECT_EQ(b.GetBuffer()[1], 0xBE);
    EXPECT_EQ(b.GetWritePosition(), 2u);

    // Crossing the end grows to exactly what is needed.
    b.SetWritePosition(9);
    // Four bytes from position 9 end at 13: the first replaces the last old byte, and the other
    // three extend the buffer.
    b.WriteUInt32(0x01020304);
    EXPECT_EQ(b.GetSize(), 13u);
    EXPECT_EQ(Bytes(b)[9], 0x04);
    EXPECT_EQ(Bytes(b)[12], 0x01);
}

TEST(Buffer, AppendNullOrEmptyChangesNothing)
{
    Buffer b;
    b.WriteUInt8(1);
    const uint8_t data[] = {9};
    // A null pointer is ignored even with a non-zero length: neither the size nor the write cursor
    // moves.
    b.Append(nullptr, 5);
    b.Append(data, 0);
    EXPECT_EQ(b.GetSize(), 1u);
    EXPECT_EQ(b.GetWritePosition(), 1u);
    b.Append(data, 1);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 9}));
}

TEST(Buffer, ResizeClearAndCursors)
{
    Buffer b;
    b.WriteUInt8(5);
    b.ReadUInt8();
    b.Resize(4);
    // Growing fills the new bytes with zero and leaves both cursors alone; the remainder is then
    // counted from the read cursor, 4 - 1 = 3.
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{5, 0, 0, 0}));
    EXPECT_EQ(b.GetReadPosition(), 1u);
    EXPECT_EQ(b.GetWritePosition(), 1u);
    EXPECT_EQ(b.GetRemaining(), 3u);
    b.Resize(0);
    EXPECT_EQ(b.GetSize(), 0u);
    b.WriteUInt32(7);
    b.Clear();
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(b.GetReadPosition(), 0u);
    EXPECT_EQ(b.GetWritePosition(), 0u);
}

TEST(Buffer, MoveDataChecksDestinationRange)
{
    Buffer b = FromBytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The arguments are source, destination and count: bytes 6 to 9 are copied to the front, and
    // the source bytes keep their values.
    b.MoveData(6, 0, 4);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{6, 7, 8, 9, 4, 5, 6, 7, 8, 9}));
    // 8 + 4 = 12 exceeds the size of 10, so the whole move is dropped; it is neither shortened nor
    // allowed to grow the buffer.
    b.MoveData(0, 8, 4);  // destination past the end: nothing
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{6, 7, 8, 9, 4, 5, 6, 7, 8, 9}));
    // The source 6, 7, 8, 9 must arrive intact at positions 2 to 5. A plain forward byte copy
    // would overwrite 8 and 9 before reading them and give 6, 7, 6, 7.
    b.MoveData(0, 2, 4);  // overlapping ranges
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{6, 7, 6, 7, 8, 9, 6, 7, 8, 9}));
    EXPECT_EQ(b.GetSize(), 10u);
}

TEST(Buffer, ReadWithAndWithoutAdvance)
{
    Buffer b = FromBytes({1, 2, 3});
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // A read is all or nothing here: the 0xEE filler shows that no byte was copied, and the cursor
    // stays although advancing was asked for.
    b.Read(out, 4, true);  // only 3 left
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(b.GetReadPosition(), 0u);
    b.Read(out, 3, false);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(b.GetReadPosition(), 0u);
    b.Read(out, 2, true);
    EXPECT_EQ(b.GetReadPosition(), 2u);
}

TEST(Buffer, CopyCarriesBytesAndCursors)
{
    Buffer a;
    a.WriteUInt32(42);
    // Moves the read cursor off 0, so that a copy which reset its cursors would be noticed.
    a.ReadUInt8();
    Buffer copy = a;
    EXPECT_EQ(copy.GetReadPosition(), 1u);
    EXPECT_EQ(copy.GetWritePosition(), 4u);
    copy.SetReadPosition(0);
    EXPECT_EQ(copy.ReadUInt32(), 42u);
    Buffer moved = std::move(copy);
    EXPECT_EQ(moved.GetSize(), 4u);
}
