#include "protocol/UILinkLatestValue.h"

#include "protocol/VembrelUIProtocol.h"

#include <cstring>

namespace
{
using P = VembrelUIProtocol;

uint16_t ReadUInt16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

uint32_t ReadUInt32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
           (static_cast<uint32_t>(at[3]) << 24);
}

enum class Datum : uint8_t
{
    Event,               // every one must arrive
    Value,               // one value: the newest stands for all
    ValuePerFirstField,  // one value per first field (a radio, a callsign)
};

Datum KindOf(uint16_t datum)
{
    switch (datum)
    {
    case P::DATUM_XPDR_IDENT:  // the pilot pressed ident: an event
    case P::DATUM_TCAS_ALERT:  // an aural alert is played on arrival
    // A connect's outcome and the login are read from the states' sequence (connecting, then
    // connected or not; the callsign once logged in), not from the last state alone.
    case P::DATUM_ZARN_NETWORK_STATUS:
    case P::DATUM_NETWORK_CALLSIGN: return Datum::Event;
    case P::DATUM_RADIO_DATA:
    case P::DATUM_RADIO_VOLUME:
    case P::DATUM_AUDIO_EMITTING_STATIONS:
    case P::DATUM_TCAS_TRAFFIC: return Datum::ValuePerFirstField;
    default: return Datum::Value;
    }
}
}

std::string UILinkLatestValue::KeyOf(const uint8_t* payload, uint32_t length)
{
    if (payload == nullptr || length < 2)
        return {};
    const uint16_t id = ReadUInt16(payload);
    switch (id)
    {
    case P::SV_ATC_LIST:
    case P::SV_AUDIO_DEVICES:
    case P::SV_AUDIO_LOCAL_TEST: return std::string(reinterpret_cast<const char*>(payload), 2);
    case P::DATUM: break;
    default: return {};
    }
    // DATUM: UInt16 datum, then the value as a UInt32 length and its text.
    if (length < 8)
        return {};
    const Datum kind = KindOf(ReadUInt16(payload + 2));
    if (kind == Datum::Event)
        return {};
    std::string key(reinterpret_cast<const char*>(payload), 4);
    if (kind == Datum::ValuePerFirstField)
    {
        const uint32_t textLength = ReadUInt32(payload + 4);
        const uint32_t available = length - 8;
        const char* text = reinterpret_cast<const char*>(payload + 8);
        const size_t held = textLength < available ? textLength : available;
        const void* bar = std::memchr(text, '|', held);
        key.append(text, bar ? static_cast<const char*>(bar) - text : held);
    }
    return key;
}

bool UILinkLatestValue::ReadsNoValue(const uint8_t* payload, uint32_t length)
{
    if (payload == nullptr || length < 2)
        return false;
    switch (ReadUInt16(payload))
    {
    case P::CL_PING:
    case P::CL_PONG:
    case P::SV_ACTIVE_FREQ_TEXT_MESSAGE:
    case P::SV_PRIVATE_MESSAGE:
    case P::SV_WALLOP_MESSAGE:
    case P::SV_BROADCAST_MESSAGE:
    case P::SV_ATIS_MESSAGE:
    case P::SV_ERROR_MESSAGE:
    case P::SV_AIRPORT_ATC: return true;
    case P::DATUM: break;
    default: return false;
    }
    if (length < 4)
        return false;
    const uint16_t datum = ReadUInt16(payload + 2);
    return datum == P::DATUM_TCAS_ALERT || datum == P::DATUM_XPDR_IDENT;
}
