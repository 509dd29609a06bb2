#pragma once
// The UI link catalogue as data, generated from UILinkCatalogueTable.h: names for tools and logs,
// the direction each message travels, and which messages and datums go to every user interface.
// Every lookup is constexpr, so code can check itself against the catalogue while it compiles.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/UILinkCatalogueTable.h"

namespace UILinkCatalogue
{
enum class Direction : uint8_t
{
    ToPlugin,  // the user interface sends it
    ToUI,      // the plugin sends it
    Both,
};

enum class Audience : uint8_t
{
    OneUI,    // one connection, or none
    EveryUI,  // every authenticated user interface
};

struct Entry
{
    uint16_t id;
    std::string_view name;
    Direction direction;
    Audience audience;
    // The payload after the id (messages) or the value's fields (datums), in wire order.
    std::string_view fields;
    // Datums only: a multi-field value with fewer fields is dropped; 0 for a one-field value.
    size_t minimumFields;
};

#define TARVELIN_UILINK_MESSAGE_ENTRY(NAME, ID, DIRECTION, AUDIENCE, HANDLER, PARAMETERS, ARGUMENTS, WIRE, FIELDS) \
    Entry{ID, #NAME, Direction::DIRECTION, Audience::AUDIENCE, FIELDS, 0},
#define TARVELIN_UILINK_DATUM_ENTRY(NAME, ID, DIRECTION, AUDIENCE, MINIMUM, PARAMETERS, ARGUMENTS, TEXT, FIELDS) \
    Entry{ID, #NAME, Direction::DIRECTION, Audience::AUDIENCE, FIELDS, MINIMUM},

// Every message, in id order.
inline constexpr std::array kMessages{TARVELIN_UILINK_MESSAGES(TARVELIN_UILINK_MESSAGE_ENTRY)};
// Every datum, in id order.
inline constexpr std::array kDatums{TARVELIN_UILINK_DATUMS(TARVELIN_UILINK_DATUM_ENTRY)};

#undef TARVELIN_UILINK_MESSAGE_ENTRY
#undef TARVELIN_UILINK_DATUM_ENTRY

// Lookups return a copy: a sanitizer build does not let pointers into the tables be compared
// while compiling.
template <size_t N>
constexpr std::optional<Entry> Find(const std::array<Entry, N>& entries, uint16_t id)
{
    for (const Entry& entry : entries)
        if (entry.id == id)
            return entry;
    return std::nullopt;
}

template <size_t N>
constexpr std::optional<Entry> Find(const std::array<Entry, N>& entries, std::string_view name)
{
    for (const Entry& entry : entries)
        if (entry.name == name)
            return entry;
    return std::nullopt;
}

constexpr std::optional<Entry> FindMessage(uint16_t id) { return Find(kMessages, id); }
constexpr std::optional<Entry> FindDatum(uint16_t id) { return Find(kDatums, id); }

// The name, or empty for an id not in the catalogue.
constexpr std::string_view MessageName(uint16_t id)
{
    const std::optional<Entry> entry = FindMessage(id);
    return entry ? entry->name : std::string_view();
}
constexpr std::string_view DatumName(uint16_t id)
{
    const std::optional<Entry> entry = FindDatum(id);
    return entry ? entry->name : std::string_view();
}

std::optional<uint16_t> MessageId(std::string_view name);
std::optional<uint16_t> DatumId(std::string_view name);

// A message the plugin sends and a user interface only reads: a user interface sending it is
// refused. False for an id not in the catalogue.
constexpr bool OnlyThePluginSends(uint16_t id)
{
    const std::optional<Entry> entry = FindMessage(id);
    return entry && entry->direction == Direction::ToUI;
}

// Messages and datums the plugin sends to every authenticated user interface.
constexpr bool MessageGoesToEveryUI(uint16_t id)
{
    const std::optional<Entry> entry = FindMessage(id);
    return entry && entry->audience == Audience::EveryUI;
}
constexpr bool DatumGoesToEveryUI(uint16_t id)
{
    const std::optional<Entry> entry = FindDatum(id);
    return entry && entry->audience == Audience::EveryUI;
}

// The fewest '|'-separated fields a multi-field datum needs; 0 for a one-field datum or an id not
// in the catalogue.
constexpr size_t MinimumFields(uint16_t datum)
{
    const std::optional<Entry> entry = FindDatum(datum);
    return entry ? entry->minimumFields : 0;
}

namespace Checks
{
template <size_t N>
constexpr bool IdsAscendAndNamesDiffer(const std::array<Entry, N>& entries)
{
    for (size_t i = 1; i < N; ++i)
        if (entries[i - 1].id >= entries[i].id)
            return false;
    for (size_t i = 0; i < N; ++i)
        for (size_t j = i + 1; j < N; ++j)
            if (entries[i].name == entries[j].name)
                return false;
    return true;
}
static_assert(IdsAscendAndNamesDiffer(kMessages), "message ids must be unique and in ascending order");
static_assert(IdsAscendAndNamesDiffer(kDatums), "datum ids must be unique and in ascending order");
}
}
