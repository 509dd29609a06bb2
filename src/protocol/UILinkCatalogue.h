#pragma once
// Names of the UI link's messages and datums, for tools and logs that show them as text.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace UILinkCatalogue
{
struct Entry
{
    uint16_t id;
    std::string_view name;
};

// Every message of the catalogue, in id order.
const std::vector<Entry>& Messages();
// Every datum of the catalogue, in id order.
const std::vector<Entry>& Datums();

// The name, or empty for an id not in the catalogue.
std::string_view MessageName(uint16_t id);
std::string_view DatumName(uint16_t id);

std::optional<uint16_t> MessageId(std::string_view name);
std::optional<uint16_t> DatumId(std::string_view name);
}
