#include "protocol/VembrelUIProtocol.h"

#include <ctime>
#include <exception>

#include "common/Buffer.h"
#include "common/LogUtility.h"
#include "common/TCPBufferedConnection.h"
#include "protocol/UILinkCatalogue.h"
#include "protocol/UILinkDefaults.h"
#include "protocol/UILinkLatestValue.h"
#include "protocol/UILinkWire.h"

std::atomic<VembrelUIProtocol::SimulatorType> VembrelUIProtocol::m_simulatorType{SIMULATOR_UNKNOWN};

// The wire forms the catalogue's wire column names.
using namespace UILinkWire;

namespace
{
Buffer StartMessage(uint16_t id)
{
    Buffer payload;
    payload.WriteUInt16(id);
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
    if (!m_connection)
        return;
    const std::string key = UILinkLatestValue::KeyOf(payload, length);
    m_connection->SendBuffer(payload, length,
                             QueuedAs{key, key.empty() && !UILinkLatestValue::ReadsNoValue(payload, length)});
}

void VembrelUIProtocol::Send(const Buffer& payload) const
{
    SendPayload(payload.GetBuffer(), payload.GetWritePosition());
}

// ---- base handlers ----------------------------------------------------------------------------

// The regular messages' handlers do nothing until a connection overrides the ones it reads...
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define TARVELIN_UILINK_EMPTY_HANDLER(NAME, ID, DIRECTION, AUDIENCE, HANDLER, PARAMETERS, ARGUMENTS, WIRE, ...) \
    TARVELIN_UILINK_IF_REGULAR_##WIRE(void VembrelUIProtocol::HANDLER PARAMETERS{})
TARVELIN_UILINK_MESSAGES(TARVELIN_UILINK_EMPTY_HANDLER)
#undef TARVELIN_UILINK_EMPTY_HANDLER
#pragma GCC diagnostic pop

// ...and so do the irregular ones', but the authentication reply's, which remembers the simulator
// type, and On_DATUM (VembrelUIDatums.cpp).
void VembrelUIProtocol::On_CL_NETWORK_CONTROL(bool) {}
void VembrelUIProtocol::On_SV_AUTHENTICATION_RESPONSE(bool, const std::string&, SimulatorType type)
{
    setSimulatorType(type);
}
void VembrelUIProtocol::On_CL_TRANSPONDER_MODE_TOGGLE() {}
void VembrelUIProtocol::On_CL_TRANSPONDER_IDENT() {}
void VembrelUIProtocol::On_CL_PING(uint64_t) {}
void VembrelUIProtocol::On_CL_PONG(uint64_t) {}
void VembrelUIProtocol::On_SV_ATC_LIST(ATCStationList&) {}
void VembrelUIProtocol::On_SV_AUDIO_DEVICES(const AudioDeviceList&, const AudioDeviceList&) {}

// ---- writers ----------------------------------------------------------------------------------

// The regular messages' writers: the fields as the catalogue's wire column gives them.
#define TARVELIN_UILINK_REGULAR_WRITER(NAME, ID, DIRECTION, AUDIENCE, HANDLER, PARAMETERS, ARGUMENTS, WIRE, ...) \
    TARVELIN_UILINK_IF_REGULAR_##WIRE(void VembrelUIProtocol::Send_##NAME PARAMETERS const {                     \
        Send(TARVELIN_UILINK_WIRE_##WIRE{NAME}(TARVELIN_UILINK_ARGUMENTS ARGUMENTS));                            \
    })
TARVELIN_UILINK_MESSAGES(TARVELIN_UILINK_REGULAR_WRITER)
#undef TARVELIN_UILINK_REGULAR_WRITER

// The irregular ones.
void VembrelUIProtocol::Send_CL_NETWORK_CONTROL(bool connect) const
{
    Send(Fields<UInt64>{CL_NETWORK_CONTROL}(connect ? 1 : 0));
}

void VembrelUIProtocol::Send_SV_AUTHENTICATION_RESPONSE(bool accepted) const
{
    Send(Fields<UInt8, String, UInt8>{SV_AUTHENTICATION_RESPONSE}(
        accepted ? 1 : 0, std::string(UILinkDefaults::PluginVersion), simulatorType() & 0xFF));
}

void VembrelUIProtocol::Send_CL_TRANSPONDER_TOGGLE() const { Send(Fields<UInt8>{CL_TRANSPONDER_TOGGLE}(kSpare)); }
void VembrelUIProtocol::Send_CL_TRANSPONDER_IDENT() const { Send(Fields<UInt8>{CL_TRANSPONDER_IDENT}(kSpare)); }
void VembrelUIProtocol::Send_CL_PING() const { Send(Fields<UInt64>{CL_PING}(CalendarSeconds())); }
void VembrelUIProtocol::Send_CL_PONG() const { Send(Fields<UInt64>{CL_PONG}(CalendarSeconds())); }

void VembrelUIProtocol::Send_DATUM(uint16_t datum, const std::string& value) const
{
    Send(Fields<UInt16, String>{DATUM}(datum, value));
}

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

// The switch names every message of the catalogue and has no default: the regular messages' cases
// come from the catalogue, and an irregular message added to the table without a case here fails
// to build.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
void VembrelUIProtocol::Dispatch(uint16_t id, Buffer& b)
{
    if (!UILinkCatalogue::FindMessage(id))
        return;  // not in the catalogue: dropped without a trace
    switch (static_cast<MessageId>(id))
    {
#define TARVELIN_UILINK_REGULAR_CASE(NAME, ID, DIRECTION, AUDIENCE, HANDLER, PARAMETERS, ARGUMENTS, WIRE, ...)    \
    TARVELIN_UILINK_IF_REGULAR_##WIRE(case NAME                                                                   \
                                      : TARVELIN_UILINK_WIRE_##WIRE::Read(b, *this, &VembrelUIProtocol::HANDLER); \
                                      break;)
        TARVELIN_UILINK_MESSAGES(TARVELIN_UILINK_REGULAR_CASE)
#undef TARVELIN_UILINK_REGULAR_CASE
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
    case CL_PING: On_CL_PING(b.ReadUInt64()); break;
    case CL_PONG: On_CL_PONG(b.ReadUInt64()); break;
    case DATUM: Fields<UInt16, String>::Read(b, *this, &VembrelUIProtocol::On_DATUM); break;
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
    }
}
#pragma GCC diagnostic pop
