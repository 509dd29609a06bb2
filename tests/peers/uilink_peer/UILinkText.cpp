/*
 * Translates UI link messages to and from single lines of text. For sending, Tokenize splits a
 * line into fields, SendLine finds the first field in the Commands table, and the Param
 * conversions turn the remaining fields into the arguments of a Send_ writer; RAW bypasses the
 * table and passes its bytes to SendPayload. For receiving, the On_ overrides turn their arguments
 * into fields and Emit joins them with Quote and hands the line to onLine. The table is built on
 * first use and shared by all instances. Conversions throw BadField, which SendLine turns into the
 * reason it returns, so the field order here and in the writers must agree.
 */
#include "UILinkText.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "common/StringUtility.h"
#include "protocol/UILinkCatalogue.h"

namespace UILinkText
{
// Compares plain character ranges, so the locale has no influence and a negative char falls
// through to -1. 'b' gives 'b' - 'a' + 10 = 11.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

namespace
{
bool NeedsQuotes(const std::string& field)
{
    // Without quotes an empty field would vanish between two blanks, and Tokenize would move every
    // later field one place forward.
    if (field.empty())
        return true;
    // The byte is read as unsigned because a signed char of 0x80 or more would be negative, count
    // as <= ' ' and force quotes around ordinary UTF-8 text.
    for (unsigned char c : field)
        if (c <= ' ' || c == '"' || c == '\\' || c == 0x7F)
            return true;
    return false;
}

}

// Returns the field untouched when it can stand bare. Otherwise it escapes everything Tokenize
// would treat specially inside quotes, plus control characters, so the result never contains a raw
// newline.
std::string Quote(const std::string& field)
{
    if (!NeedsQuotes(field))
        return field;
    std::string text = "\"";
    for (unsigned char c : field)
    {
        switch (c)
        {
        case '"': text += "\\\""; break;
        case '\\': text += "\\\\"; break;
        case '\n': text += "\\n"; break;
        case '\t': text += "\\t"; break;
        case '\r': text += "\\r"; break;
        default:
            // Bytes from 0x80 up are copied as they are. This too needs the unsigned c: a signed
            // one would land in this branch and print as FFFFFFC3 instead of C3.
            if (c < ' ' || c == 0x7F)
            {
                // Exactly two digits are written, so byte 1 followed by the text "2" becomes \x012
                // and Tokenize still stops after 01. The four characters and the terminating zero
                // fit in the 8 bytes.
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                text += hex;
            }
            else
                text += static_cast<char>(c);
        }
    }
    return text + "\"";
}

// A line with only blanks succeeds with no fields. On failure, fields keeps what was read before
// the broken field, and error is written only in that case.
bool Tokenize(const std::string& line, std::vector<std::string>& fields, std::string& error)
{
    fields.clear();
    size_t i = 0;
    while (true)
    {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n'))
            ++i;
        if (i >= line.size())
            return true;
        std::string field;
        // A quote opens a quoted field only as the first character. In a bare field quotes and
        // backslashes are ordinary text, so a"b is the three-character field a"b.
        if (line[i] != '"')
        {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '\n')
                field += line[i++];
            fields.push_back(field);
            continue;
        }
        ++i;
        // Separates leaving the loop at the closing quote from running out of input, which
        // otherwise look the same after the loop.
        bool closed = false;
        while (i < line.size())
        {
            char c = line[i++];
            if (c == '"')
            {
                // The field ends here even if no blank follows: "a"b yields the two fields a and
                // b.
                closed = true;
                break;
            }
            if (c != '\\')
            {
                field += c;
                continue;
            }
            // A backslash as the last character has nothing to escape. Leaving with closed still
            // false reports it as an unterminated quote.
            if (i >= line.size())
                break;
            char e = line[i++];
            switch (e)
            {
            case 'n': field += '\n'; break;
            case 't': field += '\t'; break;
            case 'r': field += '\r'; break;
            case 'x':
            {
                // Both digits are bounds-checked, and a missing one counts as -1 just like a wrong
                // one. \x41 gives 4 * 16 + 1 = 65, the letter A; \x4 before the closing quote is
                // refused.
                int hi = i < line.size() ? HexDigit(line[i]) : -1;
                int lo = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
                if (hi < 0 || lo < 0)
                {
                    error = "bad \\x escape";
                    return false;
                }
                field += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            // This undoes \" and \\, and also makes any other escaped character stand for itself,
            // so \q reads as q.
            default: field += e;
            }
        }
        if (!closed)
        {
            error = "unterminated quote";
            return false;
        }
        fields.push_back(field);
    }
}

// Puts one blank between fields and none at the ends; no fields give an empty line. Tokenize
// applied to the result returns the same fields.
std::string Join(const std::vector<std::string>& fields)
{
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i)
    {
        if (i > 0)
            line += ' ';
        line += Quote(fields[i]);
    }
    return line;
}

std::string FormatDouble(double value)
{
    char text[64];
    // Without a format argument to_chars picks the shortest digits that round-trip, so 0.1 prints
    // as 0.1. It writes no terminating zero, which is why the string is built from the range up to
    // end.
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("?");
}
}

using UILinkText::FormatDouble;

namespace
{
// The 64-bit parameter takes unsigned values of any width without loss, including the ping stamps.
std::string Num(uint64_t value) { return std::to_string(value); }
// Signed values must come here: -5 passed to Num would print as 18446744073709551611.
std::string Int(int64_t value) { return std::to_string(value); }
std::string Flag(bool value) { return value ? "1" : "0"; }

// Field conversions for lines to send: the whole field must be the number.
struct BadField : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Accepts decimal digits with an optional minus sign; from_chars takes no leading blank and no
// plus sign. The bounds are inclusive and are tested on the 64-bit value, before a caller narrows
// it.
int64_t ToInteger(const std::string& field, int64_t min, int64_t max)
{
    int64_t value = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // Comparing end with the end of the field refuses trailing text: "12x" parses as 12 but stops
    // at the x. An empty field and a number beyond 64 bits arrive here through error.
    if (error != std::errc() || end != field.data() + field.size() || value < min || value > max)
        throw BadField("not an integer in [" + std::to_string(min) + ", " + std::to_string(max) + "]: " + field);
    return value;
}

double ToDouble(const std::string& field)
{
    double value = 0;
    if (!StringUtility::ParseDouble(field, value))
        throw BadField("not a number: " + field);
    return value;
}

// The match is exact, so "True" or an empty field throws instead of silently counting as false.
bool ToBool(const std::string& field)
{
    if (field == "1" || field == "true")
        return true;
    if (field == "0" || field == "false")
        return false;
    throw BadField("not a flag (1/0/true/false): " + field);
}

// ToInteger has checked the range before each of these casts, so none drops bits: 256 is refused
// here and does not become 0.
uint8_t ToU8(const std::string& f) { return static_cast<uint8_t>(ToInteger(f, 0, 0xFF)); }
uint16_t ToU16(const std::string& f) { return static_cast<uint16_t>(ToInteger(f, 0, 0xFFFF)); }
uint32_t ToU32(const std::string& f) { return static_cast<uint32_t>(ToInteger(f, 0, 0xFFFFFFFFLL)); }
int ToInt(const std::string& f) { return static_cast<int>(ToInteger(f, INT32_MIN, INT32_MAX)); }

// A datum by name, by hexadecimal id ("0xDDE0") or by decimal id.
uint16_t ToDatumId(const std::string& f)
{
    // The catalogue name is tried first; the numeric forms are read only when the lookup finds
    // nothing.
    if (std::optional<uint16_t> id = UILinkCatalogue::DatumId(f))
        return *id;
    // Requires at least one character after the prefix. A bare "0x" goes on to ToU16, which
    // refuses it because the x is left over.
    if (f.size() > 2 && f[0] == '0' && (f[1] == 'x' || f[1] == 'X'))
    {
        unsigned value = 0;
        // from_chars does not accept a 0x prefix even in base 16, so parsing starts two characters
        // in. "0xDDE0" gives 56800, while "0x1FFFF" parses as 131071 and fails the limit.
        auto [end, error] = std::from_chars(f.data() + 2, f.data() + f.size(), value, 16);
        if (error == std::errc() && end == f.data() + f.size() && value <= 0xFFFF)
            return static_cast<uint16_t>(value);
        throw BadField("not a datum id: " + f);
    }
    return ToU16(f);
}

using Args = std::vector<std::string>;
using Sender = std::function<void(const VembrelUIProtocol&, const Args&)>;

// One row of the table. SendLine compares the argument count with fields and more before it calls
// send, so send indexes the arguments without checking them again.
struct Command
{
    size_t fields;  // arguments after the name
    bool more;      // true: `fields` or more (the writer's last parameter is a list)
    Sender send;
};

// How a line's fields become one writer parameter: Read(args, i) converts args[i], or, for the
// list types, which only stand last, every field from i on.
template <typename T>
struct Param;
// The primary template is declared but not defined, so a writer with a parameter type that has no
// specialization here stops the build instead of failing at run time.
template <>
struct Param<std::string>
{
    static std::string Read(const Args& a, size_t i) { return a[i]; }
};
template <>
struct Param<bool>
{
    static bool Read(const Args& a, size_t i) { return ToBool(a[i]); }
};
template <>
struct Param<uint8_t>
{
    static uint8_t Read(const Args& a, size_t i) { return ToU8(a[i]); }
};
template <>
struct Param<uint16_t>
{
    static uint16_t Read(const Args& a, size_t i) { return ToU16(a[i]); }
};
template <>
struct Param<uint32_t>
{
    static uint32_t Read(const Args& a, size_t i) { return ToU32(a[i]); }
};
template <>
struct Param<int>
{
    static int Read(const Args& a, size_t i) { return ToInt(a[i]); }
};
template <>
struct Param<double>
{
    static double Read(const Args& a, size_t i) { return ToDouble(a[i]); }
};
template <>
struct Param<std::vector<bool>>
{
    // The mere presence of this member is what IsList detects; its value is not read. A
    // specialization that consumes several fields must declare it, or ForWriter would demand
    // exactly one field for it.
    static constexpr bool list = true;
    static std::vector<bool> Read(const Args& a, size_t i)
    {
        std::vector<bool> flags;
        // When no fields are left, i equals the size and the list is empty, which is a valid
        // argument.
        for (; i < a.size(); ++i)
            flags.push_back(ToBool(a[i]));
        return flags;
    }
};
template <>
struct Param<std::vector<std::string>>
{
    static constexpr bool list = true;
    static std::vector<std::string> Read(const Args& a, size_t i) { return Args(a.begin() + i, a.end()); }
};
template <>
struct Param<ATCStationList>
{
    static constexpr bool list = true;
    static ATCStationList Read(const Args& a, size_t first)
    {
        // Zero is a multiple of 7, so an empty list passes, while four leftover fields are
        // refused. SendLine has ensured that at least first arguments exist, so the unsigned
        // subtraction cannot wrap.
        if ((a.size() - first) % 7 != 0)
            throw BadField(
                "SV_ATC_LIST takes groups of 7 fields: callsign kHz rating realName facility userId distance");
        ATCStationList stations;
        // Each step takes one whole group, so the offsets 0 to 6 stay inside the fields. This
        // order must match the one On_SV_ATC_LIST writes, or received lines would not read back.
        for (size_t i = first; i < a.size(); i += 7)
        {
            SATCListEntry s;
            s.callsign = a[i];
            s.frequency = ToU32(a[i + 1]);
            s.rating = ToU8(a[i + 2]);
            s.realName = a[i + 3];
            s.facility = ToU8(a[i + 4]);
            s.userId = ToU32(a[i + 5]);
            s.distance = ToU32(a[i + 6]);
            stations.push_back(s);
        }
        return stations;
    }
};
template <>
struct Param<AudioDeviceList>
{
    static constexpr bool list = true;
    static AudioDeviceList Read(const Args& a, size_t first)
    {
        // As with the stations, no devices at all is accepted, and a group that is cut short is
        // refused before any device is created.
        if ((a.size() - first) % 4 != 0)
            throw BadField("SV_AUDIO_DEVICES takes groups of 4 fields: id name flags selected");
        AudioDeviceList devices;
        for (size_t i = first; i < a.size(); i += 4)
        {
            auto d = std::make_unique<AudioDevice>();
            d->id = a[i];
            d->name = a[i + 1];
            // Bit 1 marks an input and bit 2 an output, so 3 is both; higher bits are ignored.
            // On_SV_AUDIO_DEVICES writes the same encoding.
            const uint8_t flags = ToU8(a[i + 2]);
            d->input = flags & 1;
            d->output = flags & 2;
            d->selected = ToBool(a[i + 3]);
            devices.push_back(std::move(d));
        }
        return devices;
    }
};

// The fallback for single-field types. The partial specialization below wins only where
// Param<T>::list names something; otherwise its substitution fails quietly and this one applies.
template <typename T, typename = void>
struct IsList : std::false_type
{
};
template <typename T>
struct IsList<T, std::void_t<decltype(Param<T>::list)>> : std::true_type
{
};

template <typename... Params, size_t... I>
void Call(const VembrelUIProtocol& p, void (VembrelUIProtocol::*writer)(Params...) const, const Args& a,
          std::index_sequence<I...>)
{
    (p.*writer)(Param<std::decay_t<Params>>::Read(a, I)...);
}

// The command for one writer of the catalogue: its parameters, in order, are the line's fields.
template <typename... Params>
Command ForWriter(void (VembrelUIProtocol::*writer)(Params...) const)
{
    constexpr size_t count = sizeof...(Params);
    // The leading false keeps the array from being empty for a writer without parameters, and
    // shifts the rest so that lists[count] is the last parameter.
    constexpr bool lists[] = {false, IsList<std::decay_t<Params>>::value...};
    constexpr bool endsWithList = lists[count];
    // A final list is left out of the count because it may be empty: parameters (bool, bool,
    // std::vector<bool>) give 2 or more fields, (uint8_t, uint32_t) give exactly 2.
    return {endsWithList ? count - 1 : count, endsWithList, [writer](const VembrelUIProtocol& p, const Args& a) {
                Call(p, writer, a, std::index_sequence_for<Params...>{});
            }};
}

// Every message and datum of the catalogue, by name, sent through its writer.
const std::map<std::string, Command>& Commands()
{
// Takes only the name from each catalogue entry, as the key and as the suffix of the writer, and
// drops the rest. An entry therefore needs a Send_ writer of the same name to compile.
#define TARVELIN_PEER_COMMAND(NAME, ...) {#NAME, ForWriter(&VembrelUIProtocol::Send_##NAME)},
    // A local static is initialized once, on the first call, even if several threads arrive
    // together. The lambda works on a map that is not yet const, so the DATUM entry can get its
    // own send there; its field count stays the one ForWriter derived.
    static const std::map<std::string, Command> commands = [] {
        std::map<std::string, Command> all{TARVELIN_UILINK_MESSAGES(TARVELIN_PEER_COMMAND)
                                               TARVELIN_UILINK_DATUMS(TARVELIN_PEER_COMMAND)};
        // A raw datum is named by its catalogue name or its id.
        all.at("DATUM").send = [](const VembrelUIProtocol& p, const Args& a) { p.Send_DATUM(ToDatumId(a[0]), a[1]); };
        return all;
    }();
#undef TARVELIN_PEER_COMMAND
    return commands;
}
}

// Checks the name, then the number of fields, then converts them. All conversions finish before
// the writer or SendPayload is entered, so a field that does not convert leaves nothing half sent.
std::string UILinkTextProtocol::SendLine(const std::vector<std::string>& fields) const
{
    if (fields.empty())
        return "empty line";
    const std::string& name = fields[0];
    const Args args(fields.begin() + 1, fields.end());
    try
    {
        if (name == "RAW")
        {
            // The arguments are joined before they are paired, so blanks may fall anywhere: "RAW
            // 03 20" and "RAW 0 320" give the same two bytes. RAW alone sends a payload of length
            // 0.
            std::string hex;
            for (const std::string& a : args)
                hex += a;
            // This check also guarantees that hex[i + 1] exists in the loop below.
            if (hex.size() % 2 != 0)
                throw BadField("RAW takes an even number of hex digits");
            std::vector<uint8_t> bytes;
            for (size_t i = 0; i < hex.size(); i += 2)
            {
                const int hi = UILinkText::HexDigit(hex[i]), lo = UILinkText::HexDigit(hex[i + 1]);
                if (hi < 0 || lo < 0)
                    throw BadField("not hex: " + hex.substr(i, 2));
                bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
            }
            SendPayload(bytes.data(), static_cast<uint32_t>(bytes.size()));
            return {};
        }
        // Names are matched exactly, including case.
        auto it = Commands().find(name);
        if (it == Commands().end())
            return "unknown message: " + name;
        const Command& command = it->second;
        // Guards the unchecked indexing in the Param readers. A list command has only a minimum
        // here; whether its groups are complete is checked when the list is read.
        if (command.more ? args.size() < command.fields : args.size() != command.fields)
            return name + " takes " + (command.more ? "at least " : "") + std::to_string(command.fields) +
                   " field(s), got " + std::to_string(args.size());
        command.send(*this, args);
        return {};
    }
    catch (const std::exception& e)
    {
        // Every std::exception is caught, not just BadField, so a standard exception thrown while
        // sending also comes back as text instead of leaving SendLine.
        return name + ": " + e.what();
    }
}

// ---- received messages as lines ----------------------------------------------------------------

namespace
{
// The catalogue's name of a message or datum: a line's first field.
std::string Name(VembrelUIProtocol::MessageId id) { return std::string(UILinkCatalogue::MessageName(id)); }
std::string Name(VembrelUIProtocol::DatumId id) { return std::string(UILinkCatalogue::DatumName(id)); }
}

void UILinkTextProtocol::Emit(const std::vector<std::string>& fields)
{
    // Calling an empty std::function would throw, so lines are dropped while no callback is set.
    if (onLine)
        onLine(UILinkText::Join(fields));
}

std::string UILinkTextProtocol::Secret(const std::string& text) const
{
    return m_options.showSecrets ? text : std::string("<hidden>");
}

// Unless secrets are shown, the line carries just the outcome of the comparison, so the received
// key does not reach onLine.
void UILinkTextProtocol::On_CL_AUTHENTICATION(const std::string& key)
{
    if (m_options.showSecrets)
        Emit({Name(CL_AUTHENTICATION), key});
    else
        Emit({Name(CL_AUTHENTICATION), key == m_options.expectedKey ? "<key-ok>" : "<key-wrong>"});
}

void UILinkTextProtocol::On_CL_NETWORK_CONTROL(bool connect) { Emit({Name(CL_NETWORK_CONTROL), Flag(connect)}); }
// The first field comes from the message id, CL_TRANSPONDER_TOGGLE, and not from the handler's
// longer name. With no arguments, the line is the name alone.
void UILinkTextProtocol::On_CL_TRANSPONDER_MODE_TOGGLE() { Emit({Name(CL_TRANSPONDER_TOGGLE)}); }
void UILinkTextProtocol::On_CL_TRANSPONDER_IDENT() { Emit({Name(CL_TRANSPONDER_IDENT)}); }
void UILinkTextProtocol::On_CL_TEXT_MESSAGE(const std::string& to, const std::string& text)
{
    Emit({Name(CL_TEXT_MESSAGE), to, text});
}
// Radio 1 on 122800 kHz becomes "CL_RADIO_TUNE_FREQ 1 122800".
void UILinkTextProtocol::On_CL_RADIO_TUNE_FREQ(uint8_t radio, uint32_t kHz)
{
    Emit({Name(CL_RADIO_TUNE_FREQ), Num(radio), Num(kHz)});
}
void UILinkTextProtocol::On_CL_VOICE_SERVER(const std::string& a) { Emit({Name(CL_VOICE_SERVER), a}); }
void UILinkTextProtocol::On_CL_REQUEST_ATIS(const std::string& s) { Emit({Name(CL_REQUEST_ATIS), s}); }
void UILinkTextProtocol::On_CL_REQUEST_METAR(const std::string& s) { Emit({Name(CL_REQUEST_METAR), s}); }
void UILinkTextProtocol::On_CL_REQUEST_TAF(const std::string& s) { Emit({Name(CL_REQUEST_TAF), s}); }
void UILinkTextProtocol::On_CL_REQUEST_AIRPORT_ATC(const std::string& a) { Emit({Name(CL_REQUEST_AIRPORT_ATC), a}); }
// Longitude comes before latitude here, the reverse of On_DATUM_POSITION_ATTITUDE; swapping them
// would break the agreement with the message's own order.
void UILinkTextProtocol::On_CL_REQUEST_ADD_TEST_AIRCRAFT(const std::string& callsign, const std::string& model,
                                                         double longitude, double latitude, int heading)
{
    Emit({Name(CL_REQUEST_ADD_TEST_AIRCRAFT), callsign, model, FormatDouble(longitude), FormatDouble(latitude),
          Int(heading)});
}
void UILinkTextProtocol::On_CL_REQUEST_DEL_TEST_AIRCRAFT(const std::string& c)
{
    Emit({Name(CL_REQUEST_DEL_TEST_AIRCRAFT), c});
}
void UILinkTextProtocol::On_CL_REQUEST_AUDIO_LOCAL_TEST(bool on)
{
    Emit({Name(CL_REQUEST_AUDIO_LOCAL_TEST), Flag(on)});
}
void UILinkTextProtocol::On_CL_WALLOP(const std::string& t) { Emit({Name(CL_WALLOP), t}); }
void UILinkTextProtocol::On_CL_BROADCAST_MESSAGE(const std::string& t) { Emit({Name(CL_BROADCAST_MESSAGE), t}); }
void UILinkTextProtocol::On_CL_KILL(const std::string& c, const std::string& r) { Emit({Name(CL_KILL), c, r}); }
void UILinkTextProtocol::On_CL_REQUEST_INFO(const std::string& c) { Emit({Name(CL_REQUEST_INFO), c}); }
void UILinkTextProtocol::On_CL_PING(uint64_t s) { Emit({Name(CL_PING), Num(s)}); }
void UILinkTextProtocol::On_CL_PONG(uint64_t s) { Emit({Name(CL_PONG), Num(s)}); }

void UILinkTextProtocol::On_SV_AUTHENTICATION_RESPONSE(bool accepted, const std::string& version, SimulatorType type)
{
    // The base class handles the response before the line goes out, so its work is done when
    // onLine runs. Overriding without this call would cut that handling off.
    VembrelUIProtocol::On_SV_AUTHENTICATION_RESPONSE(accepted, version, type);
    Emit({Name(SV_AUTHENTICATION_RESPONSE), Flag(accepted), version, Num(type)});
}
void UILinkTextProtocol::On_SV_ACTIVE_FREQ_TEXT_MESSAGE(const std::string& m, const std::string& s)
{
    Emit({Name(SV_ACTIVE_FREQ_TEXT_MESSAGE), m, s});
}
void UILinkTextProtocol::On_SV_PRIVATE_MESSAGE(const std::string& m, const std::string& s)
{
    Emit({Name(SV_PRIVATE_MESSAGE), m, s});
}
void UILinkTextProtocol::On_SV_WALLOP_MESSAGE(const std::string& m, const std::string& s)
{
    Emit({Name(SV_WALLOP_MESSAGE), m, s});
}
void UILinkTextProtocol::On_SV_BROADCAST_MESSAGE(const std::string& m, const std::string& s)
{
    Emit({Name(SV_BROADCAST_MESSAGE), m, s});
}
void UILinkTextProtocol::On_SV_ATIS_MESSAGE(const std::string& t) { Emit({Name(SV_ATIS_MESSAGE), t}); }
void UILinkTextProtocol::On_SV_ERROR_MESSAGE(const std::string& m, const std::string& s)
{
    Emit({Name(SV_ERROR_MESSAGE), m, s});
}
void UILinkTextProtocol::On_SV_AIRPORT_ATC(const std::string& c) { Emit({Name(SV_AIRPORT_ATC), c}); }
// Flattens each station into the seven fields that Param<ATCStationList>::Read expects. Two
// stations give 1 + 14 = 15 fields; an empty list gives only the name.
void UILinkTextProtocol::On_SV_ATC_LIST(ATCStationList& stations)
{
    std::vector<std::string> fields{Name(SV_ATC_LIST)};
    for (const SATCListEntry& s : stations)
        fields.insert(fields.end(), {s.callsign, Num(s.frequency), Num(s.rating), s.realName, Num(s.facility),
                                     Num(s.userId), Num(s.distance)});
    Emit(fields);
}
void UILinkTextProtocol::On_SV_SELCAL(const std::string& code, const std::string& station, uint32_t kHz)
{
    Emit({Name(SV_SELCAL), code, station, Num(kHz)});
}
void UILinkTextProtocol::On_SV_AUDIO_DEVICES(const AudioDeviceList& inputs, const AudioDeviceList& outputs)
{
    std::vector<std::string> fields{Name(SV_AUDIO_DEVICES)};
    // Looping over pointers avoids copying the lists into the initializer list. Nothing marks
    // where the inputs end, so a reader tells the devices apart by their flags: 1 for input, 2 for
    // output.
    for (const AudioDeviceList* list : {&inputs, &outputs})
        for (const auto& d : *list)
            fields.insert(fields.end(),
                          {d->id, d->name, Num((d->input ? 1 : 0) | (d->output ? 2 : 0)), Flag(d->selected)});
    Emit(fields);
}
void UILinkTextProtocol::On_SV_AUDIO_LOCAL_TEST(bool on) { Emit({Name(SV_AUDIO_LOCAL_TEST), Flag(on)}); }

void UILinkTextProtocol::On_DATUM(uint16_t datum, const std::string& value)
{
    // In typed mode no line is written here; the base class gets the datum, and a line from this
    // handler as well would report it twice.
    if (!m_options.rawDatums)
    {
        VembrelUIProtocol::On_DATUM(datum, value);
        return;
    }
    // An id the catalogue does not know has an empty name and is shown as 0x and four digits, a
    // form ToDatumId reads back.
    std::string name(UILinkCatalogue::DatumName(datum));
    if (name.empty())
    {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%04X", datum);
        name = hex;
    }
    std::string shown = value;
    if (datum == DATUM_ZARN_CREDENTIALS && !m_options.showSecrets)
    {
        // Hide the password, the third field.
        std::vector<std::string> fields = StringUtility::Explode(value, "|");
        // Only the third field is replaced and the value is put together again with its
        // separators: A|1|pw|B is shown as A|1|<hidden>|B.
        if (fields.size() >= 3)
        {
            fields[2] = "<hidden>";
            shown.clear();
            for (size_t i = 0; i < fields.size(); ++i)
                shown += (i ? "|" : "") + fields[i];
            // The loop puts separators only between fields, so a value that ended in '|' gets its
            // final one here.
            if (!value.empty() && value.back() == '|')
                shown += '|';
        }
    }
    Emit({Name(DATUM), name, shown});
}

// The number is printed in decimal without regrouping its digits: a code of 0x1200 appears as
// 4608.
void UILinkTextProtocol::On_DATUM_XPDR_CODE_A(uint16_t code) { Emit({Name(DATUM_XPDR_CODE_A), Num(code)}); }
void UILinkTextProtocol::On_DATUM_XPDR_MODE(uint8_t mode) { Emit({Name(DATUM_XPDR_MODE), Num(mode)}); }
void UILinkTextProtocol::On_DATUM_XPDR_IDENT() { Emit({Name(DATUM_XPDR_IDENT)}); }
void UILinkTextProtocol::On_DATUM_RADIO_DATA(uint8_t radio, uint32_t kHz, const std::string& name)
{
    Emit({Name(DATUM_RADIO_DATA), Num(radio), Num(kHz), name});
}
void UILinkTextProtocol::On_DATUM_RADIO_ACTIVEINDEX(uint8_t r) { Emit({Name(DATUM_RADIO_ACTIVEINDEX), Num(r)}); }
void UILinkTextProtocol::On_DATUM_RADIO_DUAL_RECEIVE(bool on) { Emit({Name(DATUM_RADIO_DUAL_RECEIVE), Flag(on)}); }
// A hidden password is replaced, not left out, so the line keeps its ten arguments and those after
// the password stay in place.
void UILinkTextProtocol::On_DATUM_ZARN_CREDENTIALS(const std::string& callsign, const std::string& vid,
                                                   const std::string& password, const std::string& realName,
                                                   const std::string& modelCode, bool hideRating, bool observer,
                                                   bool followMe, const std::string& serverIp, int serverPort)
{
    Emit({Name(DATUM_ZARN_CREDENTIALS), callsign, vid, Secret(password), realName, modelCode, Flag(hideRating),
          Flag(observer), Flag(followMe), serverIp, Int(serverPort)});
}
void UILinkTextProtocol::On_DATUM_ZARN_USE_VOICE(int mode) { Emit({Name(DATUM_ZARN_USE_VOICE), Int(mode)}); }
// The doubles keep their full precision through FormatDouble, so a line read back yields the same
// position.
void UILinkTextProtocol::On_DATUM_POSITION_ATTITUDE(double latitude, double longitude, double altitude, double pitch,
                                                    double bank, double heading, bool onGround, double pressureAltitude)
{
    Emit({Name(DATUM_POSITION_ATTITUDE), FormatDouble(latitude), FormatDouble(longitude), FormatDouble(altitude),
          FormatDouble(pitch), FormatDouble(bank), FormatDouble(heading), Flag(onGround),
          FormatDouble(pressureAltitude)});
}
void UILinkTextProtocol::On_DATUM_ZARN_NETWORK_STATUS(uint8_t s) { Emit({Name(DATUM_ZARN_NETWORK_STATUS), Num(s)}); }
void UILinkTextProtocol::On_DATUM_FLIGHT_PLAN(const std::string& plan) { Emit({Name(DATUM_FLIGHT_PLAN), plan}); }
void UILinkTextProtocol::On_DATUM_AC_LABEL(bool on) { Emit({Name(DATUM_AC_LABEL), Flag(on)}); }
void UILinkTextProtocol::On_DATUM_NETWORK_CALLSIGN(const std::string& c) { Emit({Name(DATUM_NETWORK_CALLSIGN), c}); }
// Speeds and altitudes go through Int, which keeps the sign of a descent such as -500. An empty
// transponder or level is still written, as "", and holds its place.
void UILinkTextProtocol::On_DATUM_TCAS_TRAFFIC(const std::string& callsign, double latitude, double longitude,
                                               int altitude, int groundSpeed, int heading, int verticalSpeed,
                                               const std::string& transponder, const std::string& level)
{
    Emit({Name(DATUM_TCAS_TRAFFIC), callsign, FormatDouble(latitude), FormatDouble(longitude), Int(altitude),
          Int(groundSpeed), Int(heading), Int(verticalSpeed), transponder, level});
}
void UILinkTextProtocol::On_DATUM_TCAS_ALERT(int code) { Emit({Name(DATUM_TCAS_ALERT), Int(code)}); }
void UILinkTextProtocol::On_DATUM_ZARN_KIV(const std::string& m) { Emit({Name(DATUM_ZARN_KIV), m}); }
// The receiving flags follow the two fixed ones without a count. Connected, not transmitting and
// receiving {true, false} gives "DATUM_RADIO_VOICE_STATUS 1 0 1 0".
void UILinkTextProtocol::On_DATUM_RADIO_VOICE_STATUS(bool connected, bool transmitting,
                                                     const std::vector<bool>& receiving)
{
    std::vector<std::string> fields{Name(DATUM_RADIO_VOICE_STATUS), Flag(connected), Flag(transmitting)};
    for (bool r : receiving)
        fields.push_back(Flag(r));
    Emit(fields);
}
void UILinkTextProtocol::On_DATUM_RADIO_VOLUME(uint8_t radio, uint8_t volume)
{
    Emit({Name(DATUM_RADIO_VOLUME), Num(radio), Num(volume)});
}
void UILinkTextProtocol::On_DATUM_AUDIO_INPUT(const std::string& d) { Emit({Name(DATUM_AUDIO_INPUT), d}); }
void UILinkTextProtocol::On_DATUM_AUDIO_OUTPUT(const std::string& d) { Emit({Name(DATUM_AUDIO_OUTPUT), d}); }
void UILinkTextProtocol::On_DATUM_AUDIO_PTT(const std::string& k) { Emit({Name(DATUM_AUDIO_PTT), k}); }
void UILinkTextProtocol::On_DATUM_AUDIO_EFFECTS(bool on) { Emit({Name(DATUM_AUDIO_EFFECTS), Flag(on)}); }
// The stations must stay last, because the reader takes every field after the radio as a station.
// With none, the line ends at the radio.
void UILinkTextProtocol::On_DATUM_AUDIO_EMITTING_STATIONS(uint8_t radio, const std::vector<std::string>& stations)
{
    std::vector<std::string> fields{Name(DATUM_AUDIO_EMITTING_STATIONS), Num(radio)};
    fields.insert(fields.end(), stations.begin(), stations.end());
    Emit(fields);
}
