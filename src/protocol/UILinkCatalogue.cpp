/*
 * Finds an id by exact name with a linear scan of the compile-time tables, giving no value for an
 * unknown name.
 */
#include "protocol/UILinkCatalogue.h"

namespace UILinkCatalogue
{
std::optional<uint16_t> MessageId(std::string_view name)
{
    const std::optional<Entry> entry = Find(kMessages, name);
    return entry ? std::optional<uint16_t>(entry->id) : std::nullopt;
}

std::optional<uint16_t> DatumId(std::string_view name)
{
    const std::optional<Entry> entry = Find(kDatums, name);
    return entry ? std::optional<uint16_t>(entry->id) : std::nullopt;
}
}
