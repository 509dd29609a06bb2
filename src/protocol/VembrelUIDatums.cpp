// The DATUM message's typed values: writers that build the '|'-joined text and On_DATUM, which
// takes it apart and calls the typed handler. Both follow the catalogue's text column; the
// irregular datums are written out here.

#include <optional>
#include <tuple>
#include <utility>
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


// The text forms of the catalogue's text column (UILinkCatalogueTable.h): Format writes one
// writer argument, Read converts one field to the handler's parameter type.
namespace DatumForm
{
struct Integer
{
    template <typename Value>
    static std::string Format(Value value)
    {
        return std::to_string(value);
    }
    template <typename Value>
    static Value Read(const FieldReader& f, size_t i)
    {
        return static_cast<Value>(f.Integer(i));
    }
};

struct Decimal
{
    static std::string Format(double value) { return DatumText::FormatDecimal(value); }
    template <typename Value>
    static Value Read(const FieldReader& f, size_t i)
    {
        return f.Decimal(i);
    }
};

struct Flag
{
    static std::string Format(bool value) { return DatumText::FormatFlag(value); }
    template <typename Value>
    static Value Read(const FieldReader& f, size_t i)
    {
        return f.Flag(i);
    }
};

struct Text
{
    static const std::string& Format(const std::string& value) { return value; }
    template <typename Value>
    static Value Read(const FieldReader& f, size_t i)
    {
        return f.Text(i);
    }
};

// A datum value of these fields, in order.
template <typename... Form>
struct Forms
{
    // The value text of the writer's arguments, one per field.
    template <typename... Argument>
    static std::string Format(const Argument&... arguments)
    {
        static_assert(sizeof...(Argument) == sizeof...(Form), "one argument per field");
        return Join({std::string(Form::Format(arguments))...});
    }

    // Converts the fields in order and calls the handler with them; a field that fails throws
    // MalformedField before the handler is called.
    template <size_t MinimumFields, typename Object, typename Base, typename... Parameter>
    static void Read(const FieldReader& f, Object& object, void (Base::*handler)(Parameter...))
    {
        static_assert(sizeof...(Parameter) == sizeof...(Form), "one handler parameter per field");
        static_assert(sizeof...(Form) <= 1 || MinimumFields >= sizeof...(Form),
                      "a multi-field value must have at least its fields");
        Call(f, object, handler, std::index_sequence_for<Form...>());
    }

private:
    template <typename Object, typename Base, typename... Parameter, size_t... Index>
    static void Call(const FieldReader& f, Object& object, void (Base::*handler)(Parameter...),
                     std::index_sequence<Index...>)
    {
        // Braces convert the fields left to right, so the first bad field is the one reported.
        std::tuple<std::decay_t<Parameter>...> values{Form::template Read<std::decay_t<Parameter>>(f, Index)...};
        std::apply([&](auto&... value) { (object.*handler)(value...); }, values);
    }
};
}

}

// The text column names the forms unqualified.
using namespace DatumForm;

// ---- writers ----------------------------------------------------------------------------------

#define TARVELIN_UILINK_REGULAR_DATUM_WRITER(NAME, ID, DIRECTION, AUDIENCE, MINIMUM, PARAMETERS, ARGUMENTS, TEXT, ...) \
    TARVELIN_UILINK_IF_REGULAR_##TEXT(void VembrelUIProtocol::Send_##NAME PARAMETERS const {                           \
        Send_DATUM(NAME, TARVELIN_UILINK_TEXT_##TEXT::Format(TARVELIN_UILINK_ARGUMENTS ARGUMENTS));                    \
    })
TARVELIN_UILINK_DATUMS(TARVELIN_UILINK_REGULAR_DATUM_WRITER)
#undef TARVELIN_UILINK_REGULAR_DATUM_WRITER

void VembrelUIProtocol::Send_DATUM_RADIO_DATA(uint8_t radio, uint32_t kHz, const std::string& name) const
{
    Send_DATUM(DATUM_RADIO_DATA, Join({std::to_string(radio), std::to_string(kHz), name}));
}

void VembrelUIProtocol::Send_DATUM_RADIO_VOICE_STATUS(bool connected, bool transmitting,
                                                      const std::vector<bool>& receiving) const
{
    std::vector<std::string> fields{DatumText::FormatFlag(connected), DatumText::FormatFlag(transmitting)};
    for (bool radio : receiving)
        fields.push_back(DatumText::FormatFlag(radio));
    Send_DATUM(DATUM_RADIO_VOICE_STATUS, Join(fields));
}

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
#define TARVELIN_UILINK_REGULAR_DATUM_CASE(NAME, ID, DIRECTION, AUDIENCE, MINIMUM, PARAMETERS, ARGUMENTS, TEXT, ...) \
    TARVELIN_UILINK_IF_REGULAR_##TEXT(                                                                               \
        case NAME                                                                                                    \
        : TARVELIN_UILINK_TEXT_##TEXT::Read<MINIMUM>(f, *this, &VembrelUIProtocol::On_##NAME);                       \
        break;)
            TARVELIN_UILINK_DATUMS(TARVELIN_UILINK_REGULAR_DATUM_CASE)
#undef TARVELIN_UILINK_REGULAR_DATUM_CASE
        case DATUM_RADIO_DATA:
            On_DATUM_RADIO_DATA(static_cast<uint8_t>(f.Integer(0)), static_cast<uint32_t>(f.Integer(1)),
                                fields.size() > 2 ? fields[2] : std::string());
            break;
        case DATUM_RADIO_VOICE_STATUS:
        {
            const bool connected = f.Flag(0), transmitting = f.Flag(1);
            std::vector<bool> receiving;
            for (size_t i = 2; i < fields.size(); ++i)
                receiving.push_back(f.Flag(i));
            On_DATUM_RADIO_VOICE_STATUS(connected, transmitting, receiving);
            break;
        }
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
