#include "protocol/UILinkCatalogue.h"

#include "protocol/VembrelUIProtocol.h"

namespace UILinkCatalogue
{
namespace
{
#define TARVELIN_ENTRY(NAME) Entry{VembrelUIProtocol::NAME, #NAME}

std::string_view Find(const std::vector<Entry>& entries, uint16_t id)
{
    for (const Entry& entry : entries)
        if (entry.id == id)
            return entry.name;
    return {};
}

std::optional<uint16_t> Find(const std::vector<Entry>& entries, std::string_view name)
{
    for (const Entry& entry : entries)
        if (entry.name == name)
            return entry.id;
    return std::nullopt;
}
}

const std::vector<Entry>& Messages()
{
    static const std::vector<Entry> entries{
        TARVELIN_ENTRY(CL_AUTHENTICATION),
        TARVELIN_ENTRY(CL_NETWORK_CONTROL),
        TARVELIN_ENTRY(SV_AUTHENTICATION_RESPONSE),
        TARVELIN_ENTRY(CL_TRANSPONDER_TOGGLE),
        TARVELIN_ENTRY(CL_TRANSPONDER_IDENT),
        TARVELIN_ENTRY(CL_TEXT_MESSAGE),
        TARVELIN_ENTRY(CL_RADIO_TUNE_FREQ),
        TARVELIN_ENTRY(CL_VOICE_SERVER),
        TARVELIN_ENTRY(CL_REQUEST_ATIS),
        TARVELIN_ENTRY(CL_REQUEST_METAR),
        TARVELIN_ENTRY(CL_REQUEST_TAF),
        TARVELIN_ENTRY(CL_REQUEST_AIRPORT_ATC),
        TARVELIN_ENTRY(CL_REQUEST_ADD_TEST_AIRCRAFT),
        TARVELIN_ENTRY(CL_REQUEST_DEL_TEST_AIRCRAFT),
        TARVELIN_ENTRY(CL_REQUEST_AUDIO_LOCAL_TEST),
        TARVELIN_ENTRY(CL_WALLOP),
        TARVELIN_ENTRY(CL_KILL),
        TARVELIN_ENTRY(CL_REQUEST_INFO),
        TARVELIN_ENTRY(CL_BROADCAST_MESSAGE),
        TARVELIN_ENTRY(CL_PING),
        TARVELIN_ENTRY(CL_PONG),
        TARVELIN_ENTRY(SV_ACTIVE_FREQ_TEXT_MESSAGE),
        TARVELIN_ENTRY(SV_PRIVATE_MESSAGE),
        TARVELIN_ENTRY(SV_WALLOP_MESSAGE),
        TARVELIN_ENTRY(SV_BROADCAST_MESSAGE),
        TARVELIN_ENTRY(SV_ATIS_MESSAGE),
        TARVELIN_ENTRY(SV_ERROR_MESSAGE),
        TARVELIN_ENTRY(SV_ATC_LIST),
        TARVELIN_ENTRY(SV_SELCAL),
        TARVELIN_ENTRY(SV_AIRPORT_ATC),
        TARVELIN_ENTRY(SV_AUDIO_DEVICES),
        TARVELIN_ENTRY(SV_AUDIO_LOCAL_TEST),
        TARVELIN_ENTRY(DATUM),
    };
    return entries;
}

const std::vector<Entry>& Datums()
{
    static const std::vector<Entry> entries{
        TARVELIN_ENTRY(DATUM_XPDR_CODE_A),
        TARVELIN_ENTRY(DATUM_XPDR_MODE),
        TARVELIN_ENTRY(DATUM_XPDR_IDENT),
        TARVELIN_ENTRY(DATUM_RADIO_DATA),
        TARVELIN_ENTRY(DATUM_RADIO_ACTIVEINDEX),
        TARVELIN_ENTRY(DATUM_RADIO_DUAL_RECEIVE),
        TARVELIN_ENTRY(DATUM_POSITION_ATTITUDE),
        TARVELIN_ENTRY(DATUM_ZARN_NETWORK_STATUS),
        TARVELIN_ENTRY(DATUM_ZARN_CREDENTIALS),
        TARVELIN_ENTRY(DATUM_ZARN_USE_VOICE),
        TARVELIN_ENTRY(DATUM_FLIGHT_PLAN),
        TARVELIN_ENTRY(DATUM_AC_LABEL),
        TARVELIN_ENTRY(DATUM_NETWORK_CALLSIGN),
        TARVELIN_ENTRY(DATUM_TCAS_TRAFFIC),
        TARVELIN_ENTRY(DATUM_TCAS_ALERT),
        TARVELIN_ENTRY(DATUM_ZARN_KIV),
        TARVELIN_ENTRY(DATUM_RADIO_VOICE_STATUS),
        TARVELIN_ENTRY(DATUM_RADIO_VOLUME),
        TARVELIN_ENTRY(DATUM_AUDIO_INPUT),
        TARVELIN_ENTRY(DATUM_AUDIO_OUTPUT),
        TARVELIN_ENTRY(DATUM_AUDIO_PTT),
        TARVELIN_ENTRY(DATUM_AUDIO_EFFECTS),
        TARVELIN_ENTRY(DATUM_AUDIO_EMITTING_STATIONS),
    };
    return entries;
}

#undef TARVELIN_ENTRY

std::string_view MessageName(uint16_t id) { return Find(Messages(), id); }
std::string_view DatumName(uint16_t id) { return Find(Datums(), id); }
std::optional<uint16_t> MessageId(std::string_view name) { return Find(Messages(), name); }
std::optional<uint16_t> DatumId(std::string_view name) { return Find(Datums(), name); }
}
