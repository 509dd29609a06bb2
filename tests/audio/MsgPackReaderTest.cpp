// Reading MessagePack off the network: values whose declared array or map sizes cannot fit in the
// datagram are refused before the unpacker allocates for them; genuine values still parse.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vembrel/audio/transport/MsgPackReader.h"
#include "vembrel/audio/transport/MsgPackWriter.h"

namespace
{
bool Parses(const std::vector<uint8_t>& bytes)
{
    MsgPackReader::Unpacked value;
    return value.Parse(bytes.data(), bytes.size());
}
}

TEST(MsgPackReader, DeclaredSizesBeyondTheDatagramAreRefusedBeforeAllocating)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each of these made the unpacker reserve room for billions of elements.
    const std::vector<Case> refused = {
        {"array32 of 2^32-1", {0xdd, 0xff, 0xff, 0xff, 0xff}},
        {"array32 of 2^28 with one element", {0xdd, 0x10, 0x00, 0x00, 0x00, 0x01}},
        {"map32 of 2^31", {0xdf, 0x80, 0x00, 0x00, 0x00, 0x01, 0x02}},
        {"array16 of 65535 inside a fixarray", {0x92, 0x01, 0xdc, 0xff, 0xff, 0x01}},
        {"array32 after a bin8 in a datagram", {0x93, 0x04, 0xc4, 0x02, 0xaa, 0xbb, 0xdd, 0x7f, 0xff, 0xff, 0xff}},
        {"map16 one pair short", {0xde, 0x00, 0x02, 0x01, 0x02, 0x03}},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(Parses(c.bytes)) << c.what;
}

TEST(MsgPackReader, GenuineValuesParseWhateverTheirLayout)
{
    MsgPackWriter w;
    w.Array(5);
    w.Unsigned(4);
    w.Array(3);
    w.Bin(reinterpret_cast<const uint8_t*>("abc"), 3);
    w.Bool(true);
    w.Float64(1.5);
    w.Str(std::string(300, 'x'));  // str16
    w.Array(0);
    w.Signed(-70000);
    std::vector<uint8_t> bytes(w.Data(), w.Data() + w.Size());
    EXPECT_TRUE(Parses(bytes));
    bytes.push_back(0xdd);  // bytes after the first value are not part of it
    EXPECT_TRUE(Parses(bytes));

    // An array16 and a map16 exactly as long as their elements.
    EXPECT_TRUE(Parses({0xdc, 0x00, 0x03, 0x01, 0x02, 0x03}));
    EXPECT_TRUE(Parses({0xde, 0x00, 0x01, 0xa1, 'k', 0xc0}));
    // Truncated values are incomplete, not errors of their sizes: still no value.
    EXPECT_FALSE(Parses({0x92, 0x01}));
    EXPECT_FALSE(Parses({0xc4, 0x05, 0x01}));
}
