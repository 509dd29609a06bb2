#pragma once
// Checked reads of unpacked MessagePack values: every accessor answers "not that type" instead of
// trusting what came off the network.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <msgpack.h>

namespace MsgPackReader
{
// The elements of an array, or nothing when the object is not an array.
inline std::optional<std::vector<const msgpack_object*>> Array(const msgpack_object& o)
{
    if (o.type != MSGPACK_OBJECT_ARRAY)
        return std::nullopt;
    std::vector<const msgpack_object*> items;
    items.reserve(o.via.array.size);
    for (uint32_t i = 0; i < o.via.array.size; ++i)
        items.push_back(&o.via.array.ptr[i]);
    return items;
}

inline std::optional<std::vector<uint8_t>> Bin(const msgpack_object& o)
{
    if (o.type == MSGPACK_OBJECT_BIN)
        return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(o.via.bin.ptr),
                                    reinterpret_cast<const uint8_t*>(o.via.bin.ptr) + o.via.bin.size);
    return std::nullopt;
}

inline std::optional<std::string> Str(const msgpack_object& o)
{
    if (o.type == MSGPACK_OBJECT_STR)
        return std::string(o.via.str.ptr, o.via.str.size);
    return std::nullopt;
}

inline std::optional<bool> Bool(const msgpack_object& o)
{
    if (o.type == MSGPACK_OBJECT_BOOLEAN)
        return o.via.boolean;
    return std::nullopt;
}

inline std::optional<uint64_t> Unsigned(const msgpack_object& o)
{
    if (o.type == MSGPACK_OBJECT_POSITIVE_INTEGER)
        return o.via.u64;
    return std::nullopt;
}

// Any number as a double (integers of either sign and floats).
inline std::optional<double> Number(const msgpack_object& o)
{
    switch (o.type)
    {
    case MSGPACK_OBJECT_POSITIVE_INTEGER: return static_cast<double>(o.via.u64);
    case MSGPACK_OBJECT_NEGATIVE_INTEGER: return static_cast<double>(o.via.i64);
    case MSGPACK_OBJECT_FLOAT32:
    case MSGPACK_OBJECT_FLOAT64: return o.via.f64;
    default: return std::nullopt;
    }
}

// True when every array and map header of the value that starts the bytes declares no more
// elements than bytes remain to hold them (each element takes at least one byte). msgpack-c
// allocates room for a container's declared size before it reads the elements, so a datagram of a
// few bytes declaring 2^32 elements would otherwise ask for gigabytes.
inline bool DeclaredSizesFit(const uint8_t* data, size_t length)
{
    size_t offset = 0;
    uint64_t pending = 1;  // values still to read
    auto big = [&](int bytes, uint64_t& out) {
        if (length - offset < static_cast<size_t>(bytes))
            return false;
        out = 0;
        for (int i = 0; i < bytes; ++i)
            out = (out << 8) | data[offset++];
        return true;
    };
    while (pending > 0)
    {
        if (offset >= length)
            return true;  // incomplete: the unpacker reports it without allocating
        --pending;
        const uint8_t type = data[offset++];
        uint64_t n = 0;
        uint64_t skip = 0;      // payload bytes after the header
        uint64_t elements = 0;  // values that follow inside a container
        if (type <= 0x7f || type >= 0xe0 || (type >= 0xc0 && type <= 0xc3))
            continue;  // fixints, nil, (never used), false, true
        if (type >= 0x80 && type <= 0x8f)
            elements = 2u * (type & 0x0f);
        else if (type >= 0x90 && type <= 0x9f)
            elements = type & 0x0f;
        else if (type >= 0xa0 && type <= 0xbf)
            skip = type & 0x1f;
        else
        {
            switch (type)
            {
            case 0xc4:
            case 0xd9:
                if (!big(1, n))
                    return true;
                skip = n;
                break;  // bin8, str8
            case 0xc5:
            case 0xda:
                if (!big(2, n))
                    return true;
                skip = n;
                break;  // bin16, str16
            case 0xc6:
            case 0xdb:
                if (!big(4, n))
                    return true;
                skip = n;
                break;  // bin32, str32
            case 0xc7:
                if (!big(1, n))
                    return true;
                skip = n + 1;
                break;  // ext8
            case 0xc8:
                if (!big(2, n))
                    return true;
                skip = n + 1;
                break;  // ext16
            case 0xc9:
                if (!big(4, n))
                    return true;
                skip = n + 1;
                break;  // ext32
            case 0xca: skip = 4; break;
            case 0xcb: skip = 8; break;
            case 0xcc:
            case 0xd0: skip = 1; break;
            case 0xcd:
            case 0xd1: skip = 2; break;
            case 0xce:
            case 0xd2: skip = 4; break;
            case 0xcf:
            case 0xd3: skip = 8; break;
            case 0xd4: skip = 2; break;
            case 0xd5: skip = 3; break;
            case 0xd6: skip = 5; break;
            case 0xd7: skip = 9; break;
            case 0xd8: skip = 17; break;
            case 0xdc:
                if (!big(2, n))
                    return true;
                elements = n;
                break;  // array16
            case 0xdd:
                if (!big(4, n))
                    return true;
                elements = n;
                break;  // array32
            case 0xde:
                if (!big(2, n))
                    return true;
                elements = 2 * n;
                break;  // map16
            case 0xdf:
                if (!big(4, n))
                    return true;
                elements = 2 * n;
                break;             // map32
            default: return true;  // left to the unpacker
            }
        }
        if (skip > length - offset)
            return true;  // incomplete
        offset += static_cast<size_t>(skip);
        pending += elements;
        if (pending > length - offset)
            return false;
    }
    return true;
}

// One unpacked value that frees its zone when it goes.
class Unpacked
{
public:
    Unpacked() { msgpack_unpacked_init(&m_result); }
    ~Unpacked() { msgpack_unpacked_destroy(&m_result); }
    Unpacked(const Unpacked&) = delete;
    Unpacked& operator=(const Unpacked&) = delete;

    // True when the bytes begin with one complete value.
    bool Parse(const uint8_t* data, size_t length)
    {
        if (length == 0 || !DeclaredSizesFit(data, length))
            return false;
        size_t offset = 0;
        return msgpack_unpack_next(&m_result, reinterpret_cast<const char*>(data), length, &offset) ==
               MSGPACK_UNPACK_SUCCESS;
    }
    const msgpack_object& Get() const { return m_result.data; }

private:
    msgpack_unpacked m_result;
};
}  // namespace MsgPackReader
