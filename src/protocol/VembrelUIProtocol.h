#pragma once
// The UI link's message layer, shared by the plugin and the user-interface program: one `Send_`
// writer and one overridable `On_` handler per message and datum, and `HandleBuffer`, which decodes
// a received frame's payload and calls the handler. A connection class derives from both
// TCPBufferedConnection and this class and calls SetConnection(this) in its constructor.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/AudioDevice.h"
#include "protocol/SATCListEntry.h"
#include "protocol/UILinkCatalogueTable.h"

class Buffer;
class TCPBufferedConnection;

class VembrelUIProtocol
{
public:
    // The simulator this process serves. On the wire it is one byte (the value's low byte); the
    // user interface may receive any value.
    enum SimulatorType : uint32_t
    {
        SIMULATOR_UNKNOWN = 0,
        SIMULATOR_XPLANE = 6,
    };

#define TARVELIN_UILINK_ENUMERATOR(NAME, ID, ...) NAME = ID,
    // The messages of the UI link (UILinkCatalogueTable.h).
    enum MessageId : uint16_t
    {
        TARVELIN_UILINK_MESSAGES(TARVELIN_UILINK_ENUMERATOR)
    };

    // Ids of the typed values carried by DATUM; the value is text, fields joined by '|'.
    enum DatumId : uint16_t
    {
        TARVELIN_UILINK_DATUMS(TARVELIN_UILINK_ENUMERATOR)
    };
#undef TARVELIN_UILINK_ENUMERATOR

    // A list message's UInt16 count cannot say more; longer lists are cut to this many records.
    static constexpr size_t MaxListRecords = 0xFFFF;

    // The connection every writer frames its payload through; the derived object itself.
    void SetConnection(TCPBufferedConnection* connection) { m_connection = connection; }

    static void setSimulatorType(SimulatorType type) { m_simulatorType.store(type); }
    static SimulatorType simulatorType() { return m_simulatorType.load(); }

    // Decodes one frame's payload and calls its handler. Never throws: a handler's failure is
    // logged and the frame dropped, so the connection goes on.
    virtual void HandleBuffer(const uint8_t* payload, uint32_t length);

    // One handler per message, called with the decoded fields (UILinkCatalogueTable.h). The base
    // bodies do nothing, but the authentication reply's, which remembers the simulator type. The
    // handler of SV_ATC_LIST may take the records out of the list. On_DATUM takes a DATUM value
    // apart and calls the typed handler below (VembrelUIDatums.cpp): values with too few fields
    // are dropped silently; a number field that does not convert drops the datum with a log line.
#define TARVELIN_UILINK_MESSAGE_HANDLER(NAME, ID, DIRECTION, AUDIENCE, HANDLER, PARAMETERS, ...) \
    virtual void HANDLER PARAMETERS;
    TARVELIN_UILINK_MESSAGES(TARVELIN_UILINK_MESSAGE_HANDLER)
#undef TARVELIN_UILINK_MESSAGE_HANDLER

    // Typed datum handlers, called by On_DATUM; they do nothing here.
#define TARVELIN_UILINK_DATUM_HANDLER(NAME, ID, DIRECTION, AUDIENCE, MINIMUM, PARAMETERS, ...) \
    virtual void On_##NAME PARAMETERS;
    TARVELIN_UILINK_DATUMS(TARVELIN_UILINK_DATUM_HANDLER)
#undef TARVELIN_UILINK_DATUM_HANDLER


    // Writers: each builds one payload and sends it as one frame. Callable from any thread. The
    // regular messages' writers take the handler's parameters (UILinkCatalogueTable.h)...
#define TARVELIN_UILINK_MESSAGE_WRITER(NAME, ID, DIRECTION, AUDIENCE, HANDLER, PARAMETERS, ARGUMENTS, WIRE, ...) \
    TARVELIN_UILINK_IF_REGULAR_##WIRE(void Send_##NAME PARAMETERS const;)
    TARVELIN_UILINK_MESSAGES(TARVELIN_UILINK_MESSAGE_WRITER)
#undef TARVELIN_UILINK_MESSAGE_WRITER
    // ...and the irregular ones take these.
    void Send_CL_NETWORK_CONTROL(bool connect) const;
    void Send_SV_AUTHENTICATION_RESPONSE(bool accepted) const;
    void Send_CL_TRANSPONDER_TOGGLE() const;
    void Send_CL_TRANSPONDER_IDENT() const;
    void Send_CL_PING() const;
    void Send_CL_PONG() const;
    void Send_SV_ATC_LIST(const ATCStationList& stations) const;
    void Send_SV_AUDIO_DEVICES(const AudioDeviceList& devices) const;
    void Send_DATUM(uint16_t datum, const std::string& value) const;

    // Typed datum writers: build the value text and call Send_DATUM.
#define TARVELIN_UILINK_DATUM_WRITER(NAME, ID, DIRECTION, AUDIENCE, MINIMUM, PARAMETERS, ...) \
    void Send_##NAME PARAMETERS const;
    TARVELIN_UILINK_DATUMS(TARVELIN_UILINK_DATUM_WRITER)
#undef TARVELIN_UILINK_DATUM_WRITER

protected:
    // Objects are destroyed through the derived connection type, never through this base. A copy
    // would still send through the original's connection, so there is none.
    VembrelUIProtocol() = default;
    ~VembrelUIProtocol() = default;
    VembrelUIProtocol(const VembrelUIProtocol&) = delete;
    VembrelUIProtocol& operator=(const VembrelUIProtocol&) = delete;

    // Where every writer's payload goes: by default one frame through the connection (nothing
    // without one). Tests and benchmarks capture payloads here.
    virtual void SendPayload(const uint8_t* payload, uint32_t length) const;

private:
    void Send(const Buffer& payload) const;
    // Reads the fields of message `id` from the payload and calls its handler.
    void Dispatch(uint16_t id, Buffer& payload);

    TCPBufferedConnection* m_connection = nullptr;
    static std::atomic<SimulatorType> m_simulatorType;
};
