#include "protocol/VembrelUIProtocol.h"

#include <ctime>
#include <exception>

#include "common/Buffer.h"
#include "common/LogUtility.h"
#include "common/TCPBufferedConnection.h"
#include "protocol/UILinkCatalogue.h"
#include "protocol/UILinkDefaults.h"

std::atomic<VembrelUIProtocol::SimulatorType> VembrelUIProtocol::m_simulatorType{SIMULATOR_UNKNOWN};

namespace
{
Buffer StartMessage(uint16_t id)
{
    Buffer payload;
    payload.WriteUInt16(id);
    return payload;
}

// One field in its wire form. Each C++ type has one form, and other types do not convert, so a
// writer states the width of every field it sends.
void WriteField(Buffer& b, const std::string& value) { b.WriteString(value); }
void WriteField(Buffer& b, bool value) { b.WriteBool(value); }
void WriteField(Buffer& b, uint8_t value) { b.WriteUInt8(value); }
void WriteField(Buffer& b, uint16_t value) { b.WriteUInt16(value); }
void WriteField(Buffer& b, uint32_t value) { b.WriteUInt32(value); }
void WriteField(Buffer& b, uint64_t value) { b.WriteUInt64(value); }
void WriteField(Buffer& b, double value) { b.WriteDouble(value); }
template <typename T>
void WriteField(Buffer&, T) = delete;

// The payload of message `id` with its fields in order.
template <typename... Fields>
Buffer Frame(uint16_t id, const Fields&... fields)
{
    Buffer payload = StartMessage(id);
    (WriteField(payload, fields), ...);
    return payload;
}

// The spare byte of the transponder commands.
constexpr uint8_t kSpare = 0;

uint64_t CalendarSeconds() { return static_cast<uint64_t>(std::time(nullptr)); }

// The UInt16 count of a list message; longer lists are cut rather than sent with a wrapped count.
uint16_t ListCount(size_t size, const char* what)
{
    if (size <= VembrelUIProtocol::MaxListRecords)
        return static_cast<uint16_t>(size);
    sLog->Warn("UI link: %zu %s exceed the list limit, sending the first %zu", size, what,
               VembrelUIProtocol::MaxListRecords);
    return static_cast<uint16_t>(VembrelUIProtocol::MaxListRecords);
}
}

void VembrelUIProtocol::SendPayload(const uint8_t* payload, uint32_t length) const
{
    if (m_connection)
        m_connection->SendBuffer(payload, length);
}

void VembrelUIProtocol::Send(const Buffer& payload) const
{
    SendPayload(payload.GetBuffer(), payload.GetWritePosition());
}

void VembrelUIProtocol::On_SV_AUTHENTICATION_RESPONSE(bool, const std::string&, SimulatorType type)
{
    setSimulatorType(type);
}

// ---- writers ----------------------------------------------------------------------------------

void VembrelUIProtocol::Send_CL_AUTHENTICATION(const std::string& key) const { Send(Frame(CL_AUTHENTICATION, key)); }

void VembrelUIProtocol::Send_CL_NETWORK_CONTROL(bool connect) const
{
    Send(Frame(CL_NETWORK_CONTROL, static_cast<uint64_t>(connect ? 1 : 0)));
}

void VembrelUIProtocol::Send_SV_AUTHENTICATION_RESPONSE(bool accepted) const
{
    Send(Frame(SV_AUTHENTICATION_RESPONSE, static_cast<uint8_t>(accepted ? 1 : 0),
               std::string(UILinkDefaults::PluginVersion), static_cast<uint8_t>(simulatorType() & 0xFF)));
}

void VembrelUIProtocol::Send_CL_TRANSPONDER_TOGGLE() const { Send(Frame(CL_TRANSPONDER_TOGGLE, kSpare)); }
void VembrelUIProtocol::Send_CL_TRANSPONDER_IDENT() const { Send(Frame(CL_TRANSPONDER_IDENT, kSpare)); }

void VembrelUIProtocol::Send_CL_TEXT_MESSAGE(const std::string& to, const std::string& text) const
{
    Send(Frame(CL_TEXT_MESSAGE, to, text));
}

void VembrelUIProtocol::Send_CL_RADIO_TUNE_FREQ(uint8_t radio, uint32_t kHz) const
{
    Send(Frame(CL_RADIO_TUNE_FREQ, radio, kHz));
}

#define TARVELIN_ONE_STRING_WRITER(NAME, ARG) \
    void VembrelUIProtocol::Send_##NAME(const std::string& ARG) const { Send(Frame(NAME, ARG)); }

TARVELIN_ONE_STRING_WRITER(CL_VOICE_SERVER, address)
TARVELIN_ONE_STRING_WRITER(CL_REQUEST_ATIS, station)
TARVELIN_ONE_STRING_WRITER(CL_REQUEST_METAR, station)
TARVELIN_ONE_STRING_WRITER(CL_REQUEST_TAF, station)
TARVELIN_ONE_STRING_WRITER(CL_REQUEST_AIRPORT_ATC, airport)
TARVELIN_ONE_STRING_WRITER(CL_REQUEST_DEL_TEST_AIRCRAFT, callsign)
TARVELIN_ONE_STRING_WRITER(CL_WALLOP, text)
TARVELIN_ONE_STRING_WRITER(CL_REQUEST_INFO, callsign)
TARVELIN_ONE_STRING_WRITER(CL_BROADCAST_MESSAGE, text)
TARVELIN_ONE_STRING_WRITER(SV_ATIS_MESSAGE, text)
TARVELIN_ONE_STRING_WRITER(SV_AIRPORT_ATC, callsign)
#undef TARVELIN_ONE_STRING_WRITER

#define TARVELIN_TWO_STRING_WRITER(NAME, A, B) \
    void VembrelUIProtocol::Send_##NAME(const std::string& A, const std::string& B) const { Send(Frame(NAME, A, B)); }

TARVELIN_TWO_STRING_WRITER(CL_KILL, callsign, reason)
TARVELIN_TWO_STRING_WRITER(SV_ACTIVE_FREQ_TEXT_MESSAGE, message, sender)
TARVELIN_TWO_STRING_WRITER(SV_PRIVATE_MESSAGE, message, sender)
TARVELIN_TWO_STRING_WRITER(SV_WALLOP_MESSAGE, message, sender)
TARVELIN_TWO_STRING_WRITER(SV_BROADCAST_MESSAGE, message, sender)
TARVELIN_TWO_STRING_WRITER(SV_ERROR_MESSAGE, message, sender)
#undef TARVELIN_TWO_STRING_WRITER

void VembrelUIProtocol::Send_CL_REQUEST_ADD_TEST_AIRCRAFT(const std::string& callsign, const std::string& model,
                                                          double longitude, double latitude, int heading) const
{
    Send(Frame(CL_REQUEST_ADD_TEST_AIRCRAFT, callsign, model, longitude, latitude,
               static_cast<uint16_t>(heading & 0xFFFF)));
}

void VembrelUIProtocol::Send_CL_REQUEST_AUDIO_LOCAL_TEST(bool on) const
{
    Send(Frame(CL_REQUEST_AUDIO_LOCAL_TEST, on));
}
void VembrelUIProtocol::Send_CL_PING() const { Send(Frame(CL_PING, CalendarSeconds())); }
void VembrelUIProtocol::Send_CL_PONG() const { Send(Frame(CL_PONG, CalendarSeconds())); }

void VembrelUIProtocol::Send_SV_ATC_LIST(const ATCStationList& stations) const
{
    Buffer b = StartMessage(SV_ATC_LIST);
    const uint16_t count = ListCount(stations.size(), "ATC stations");
    b.WriteUInt16(count);
    for (size_t i = 0; i < count; ++i)
    {
        const SATCListEntry& station = stations[i];
        b.WriteString(station.callsign);
        b.WriteUInt32(station.frequency);
        b.WriteUInt8(station.rating);
        b.WriteString(station.realName);
        b.WriteUInt8(station.facility);
        b.WriteUInt32(station.userId);
        b.WriteUInt32(station.distance);
    }
    Send(b);
}

void VembrelUIProtocol::Send_SV_SELCAL(const std::string& code, const std::string& station, uint32_t kHz) const
{
    Send(Frame(SV_SELCAL, code, station, kHz));
}

void VembrelUIProtocol::Send_SV_AUDIO_DEVICES(const AudioDeviceList& devices) const
{
    Buffer b = StartMessage(SV_AUDIO_DEVICES);
    const uint16_t count = ListCount(devices.size(), "audio devices");
    b.WriteUInt16(count);
    for (size_t i = 0; i < count; ++i)
    {
        // An empty slot in the list still takes its place, as a device with no name and no flags.
        static const AudioDevice none;
        const AudioDevice& device = devices[i] ? *devices[i] : none;
        b.WriteString(device.id);
        b.WriteString(device.name);
        b.WriteUInt8(static_cast<uint8_t>((device.input ? 1 : 0) | (device.output ? 2 : 0)));
        b.WriteUInt8(device.selected ? 1 : 0);
    }
    Send(b);
}

void VembrelUIProtocol::Send_SV_AUDIO_LOCAL_TEST(bool on) const { Send(Frame(SV_AUDIO_LOCAL_TEST, on)); }

void VembrelUIProtocol::Send_DATUM(uint16_t datum, const std::string& value) const { Send(Frame(DATUM, datum, value)); }

// ---- decoding ---------------------------------------------------------------------------------

void VembrelUIProtocol::HandleBuffer(const uint8_t* payload, uint32_t length)
{
    // The payload is only borrowed: decode from a copy.
    Buffer buffer;
    buffer.Append(payload, length);
    buffer.SetReadPosition(0);
    // A payload shorter than the id reads as id 0, which no message has.
    const uint16_t id = buffer.ReadUInt16();
    try
    {
        Dispatch(id, buffer);
    }
    catch (const std::exception& e)
    {
        sLog->Error("UI link: dropped message 0x%04X, its handler failed: %s", id, e.what());
    }
    catch (...)
    {
        sLog->Error("UI link: dropped message 0x%04X, its handler failed", id);
    }
}

// The switch names every message of the catalogue and has no default: a message added to the
// table without a case here fails to build.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
void VembrelUIProtocol::Dispatch(uint16_t id, Buffer& b)
{
    if (!UILinkCatalogue::FindMessage(id))
        return;  // not in the catalogue: dropped without a trace
    switch (static_cast<MessageId>(id))
    {
    case CL_AUTHENTICATION: On_CL_AUTHENTICATION(b.ReadString()); break;
    case CL_NETWORK_CONTROL:
        // Only the low byte of the writer's UInt64 is looked at.
        On_CL_NETWORK_CONTROL(b.ReadUInt8() == 1);
        break;
    case SV_AUTHENTICATION_RESPONSE:
    {
        const bool accepted = b.ReadUInt8() == 1;
        const std::string version = b.ReadString();
        const auto type = static_cast<SimulatorType>(b.ReadUInt8());
        On_SV_AUTHENTICATION_RESPONSE(accepted, version, type);
        break;
    }
    case CL_TRANSPONDER_TOGGLE: On_CL_TRANSPONDER_MODE_TOGGLE(); break;
    case CL_TRANSPONDER_IDENT: On_CL_TRANSPONDER_IDENT(); break;
    case CL_TEXT_MESSAGE:
    {
        const std::string to = b.ReadString();
        const std::string text = b.ReadString();
        On_CL_TEXT_MESSAGE(to, text);
        break;
    }
    case CL_RADIO_TUNE_FREQ:
    {
        const uint8_t radio = b.ReadUInt8();
        const uint32_t kHz = b.ReadUInt32();
        On_CL_RADIO_TUNE_FREQ(radio, kHz);
        break;
    }
    case CL_VOICE_SERVER: On_CL_VOICE_SERVER(b.ReadString()); break;
    case CL_REQUEST_ATIS: On_CL_REQUEST_ATIS(b.ReadString()); break;
    case CL_REQUEST_METAR: On_CL_REQUEST_METAR(b.ReadString()); break;
    case CL_REQUEST_TAF: On_CL_REQUEST_TAF(b.ReadString()); break;
    case CL_REQUEST_AIRPORT_ATC: On_CL_REQUEST_AIRPORT_ATC(b.ReadString()); break;
    case CL_REQUEST_ADD_TEST_AIRCRAFT:
    {
        const std::string callsign = b.ReadString();
        const std::string model = b.ReadString();
        const double longitude = b.ReadDouble();
        const double latitude = b.ReadDouble();
        const int heading = b.ReadUInt16();
        On_CL_REQUEST_ADD_TEST_AIRCRAFT(callsign, model, longitude, latitude, heading);
        break;
    }
    case CL_REQUEST_DEL_TEST_AIRCRAFT: On_CL_REQUEST_DEL_TEST_AIRCRAFT(b.ReadString()); break;
    case CL_REQUEST_AUDIO_LOCAL_TEST: On_CL_REQUEST_AUDIO_LOCAL_TEST(b.ReadBool()); break;
    case CL_WALLOP: On_CL_WALLOP(b.ReadString()); break;
    case CL_KILL:
    {
        const std::string callsign = b.ReadString();
        const std::string reason = b.ReadString();
        On_CL_KILL(callsign, reason);
        break;
    }
    case CL_REQUEST_INFO: On_CL_REQUEST_INFO(b.ReadString()); break;
    case CL_BROADCAST_MESSAGE: On_CL_BROADCAST_MESSAGE(b.ReadString()); break;
    case CL_PING: On_CL_PING(b.ReadUInt64()); break;
    case CL_PONG: On_CL_PONG(b.ReadUInt64()); break;
    case SV_ACTIVE_FREQ_TEXT_MESSAGE:
    case SV_PRIVATE_MESSAGE:
    case SV_WALLOP_MESSAGE:
    case SV_BROADCAST_MESSAGE:
    case SV_ERROR_MESSAGE:
    {
        const std::string message = b.ReadString();
        const std::string sender = b.ReadString();
        if (id == SV_ACTIVE_FREQ_TEXT_MESSAGE)
            On_SV_ACTIVE_FREQ_TEXT_MESSAGE(message, sender);
        else if (id == SV_PRIVATE_MESSAGE)
            On_SV_PRIVATE_MESSAGE(message, sender);
        else if (id == SV_WALLOP_MESSAGE)
            On_SV_WALLOP_MESSAGE(message, sender);
        else if (id == SV_BROADCAST_MESSAGE)
            On_SV_BROADCAST_MESSAGE(message, sender);
        else
            On_SV_ERROR_MESSAGE(message, sender);
        break;
    }
    case SV_ATIS_MESSAGE: On_SV_ATIS_MESSAGE(b.ReadString()); break;
    case SV_ATC_LIST:
    {
        const uint16_t count = b.ReadUInt16();
        ATCStationList stations;
        // The list ends where the payload does, whatever the count says: a short payload makes
        // no empty stations (a record cut short keeps zeros and empty texts for its missing fields).
        for (uint16_t i = 0; i < count && b.GetRemaining() > 0; ++i)
        {
            SATCListEntry station;
            station.callsign = b.ReadString();
            station.frequency = b.ReadUInt32();
            station.rating = b.ReadUInt8();
            station.realName = b.ReadString();
            station.facility = b.ReadUInt8();
            station.userId = b.ReadUInt32();
            station.distance = b.ReadUInt32();
            stations.push_back(std::move(station));
        }
        On_SV_ATC_LIST(stations);
        break;
    }
    case SV_SELCAL:
    {
        const std::string code = b.ReadString();
        const std::string station = b.ReadString();
        const uint32_t kHz = b.ReadUInt32();
        On_SV_SELCAL(code, station, kHz);
        break;
    }
    case SV_AIRPORT_ATC: On_SV_AIRPORT_ATC(b.ReadString()); break;
    case SV_AUDIO_DEVICES:
    {
        const uint16_t count = b.ReadUInt16();
        AudioDeviceList inputs;
        AudioDeviceList outputs;
        for (uint16_t i = 0; i < count && b.GetRemaining() > 0; ++i)
        {
            auto device = std::make_unique<AudioDevice>();
            device->id = b.ReadString();
            device->name = b.ReadString();
            const uint8_t flags = b.ReadUInt8();
            device->selected = b.ReadUInt8() != 0;
            device->input = (flags & 1) != 0;
            device->output = (flags & 2) != 0;
            // A device that can do both is listed once, as an input.
            if (device->input)
                inputs.push_back(std::move(device));
            else if (device->output)
                outputs.push_back(std::move(device));
        }
        On_SV_AUDIO_DEVICES(inputs, outputs);
        break;
    }
    case SV_AUDIO_LOCAL_TEST: On_SV_AUDIO_LOCAL_TEST(b.ReadBool()); break;
    case DATUM:
    {
        const uint16_t datum = b.ReadUInt16();
        const std::string value = b.ReadString();
        On_DATUM(datum, value);
        break;
    }
    }
}
#pragma GCC diagnostic pop
