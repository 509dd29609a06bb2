#pragma once
// One ATC station as the UI link's station list carries it. The wire order of the fields differs
// from the member order (see VembrelUIProtocol's list writer and reader).

#include <cstdint>
#include <string>
#include <vector>

struct SATCListEntry
{
    std::string callsign;
    uint32_t frequency = 0;  // kHz, e.g. 122800
    std::string realName;
    uint32_t userId = 0;
    uint8_t rating = 0;
    uint8_t facility = 0;
    uint32_t distance = 0;  // nautical miles, rounded

    bool operator==(const SATCListEntry&) const = default;
};

using ATCStationList = std::vector<SATCListEntry>;
