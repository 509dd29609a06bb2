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
        if (length == 0)
            return false;
        size_t offset = 0;
        return msgpack_unpack_next(&m_result, reinterpret_cast<const char*>(data), length, &offset) ==
               MSGPACK_UNPACK_SUCCESS;
    }
    const msgpack_object& Get() const { return m_result.data; }

private:
    msgpack_unpacked m_result;
};
}   // namespace MsgPackReader
