#pragma once
// What the plugin core tells every authenticated user interface at once. The UI link implements
// it (UILinkBroadcaster); the owner of the core hands it to the hub, the traffic events and the
// session. Callable from any thread.

#include "protocol/AudioDevice.h"
#include "protocol/SATCListEntry.h"

#include <cstdint>
#include <string>
#include <vector>

// Each broadcast: its message name, its parameters, and the arguments that pass them on.
#define TARVELIN_UI_BROADCASTS(X)                                                                                    \
    X(SV_ACTIVE_FREQ_TEXT_MESSAGE, (const std::string& text, const std::string& sender), (text, sender))             \
    X(SV_PRIVATE_MESSAGE, (const std::string& text, const std::string& sender), (text, sender))                      \
    X(SV_WALLOP_MESSAGE, (const std::string& text, const std::string& sender), (text, sender))                       \
    X(SV_BROADCAST_MESSAGE, (const std::string& text, const std::string& sender), (text, sender))                    \
    X(SV_ATIS_MESSAGE, (const std::string& text), (text))                                                            \
    X(SV_ERROR_MESSAGE, (const std::string& text, const std::string& sender), (text, sender))                        \
    X(SV_ATC_LIST, (const std::vector<SATCListEntry>& stations), (stations))                                         \
    X(SV_SELCAL, (const std::string& code, const std::string& station, uint32_t kHz), (code, station, kHz))          \
    X(SV_AIRPORT_ATC, (const std::string& text), (text))                                                             \
    X(SV_AUDIO_DEVICES, (const AudioDeviceList& devices), (devices))                                                 \
    X(SV_AUDIO_LOCAL_TEST, (bool on), (on))                                                                          \
    X(DATUM_XPDR_CODE_A, (uint16_t squawk), (squawk))                                                                \
    X(DATUM_XPDR_MODE, (uint8_t mode), (mode))                                                                       \
    X(DATUM_XPDR_IDENT, (), ())                                                                                      \
    X(DATUM_RADIO_DATA, (uint8_t radio, uint32_t kHz, const std::string& station), (radio, kHz, station))            \
    X(DATUM_RADIO_ACTIVEINDEX, (uint8_t radio), (radio))                                                             \
    X(DATUM_RADIO_DUAL_RECEIVE, (bool on), (on))                                                                     \
    X(DATUM_RADIO_VOLUME, (uint8_t radio, uint8_t volume), (radio, volume))                                          \
    X(DATUM_POSITION_ATTITUDE,                                                                                       \
      (double latitude, double longitude, double altitude, double pitch, double bank, double heading, bool onGround, \
       double pressureAltitude),                                                                                     \
      (latitude, longitude, altitude, pitch, bank, heading, onGround, pressureAltitude))                             \
    X(DATUM_ZARN_NETWORK_STATUS, (uint8_t state), (state))                                                           \
    X(DATUM_FLIGHT_PLAN, (const std::string& plan), (plan))                                                          \
    X(DATUM_AC_LABEL, (bool on), (on))                                                                               \
    X(DATUM_NETWORK_CALLSIGN, (const std::string& callsign), (callsign))                                             \
    X(DATUM_TCAS_TRAFFIC,                                                                                            \
      (const std::string& callsign, double latitude, double longitude, int altitude, int groundSpeed, int heading,   \
       int verticalSpeed, const std::string& transponder, const std::string& level),                                 \
      (callsign, latitude, longitude, altitude, groundSpeed, heading, verticalSpeed, transponder, level))            \
    X(DATUM_TCAS_ALERT, (int code), (code))                                                                          \
    X(DATUM_RADIO_VOICE_STATUS, (bool connected, bool transmitting, const std::vector<bool>& receiving),             \
      (connected, transmitting, receiving))                                                                          \
    X(DATUM_AUDIO_EFFECTS, (bool on), (on))                                                                          \
    X(DATUM_AUDIO_EMITTING_STATIONS, (uint8_t radio, const std::vector<std::string>& stations), (radio, stations))

class IUIBroadcaster
{
public:
    virtual ~IUIBroadcaster() = default;

#define TARVELIN_DECLARE_BROADCAST(Name, Params, Args) virtual void Broadcast_##Name Params = 0;
    TARVELIN_UI_BROADCASTS(TARVELIN_DECLARE_BROADCAST)
#undef TARVELIN_DECLARE_BROADCAST
};

// Tells nobody: for a part that runs without user interfaces (a session before the core installs
// the UI link's broadcaster, a test).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class NullUIBroadcaster final : public IUIBroadcaster
{
public:
#define TARVELIN_IGNORE_BROADCAST(Name, Params, Args) \
    void Broadcast_##Name Params override {}
    TARVELIN_UI_BROADCASTS(TARVELIN_IGNORE_BROADCAST)
#undef TARVELIN_IGNORE_BROADCAST
};
#pragma GCC diagnostic pop
