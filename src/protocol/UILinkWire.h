#pragma once
// The wire forms of the UI link's message fields, named as the catalogue's wire column names them
// (UILinkCatalogueTable.h), and the two templates that write and read a message from that column:
// the writers and the dispatch of VembrelUIProtocol are generated with them.

#include <cstdint>
#include <string>
#include <tuple>

#include "common/Buffer.h"

namespace UILinkWire
{
// One field each. Write takes the writer's argument and stores it at the field's width (the
// catalogue states the width, so a wider argument is cut to it); Read yields the decoded value.
struct Bool
{
    static void Write(Buffer& b, bool value) { b.WriteBool(value); }
    static bool Read(Buffer& b) { return b.ReadBool(); }
};

template <typename T, void (Buffer::*Writer)(T), T (Buffer::*Reader)()>
struct Unsigned
{
    template <typename Value>
    static void Write(Buffer& b, Value value)
    {
        (b.*Writer)(static_cast<T>(value));
    }
    static T Read(Buffer& b) { return (b.*Reader)(); }
};
using UInt8 = Unsigned<unsigned char, &Buffer::WriteUInt8, &Buffer::ReadUInt8>;
using UInt16 = Unsigned<unsigned short, &Buffer::WriteUInt16, &Buffer::ReadUInt16>;
using UInt32 = Unsigned<unsigned int, &Buffer::WriteUInt32, &Buffer::ReadUInt32>;
using UInt64 = Unsigned<uint64_t, &Buffer::WriteUInt64, &Buffer::ReadUInt64>;

struct Double
{
    static void Write(Buffer& b, double value) { b.WriteDouble(value); }
    static double Read(Buffer& b) { return b.ReadDouble(); }
};

struct String
{
    static void Write(Buffer& b, const std::string& value) { b.WriteString(value); }
    static std::string Read(Buffer& b) { return b.ReadString(); }
};

// A message of these fields, in wire order after its UInt16 id.
template <typename... Field>
struct Fields
{
    uint16_t id;

    // The payload of the message with these arguments, one per field.
    template <typename... Argument>
    Buffer operator()(const Argument&... arguments) const
    {
        static_assert(sizeof...(Argument) == sizeof...(Field), "one argument per field");
        Buffer payload;
        payload.WriteUInt16(id);
        (Field::Write(payload, arguments), ...);
        return payload;
    }

    // Reads the fields in wire order and calls the handler with them.
    template <typename Object, typename Base, typename... Parameter>
    static void Read(Buffer& b, Object& object, void (Base::*handler)(Parameter...))
    {
        static_assert(sizeof...(Parameter) == sizeof...(Field), "one handler parameter per field");
        // Braces read the fields left to right.
        std::tuple<decltype(Field::Read(b))...> values{Field::Read(b)...};
        std::apply([&](auto&... value) { (object.*handler)(value...); }, values);
    }
};
}
