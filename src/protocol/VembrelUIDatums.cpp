// The DATUM message's typed values: writers that build the '|'-joined text and On_DATUM, which
// takes it apart and calls the typed handler.

#include <optional>
#include <string>
#include <vector>

#include "common/LogUtility.h"
#include "protocol/DatumText.h"
#include "protocol/UILinkCatalogue.h"
#include "protocol/VembrelUIProtocol.h"

namespace
{
std::string Join(const std::vector<std::string>& fields)
{
    std::string value;
    for (size_t i = 0; i < fields.size(); ++i)
    {
        if (i > 0)
            value += '|';
        value += fields[i];
    }
    return value;
}

// Thrown by a field conversion that fails; On_DATUM catches it and drops the datum.
struct MalformedField
{
    size_t index;
};

// Reads the fields of one datum value in order, converting as asked.
class FieldReader
{
public:
    explicit FieldReader(const std::vector<std::string>& fields) : m_fields(fields) {}

    const std::string& Text(size_t i) const { return m_fields[i]; }

    int32_t Integer(size_t i) const { return Check(DatumText::ParseInteger(m_fields[i]), i); }
    uint64_t Unsigned(size_t i) const { return Check(DatumText::ParseUnsigned(m_fields[i]), i); }
    double Decimal(size_t i) const { return Check(DatumText::ParseDecimal(m_fields[i]), i); }
    bool Flag(size_t i) const { return Check(DatumText::ParseFlag(m_fields[i]), i); }

private:
    template <typename T>
    static T Check(const std::optional<T>& value, size_t i)
    {
        if (!value)
            throw MalformedField{i};
        return *value;
    }

    const std::vector<std::string>& m_fields;
};

}

// ---- writers ----------------------------------------------------------------------------------

void VembrelUIProtocol::Send_DATUM_XPDR_CODE_A(uint16_t code) const
{
    Send_DATUM(DATUM_XPDR_CODE_A, std::to_string(code));
}

void VembrelUIProtocol::Send_DATUM_XPDR_MODE(uint8_t mode) const { Send_DATUM(DATUM_XPDR_MODE, std::to_string(mode)); }

void VembrelUIProtocol::Send_DATUM_XPDR_IDENT() const { Send_DATUM(DATUM_XPDR_IDENT, std::string()); }

void VembrelUIProtocol::Send_DATUM_RADIO_DATA(uint8_t radio, uint32_t kHz, const std::string& name) const
{
    Send_DATUM(DATUM_RADIO_DATA, Join({std::to_string(radio), std::to_string(kHz), name}));
}

void VembrelUIProtocol::Send_DATUM_RADIO_ACTIVEINDEX(uint8_t radio) const
{
    Send_DATUM(DATUM_RADIO_ACTIVEINDEX, std::to_string(radio));
}

void VembrelUIProtocol::Send_DATUM_RADIO_DUAL_RECEIVE(bool on) const
{
    Send_DATUM(DATUM_RADIO_DUAL_RECEIVE, DatumText::FormatFlag(on));
}

void VembrelUIProtocol::Send_DATUM_ZARN_CREDENTIALS(const std::string& callsign, const std::string& vid,
                                                    const std::string& password, const std::string& realName,
                                                    const std::string& modelCode, bool hideRating, bool observer,
                                                    bool followMe, const std::string& serverIp, int serverPort) const
{
    Send_DATUM(DATUM_ZARN_CREDENTIALS, Join({callsign, vid, password, realName, modelCode,
                                             DatumText::FormatFlag(hideRating), DatumText::FormatFlag(observer),
                                             DatumText::FormatFlag(followMe), serverIp, std::to_string(serverPort)}));
}

void VembrelUIProtocol::Send_DATUM_ZARN_USE_VOICE(int mode) const
{
    Send_DATUM(DATUM_ZARN_USE_VOICE, std::to_string(mode));
}

void VembrelUIProtocol::Send_DATUM_POSITION_ATTITUDE(double latitude, double longitude, double altitude, double pitch,
                                                     double bank, double heading, bool onGround,
                                                     double pressureAltitude) const
{
    using DatumText::FormatDecimal;
    Send_DATUM(DATUM_POSITION_ATTITUDE,
               Join({FormatDecimal(latitude), FormatDecimal(longitude), FormatDecimal(altitude), FormatDecimal(pitch),
                     FormatDecimal(bank), FormatDecimal(heading), DatumText::FormatFlag(onGround),
                     FormatDecimal(pressureAltitude)}));
}

void VembrelUIProtocol::Send_DATUM_ZARN_NETWORK_STATUS(uint8_t status) const
{
    Send_DATUM(DATUM_ZARN_NETWORK_STATUS, std::to_string(status));
}

void VembrelUIProtocol::Send_DATUM_FLIGHT_PLAN(const std::string& plan) const { Send_DATUM(DATUM_FLIGHT_PLAN, plan); }

void VembrelUIProtocol::Send_DATUM_AC_LABEL(bool on) const { Send_DATUM(DATUM_AC_LABEL, DatumText::FormatFlag(on)); }

void VembrelUIProtocol::Send_DATUM_NETWORK_CALLSIGN(const std::string& callsign) const
{
    Send_DATUM(DATUM_NETWORK_CALLSIGN, callsign);
}

void VembrelUIProtocol::Send_DATUM_TCAS_TRAFFIC(const std::string& callsign, double latitude, double longitude,
                                                int altitude, int groundSpeed, int heading, int verticalSpeed,
                                                const std::string& transponder, const std::string& level) const
{
    Send_DATUM(DATUM_TCAS_TRAFFIC,
               Join({callsign, DatumText::FormatDecimal(latitude), DatumText::FormatDecimal(longitude),
                     std::to_string(altitude), std::to_string(groundSpeed), std::to_string(heading),
                     std::to_string(verticalSpeed), transponder, level}));
}

void VembrelUIProtocol::Send_DATUM_TCAS_ALERT(int code) const { Send_DATUM(DATUM_TCAS_ALERT, std::to_string(code)); }

void VembrelUIProtocol::Send_DATUM_ZARN_KIV(const std::string& modelCode) const
{
    Send_DATUM(DATUM_ZARN_KIV, modelCode);
}

void VembrelUIProtocol::Send_DATUM_RADIO_VOICE_STATUS(bool connected, bool transmitting,
                                                      const std::vector<bool>& receiving) const
{
    std::vector<std::string> fields{DatumText::FormatFlag(connected), DatumText::FormatFlag(transmitting)};
    for (bool radio : receiving)
        fields.push_back(DatumText::FormatFlag(radio));
    Send_DATUM(DATUM_RADIO_VOICE_STATUS, Join(fields));
}

void VembrelUIProtocol::Send_DATUM_RADIO_VOLUME(uint8_t radio, uint8_t volume) const
{
    Send_DATUM(DATUM_RADIO_VOLUME, Join({std::to_string(radio), std::to_string(volume)}));
}

void VembrelUIProtocol::Send_DATUM_AUDIO_INPUT(const std::string& deviceId) const
{
    Send_DATUM(DATUM_AUDIO_INPUT, deviceId);
}

void VembrelUIProtocol::Send_DATUM_AUDIO_OUTPUT(const std::string& deviceId) const
{
    Send_DATUM(DATUM_AUDIO_OUTPUT, deviceId);
}

void VembrelUIProtocol::Send_DATUM_AUDIO_PTT(const std::string& keyName) const { Send_DATUM(DATUM_AUDIO_PTT, keyName); }

void VembrelUIProtocol::Send_DATUM_AUDIO_EFFECTS(bool on) const
{
    Send_DATUM(DATUM_AUDIO_EFFECTS, DatumText::FormatFlag(on));
}

void VembrelUIProtocol::Send_DATUM_AUDIO_EMITTING_STATIONS(uint8_t radio,
                                                           const std::vector<std::string>& stations) const
{
    std::string value = std::to_string(radio);
    for (const std::string& station : stations)
    {
        value += '|';
        value += station;
    }
    Send_DATUM(DATUM_AUDIO_EMITTING_STATIONS, value);
}

// ---- decoding ---------------------------------------------------------------------------------

// The typed handlers do nothing until a connection overrides the ones it reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define TARVELIN_UILINK_EMPTY_DATUM_HANDLER(NAME, ID, DIRECTION, AUDIENCE, MINIMUM, PARAMETERS, ...) \
    void VembrelUIProtocol::On_##NAME PARAMETERS {}
TARVELIN_UILINK_DATUMS(TARVELIN_UILINK_EMPTY_DATUM_HANDLER)
#undef TARVELIN_UILINK_EMPTY_DATUM_HANDLER
#pragma GCC diagnostic pop

// The switch names every datum of the catalogue and has no default: a datum added to the table
// without a case here fails to build.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
void VembrelUIProtocol::On_DATUM(uint16_t datum, const std::string& value)
{
    if (!UILinkCatalogue::FindDatum(datum))
        return;  // not in the catalogue: ignored
    const std::vector<std::string> fields = DatumText::SplitFields(value);
    if (fields.size() < UILinkCatalogue::MinimumFields(datum))
        return;
    // One-field datums convert the whole value.
    const std::vector<std::string> whole{value};
    const FieldReader f(UILinkCatalogue::MinimumFields(datum) > 0 ? fields : whole);
    try
    {
        switch (static_cast<DatumId>(datum))
        {
        case DATUM_XPDR_CODE_A: On_DATUM_XPDR_CODE_A(static_cast<uint16_t>(f.Integer(0))); break;
        case DATUM_XPDR_MODE: On_DATUM_XPDR_MODE(static_cast<uint8_t>(f.Integer(0))); break;
        case DATUM_XPDR_IDENT: On_DATUM_XPDR_IDENT(); break;
        case DATUM_RADIO_DATA:
            On_DATUM_RADIO_DATA(static_cast<uint8_t>(f.Integer(0)), static_cast<uint32_t>(f.Integer(1)),
                                fields.size() > 2 ? fields[2] : std::string());
            break;
        case DATUM_RADIO_ACTIVEINDEX: On_DATUM_RADIO_ACTIVEINDEX(static_cast<uint8_t>(f.Integer(0))); break;
        case DATUM_RADIO_DUAL_RECEIVE: On_DATUM_RADIO_DUAL_RECEIVE(f.Flag(0)); break;
        case DATUM_POSITION_ATTITUDE:
        {
            const double latitude = f.Decimal(0), longitude = f.Decimal(1), altitude = f.Decimal(2);
            const double pitch = f.Decimal(3), bank = f.Decimal(4), heading = f.Decimal(5);
            const bool onGround = f.Flag(6);
            const double pressureAltitude = f.Decimal(7);
            On_DATUM_POSITION_ATTITUDE(latitude, longitude, altitude, pitch, bank, heading, onGround, pressureAltitude);
            break;
        }
        case DATUM_ZARN_NETWORK_STATUS: On_DATUM_ZARN_NETWORK_STATUS(static_cast<uint8_t>(f.Integer(0))); break;
        case DATUM_ZARN_CREDENTIALS:
        {
            const bool hideRating = f.Flag(5), observer = f.Flag(6), followMe = f.Flag(7);
            const int serverPort = f.Integer(9);
            On_DATUM_ZARN_CREDENTIALS(f.Text(0), f.Text(1), f.Text(2), f.Text(3), f.Text(4), hideRating, observer,
                                      followMe, f.Text(8), serverPort);
            break;
        }
        case DATUM_ZARN_USE_VOICE: On_DATUM_ZARN_USE_VOICE(f.Integer(0)); break;
        case DATUM_FLIGHT_PLAN: On_DATUM_FLIGHT_PLAN(value); break;
        case DATUM_AC_LABEL: On_DATUM_AC_LABEL(f.Flag(0)); break;
        case DATUM_NETWORK_CALLSIGN: On_DATUM_NETWORK_CALLSIGN(value); break;
        case DATUM_TCAS_TRAFFIC:
        {
            const double latitude = f.Decimal(1), longitude = f.Decimal(2);
            const int altitude = f.Integer(3), groundSpeed = f.Integer(4), heading = f.Integer(5);
            const int verticalSpeed = f.Integer(6);
            On_DATUM_TCAS_TRAFFIC(f.Text(0), latitude, longitude, altitude, groundSpeed, heading, verticalSpeed,
                                  f.Text(7), f.Text(8));
            break;
        }
        case DATUM_TCAS_ALERT: On_DATUM_TCAS_ALERT(f.Integer(0)); break;
        case DATUM_ZARN_KIV: On_DATUM_ZARN_KIV(value); break;
        case DATUM_RADIO_VOICE_STATUS:
        {
            const bool connected = f.Flag(0), transmitting = f.Flag(1);
            std::vector<bool> receiving;
            for (size_t i = 2; i < fields.size(); ++i)
                receiving.push_back(f.Flag(i));
            On_DATUM_RADIO_VOICE_STATUS(connected, transmitting, receiving);
            break;
        }
        case DATUM_RADIO_VOLUME:
            On_DATUM_RADIO_VOLUME(static_cast<uint8_t>(f.Integer(0)), static_cast<uint8_t>(f.Integer(1)));
            break;
        case DATUM_AUDIO_INPUT: On_DATUM_AUDIO_INPUT(value); break;
        case DATUM_AUDIO_OUTPUT: On_DATUM_AUDIO_OUTPUT(value); break;
        case DATUM_AUDIO_PTT: On_DATUM_AUDIO_PTT(value); break;
        case DATUM_AUDIO_EFFECTS:
            // Exactly "1": no number conversion.
            On_DATUM_AUDIO_EFFECTS(value == "1");
            break;
        case DATUM_AUDIO_EMITTING_STATIONS:
        {
            const auto radio = static_cast<uint8_t>(f.Unsigned(0));
            const std::vector<std::string> stations(fields.begin() + 1, fields.end());
            On_DATUM_AUDIO_EMITTING_STATIONS(radio, stations);
            break;
        }
        }
    }
    catch (const MalformedField& malformed)
    {
        // The value may hold a password: name the datum and the field, never the text.
        sLog->Warn("UI link: dropped datum 0x%04X, field %zu is not a number", datum, malformed.index + 1);
    }
}
#pragma GCC diagnostic pop
