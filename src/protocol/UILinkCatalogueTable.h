#pragma once
// The UI link's catalogue, written once: every message and every datum with its id, the way it
// travels, whether the plugin sends it to every user interface, its handler's typed parameters and
// its payload. Generated from these two lists: the message and datum enums, the names, the
// direction checks, the broadcast check, every handler declaration of the message layer (and the
// empty base bodies), the message writers and the message dispatch of the message layer, the
// plugin connection's handler declarations, the user-interface client's datum handler
// declarations, the broadcasts (IUIBroadcaster, UILinkBroadcaster, NullUIBroadcaster), the
// user-interface client's text writers, the test peer's handlers and names, the typed datum writers and the reading of datum values (VembrelUIDatums.cpp). Written by
// hand: the irregular messages' writers, readings and base bodies (wire `Irregular`), the irregular
// datums' writers and readings (text `Irregular`), and every handler's body. A new regular message
// or datum is one new line here and its handlers' bodies.
// Ids and payloads are fixed: peers and stored files rely on them.
//
// X(NAME, id, direction, audience, handler, (parameters), (arguments), wire, fields)
//   direction   ToPlugin: the user interface sends it, the plugin reads it;
//               ToUI: the plugin sends it, the user interface reads it; Both: either side.
//   audience    EveryUI: the plugin sends it to every authenticated user interface (a broadcast);
//               OneUI: to one connection only (the one that asked), or the plugin never sends it.
//   handler     the message layer's handler, called with the decoded fields.
//   parameters  the handler's typed parameters, in order; for a regular message also the writer's
//               and the broadcast's.
//   arguments   the parameters' names, passed on in that order.
//   wire        Fields(...): the payload after the UInt16 id, one wire form of UILinkWire.h per
//               parameter, in order (the writer and the reading follow it);
//               Irregular: the writer, the reading and the base handler's body are written by hand
//               (VembrelUIProtocol.cpp).
//   fields      the payload after the UInt16 id, in words.

#define TARVELIN_UILINK_MESSAGES(X)                                                                                    \
    X(CL_AUTHENTICATION, 0x1000, ToPlugin, OneUI, On_CL_AUTHENTICATION, (const std::string& key), (key),               \
      Fields(String), "String key")                                                                                    \
    X(CL_NETWORK_CONTROL, 0x1001, ToPlugin, OneUI, On_CL_NETWORK_CONTROL, (bool connect), (connect), Irregular,        \
      "UInt64 connect (only the low byte is read)")                                                                    \
    X(SV_AUTHENTICATION_RESPONSE, 0x2000, ToUI, OneUI, On_SV_AUTHENTICATION_RESPONSE,                                  \
      (bool accepted, const std::string& version, SimulatorType type), (accepted, version, type), Irregular,           \
      "UInt8 accepted, String version, UInt8 simulator")                                                               \
    X(CL_TRANSPONDER_TOGGLE, 0x2001, ToPlugin, OneUI, On_CL_TRANSPONDER_MODE_TOGGLE, (), (), Irregular,                \
      "UInt8 spare (not read)")                                                                                        \
    X(CL_TRANSPONDER_IDENT, 0x2002, ToPlugin, OneUI, On_CL_TRANSPONDER_IDENT, (), (), Irregular,                       \
      "UInt8 spare (not read)")                                                                                        \
    X(CL_TEXT_MESSAGE, 0x2010, ToPlugin, OneUI, On_CL_TEXT_MESSAGE, (const std::string& to, const std::string& text),  \
      (to, text), Fields(String, String), "String to, String text")                                                    \
    X(CL_RADIO_TUNE_FREQ, 0x2020, ToPlugin, OneUI, On_CL_RADIO_TUNE_FREQ, (uint8_t radio, uint32_t kHz), (radio, kHz), \
      Fields(UInt8, UInt32), "UInt8 radio, UInt32 kHz")                                                                \
    X(CL_VOICE_SERVER, 0x2021, ToPlugin, OneUI, On_CL_VOICE_SERVER, (const std::string& address), (address),           \
      Fields(String), "String address")                                                                                \
    X(CL_REQUEST_ATIS, 0x2030, ToPlugin, OneUI, On_CL_REQUEST_ATIS, (const std::string& station), (station),           \
      Fields(String), "String station")                                                                                \
    X(CL_REQUEST_METAR, 0x2031, ToPlugin, OneUI, On_CL_REQUEST_METAR, (const std::string& station), (station),         \
      Fields(String), "String station")                                                                                \
    X(CL_REQUEST_TAF, 0x2032, ToPlugin, OneUI, On_CL_REQUEST_TAF, (const std::string& station), (station),             \
      Fields(String), "String station")                                                                                \
    X(CL_REQUEST_AIRPORT_ATC, 0x2033, ToPlugin, OneUI, On_CL_REQUEST_AIRPORT_ATC, (const std::string& airport),        \
      (airport), Fields(String), "String airport")                                                                     \
    X(CL_REQUEST_ADD_TEST_AIRCRAFT, 0x2034, ToPlugin, OneUI, On_CL_REQUEST_ADD_TEST_AIRCRAFT,                          \
      (const std::string& callsign, const std::string& model, double longitude, double latitude, int heading),         \
      (callsign, model, longitude, latitude, heading), Fields(String, String, Double, Double, UInt16),                 \
      "String callsign, String model, Double longitude, Double latitude, UInt16 heading")                              \
    X(CL_REQUEST_DEL_TEST_AIRCRAFT, 0x2035, ToPlugin, OneUI, On_CL_REQUEST_DEL_TEST_AIRCRAFT,                          \
      (const std::string& callsign), (callsign), Fields(String), "String callsign")                                    \
    X(CL_REQUEST_AUDIO_LOCAL_TEST, 0x2036, ToPlugin, OneUI, On_CL_REQUEST_AUDIO_LOCAL_TEST, (bool on), (on),           \
      Fields(Bool), "Bool on")                                                                                         \
    X(CL_WALLOP, 0x2040, ToPlugin, OneUI, On_CL_WALLOP, (const std::string& text), (text), Fields(String),             \
      "String text")                                                                                                   \
    X(CL_KILL, 0x2041, ToPlugin, OneUI, On_CL_KILL, (const std::string& callsign, const std::string& reason),          \
      (callsign, reason), Fields(String, String), "String callsign, String reason")                                    \
    X(CL_REQUEST_INFO, 0x2042, ToPlugin, OneUI, On_CL_REQUEST_INFO, (const std::string& callsign), (callsign),         \
      Fields(String), "String callsign")                                                                               \
    X(CL_BROADCAST_MESSAGE, 0x2043, ToPlugin, OneUI, On_CL_BROADCAST_MESSAGE, (const std::string& text), (text),       \
      Fields(String), "String text")                                                                                   \
    X(CL_PING, 0x2044, ToPlugin, OneUI, On_CL_PING, (uint64_t seconds), (seconds), Irregular,                          \
      "UInt64 seconds since 1970 (the writer reads the clock)")                                                        \
    X(CL_PONG, 0x2045, ToUI, OneUI, On_CL_PONG, (uint64_t seconds), (seconds), Irregular,                              \
      "UInt64 seconds since 1970 (the writer reads the clock)")                                                        \
    X(SV_ACTIVE_FREQ_TEXT_MESSAGE, 0x2100, ToUI, EveryUI, On_SV_ACTIVE_FREQ_TEXT_MESSAGE,                              \
      (const std::string& message, const std::string& sender), (message, sender), Fields(String, String),              \
      "String message, String sender")                                                                                 \
    X(SV_PRIVATE_MESSAGE, 0x2101, ToUI, EveryUI, On_SV_PRIVATE_MESSAGE,                                                \
      (const std::string& message, const std::string& sender), (message, sender), Fields(String, String),              \
      "String message, String sender")                                                                                 \
    X(SV_WALLOP_MESSAGE, 0x2102, ToUI, EveryUI, On_SV_WALLOP_MESSAGE,                                                  \
      (const std::string& message, const std::string& sender), (message, sender), Fields(String, String),              \
      "String message, String sender")                                                                                 \
    X(SV_BROADCAST_MESSAGE, 0x2103, ToUI, EveryUI, On_SV_BROADCAST_MESSAGE,                                            \
      (const std::string& message, const std::string& sender), (message, sender), Fields(String, String),              \
      "String message, String sender")                                                                                 \
    X(SV_ATIS_MESSAGE, 0x2104, ToUI, EveryUI, On_SV_ATIS_MESSAGE, (const std::string& text), (text), Fields(String),   \
      "String text")                                                                                                   \
    X(SV_ERROR_MESSAGE, 0x2105, ToUI, EveryUI, On_SV_ERROR_MESSAGE,                                                    \
      (const std::string& message, const std::string& sender), (message, sender), Fields(String, String),              \
      "String message, String sender")                                                                                 \
    X(SV_ATC_LIST, 0x2200, ToUI, EveryUI, On_SV_ATC_LIST, (ATCStationList & stations), (stations), Irregular,          \
      "UInt16 count, then per station: String callsign, UInt32 kHz, UInt8 rating, String realName, UInt8 facility, "   \
      "UInt32 userId, UInt32 distance")                                                                                \
    X(SV_SELCAL, 0x2201, ToUI, EveryUI, On_SV_SELCAL,                                                                  \
      (const std::string& code, const std::string& station, uint32_t kHz), (code, station, kHz),                       \
      Fields(String, String, UInt32), "String code, String station, UInt32 kHz")                                       \
    X(SV_AIRPORT_ATC, 0x2202, ToUI, EveryUI, On_SV_AIRPORT_ATC, (const std::string& callsign), (callsign),             \
      Fields(String), "String callsign")                                                                               \
    X(SV_AUDIO_DEVICES, 0x2300, ToUI, EveryUI, On_SV_AUDIO_DEVICES,                                                    \
      (const AudioDeviceList& inputs, const AudioDeviceList& outputs), (inputs, outputs), Irregular,                   \
      "UInt16 count, then per device: String id, String name, UInt8 flags (1 input, 2 output), UInt8 selected")        \
    X(SV_AUDIO_LOCAL_TEST, 0x2310, ToUI, EveryUI, On_SV_AUDIO_LOCAL_TEST, (bool on), (on), Fields(Bool), "Bool on")    \
    X(DATUM, 0x3000, Both, OneUI, On_DATUM, (uint16_t datum, const std::string& value), (datum, value), Irregular,     \
      "UInt16 datum, String value (the base handler reads the value: VembrelUIDatums.cpp)")

// The typed values DATUM carries: the value is text, fields joined by '|'.
// X(NAME, id, direction, audience, minimumFields, (parameters), (arguments), text, fields)
//   minimumFields  a multi-field value with fewer fields is dropped; 0: the whole value is one field.
//   parameters     the typed parameters, in order, of the writer Send_NAME, the handler On_NAME and
//                  the broadcast.
//   arguments      the parameters' names, passed on in that order.
//   text           Forms(...): the value's fields, one text form per parameter, in order: Integer
//                  (decimal digits), Decimal, Flag ("1"/"0") or Text (as is); the writer and the
//                  reading follow it (VembrelUIDatums.cpp);
//                  Irregular: an optional or repeated field, or a reading of its own: the writer
//                  and the reading are written by hand (VembrelUIDatums.cpp).
#define TARVELIN_UILINK_DATUMS(X)                                                                                     \
    X(DATUM_XPDR_CODE_A, 0x0100, Both, EveryUI, 0, (uint16_t code), (code), Forms(Integer), "code")                   \
    X(DATUM_XPDR_MODE, 0x0101, ToUI, EveryUI, 0, (uint8_t mode), (mode), Forms(Integer), "mode")                      \
    X(DATUM_XPDR_IDENT, 0x0102, ToUI, EveryUI, 0, (), (), Forms(), "(empty)")                                         \
    X(DATUM_RADIO_DATA, 0x0200, ToUI, EveryUI, 2, (uint8_t radio, uint32_t kHz, const std::string& name),             \
      (radio, kHz, name), Irregular, "radio|kHz|name")                                                                \
    X(DATUM_RADIO_ACTIVEINDEX, 0x0202, Both, EveryUI, 0, (uint8_t radio), (radio), Forms(Integer), "radio")           \
    X(DATUM_RADIO_DUAL_RECEIVE, 0x0203, Both, EveryUI, 0, (bool on), (on), Forms(Flag), "on")                         \
    X(DATUM_POSITION_ATTITUDE, 0x0301, ToUI, EveryUI, 8,                                                              \
      (double latitude, double longitude, double altitude, double pitch, double bank, double heading, bool onGround,  \
       double pressureAltitude),                                                                                      \
      (latitude, longitude, altitude, pitch, bank, heading, onGround, pressureAltitude),                              \
      Forms(Decimal, Decimal, Decimal, Decimal, Decimal, Decimal, Flag, Decimal),                                     \
      "latitude|longitude|altitude|pitch|bank|heading|onGround|pressureAltitude")                                     \
    X(DATUM_ZARN_NETWORK_STATUS, 0xDD00, ToUI, EveryUI, 0, (uint8_t status), (status), Forms(Integer), "status")      \
    X(DATUM_ZARN_CREDENTIALS, 0xDDDD, ToPlugin, OneUI, 10,                                                            \
      (const std::string& callsign, const std::string& vid, const std::string& password, const std::string& realName, \
       const std::string& modelCode, bool hideRating, bool observer, bool followMe, const std::string& serverIp,      \
       int serverPort),                                                                                               \
      (callsign, vid, password, realName, modelCode, hideRating, observer, followMe, serverIp, serverPort),           \
      Forms(Text, Text, Text, Text, Text, Flag, Flag, Flag, Text, Integer),                                           \
      "callsign|vid|password|realName|modelCode|hideRating|observer|followMe|serverIp|serverPort")                    \
    X(DATUM_ZARN_USE_VOICE, 0xDDDE, ToPlugin, OneUI, 0, (int mode), (mode), Forms(Integer), "mode")                   \
    X(DATUM_FLIGHT_PLAN, 0xDDDF, ToUI, EveryUI, 0, (const std::string& plan), (plan), Forms(Text), "plan")            \
    X(DATUM_AC_LABEL, 0xDDE0, Both, EveryUI, 0, (bool on), (on), Forms(Flag), "on")                                   \
    X(DATUM_NETWORK_CALLSIGN, 0xDDE1, ToUI, EveryUI, 0, (const std::string& callsign), (callsign), Forms(Text),       \
      "callsign")                                                                                                     \
    X(DATUM_TCAS_TRAFFIC, 0xDDE2, ToUI, EveryUI, 9,                                                                   \
      (const std::string& callsign, double latitude, double longitude, int altitude, int groundSpeed, int heading,    \
       int verticalSpeed, const std::string& transponder, const std::string& level),                                  \
      (callsign, latitude, longitude, altitude, groundSpeed, heading, verticalSpeed, transponder, level),             \
      Forms(Text, Decimal, Decimal, Integer, Integer, Integer, Integer, Text, Text),                                  \
      "callsign|latitude|longitude|altitude|groundSpeed|heading|verticalSpeed|transponder|level")                     \
    X(DATUM_TCAS_ALERT, 0xDDE3, ToUI, EveryUI, 0, (int code), (code), Forms(Integer), "code")                         \
    X(DATUM_ZARN_KIV, 0xDDE4, ToPlugin, OneUI, 0, (const std::string& modelCode), (modelCode), Forms(Text),           \
      "modelCode")                                                                                                    \
    X(DATUM_RADIO_VOICE_STATUS, 0xDDE5, ToUI, EveryUI, 3,                                                             \
      (bool connected, bool transmitting, const std::vector<bool>& receiving), (connected, transmitting, receiving),  \
      Irregular, "connected|transmitting|receiving...")                                                               \
    X(DATUM_RADIO_VOLUME, 0xDDE6, Both, EveryUI, 2, (uint8_t radio, uint8_t volume), (radio, volume),                 \
      Forms(Integer, Integer), "radio|volume")                                                                        \
    X(DATUM_AUDIO_INPUT, 0xDDE7, ToPlugin, OneUI, 0, (const std::string& deviceId), (deviceId), Forms(Text),          \
      "deviceId")                                                                                                     \
    X(DATUM_AUDIO_OUTPUT, 0xDDE8, ToPlugin, OneUI, 0, (const std::string& deviceId), (deviceId), Forms(Text),         \
      "deviceId")                                                                                                     \
    X(DATUM_AUDIO_PTT, 0xDDE9, Both, OneUI, 0, (const std::string& keyName), (keyName), Forms(Text), "keyName")       \
    X(DATUM_AUDIO_EFFECTS, 0xDDEA, Both, EveryUI, 0, (bool on), (on), Irregular, "on")                                \
    X(DATUM_AUDIO_EMITTING_STATIONS, 0xDDEB, ToUI, EveryUI, 1,                                                        \
      (uint8_t radio, const std::vector<std::string>& stations), (radio, stations), Irregular, "radio|station...")

// Expands `code` only for the entries of one audience: TARVELIN_UILINK_IF_##audience(code).
#define TARVELIN_UILINK_IF_EveryUI(...) __VA_ARGS__
#define TARVELIN_UILINK_IF_OneUI(...)

// Expands `code` only for what a user interface may send: TARVELIN_UILINK_IF_UI_SENDS_##direction
// (code) for messages and datums either way; TARVELIN_UILINK_IF_ONLY_UI_SENDS_##direction(code)
// for those only a user interface sends.
#define TARVELIN_UILINK_IF_UI_SENDS_ToPlugin(...) __VA_ARGS__
#define TARVELIN_UILINK_IF_UI_SENDS_Both(...) __VA_ARGS__
#define TARVELIN_UILINK_IF_UI_SENDS_ToUI(...)
#define TARVELIN_UILINK_IF_ONLY_UI_SENDS_ToPlugin(...) __VA_ARGS__
#define TARVELIN_UILINK_IF_ONLY_UI_SENDS_Both(...)
#define TARVELIN_UILINK_IF_ONLY_UI_SENDS_ToUI(...)
// The same for what the plugin sends (and a user interface reads): TARVELIN_UILINK_IF_PLUGIN_SENDS_
// ##direction(code).
#define TARVELIN_UILINK_IF_PLUGIN_SENDS_ToUI(...) __VA_ARGS__
#define TARVELIN_UILINK_IF_PLUGIN_SENDS_Both(...) __VA_ARGS__
#define TARVELIN_UILINK_IF_PLUGIN_SENDS_ToPlugin(...)

// Expands `code` only for the messages of one wire kind: TARVELIN_UILINK_IF_REGULAR_##wire(code)
// for those of wire Fields(...), TARVELIN_UILINK_IF_IRREGULAR_##wire(code) for the others.
// TARVELIN_UILINK_WIRE_##wire names the UILinkWire::Fields type of a regular message.
#define TARVELIN_UILINK_KEEP(...) __VA_ARGS__
#define TARVELIN_UILINK_DROP(...)
#define TARVELIN_UILINK_IF_REGULAR_Fields(...) TARVELIN_UILINK_KEEP
#define TARVELIN_UILINK_IF_REGULAR_Irregular(...)
#define TARVELIN_UILINK_IF_IRREGULAR_Fields(...) TARVELIN_UILINK_DROP
#define TARVELIN_UILINK_IF_IRREGULAR_Irregular(...) __VA_ARGS__
#define TARVELIN_UILINK_WIRE_Fields(...) UILinkWire::Fields<__VA_ARGS__>
// The same for the datums' text column: TARVELIN_UILINK_IF_REGULAR_##text(code),
// TARVELIN_UILINK_IF_IRREGULAR_##text(code); TARVELIN_UILINK_TEXT_##text names the DatumForm::Forms
// type of a regular datum.
#define TARVELIN_UILINK_IF_REGULAR_Forms(...) TARVELIN_UILINK_KEEP
#define TARVELIN_UILINK_IF_IRREGULAR_Forms(...) TARVELIN_UILINK_DROP
#define TARVELIN_UILINK_TEXT_Forms(...) DatumForm::Forms<__VA_ARGS__>

// The names of an (arguments) column without its parentheses: TARVELIN_UILINK_ARGUMENTS arguments.
#define TARVELIN_UILINK_ARGUMENTS(...) __VA_ARGS__
