// The DATUM message's typed values: the text every writer builds, how On_DATUM takes values apart
// (field counts, conversions, malformed numbers) and independence from the process locale.

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <locale>

#include "ProtocolTestSupport.h"
#include "protocol/DatumText.h"

namespace
{
using D = VembrelUIProtocol;
using Writer = std::function<void(const VembrelUIProtocol&)>;

// Checks the text form of datum values from both sides: what a writer sends, and which handler
// call the reader makes of a given text. Expected values sit in tables, and a table entry is
// turned into a complete message that is either compared with a sender's bytes or fed to a fresh
// receiver. Reader results are compared as recorded lines, where an empty expected line stands for
// no call. The later tests add the log output on malformed numbers, the process locale and
// unrounded doubles. The locale is process-wide, so the test that changes it restores it before
// its assertions.
Bytes DatumPayload(uint16_t datum, const std::string& value)
{
    // Both ids travel low byte first: 0x3000 as 00 30, and a datum id such as 0x0201 as 01 02. The
    // value follows behind its byte count, so an empty value still adds four zero bytes.
    return H("00 30") + Bytes{uint8_t(datum & 0xFF), uint8_t(datum >> 8)} + S(value);
}

// Uses a new receiver per call, so the returned lines belong to this one value. The receiver keeps
// rawDatums at false, which is why an id outside the catalogue gives an empty result here.
std::vector<std::string> Decode(uint16_t datum, const std::string& value)
{
    RecordingProtocol receiver;
    receiver.Receive(DatumPayload(datum, value));
    return receiver.lines;
}

// One writer call with two separate expectations: value is checked against the sent bytes, line
// against a read of value. An entry can therefore describe a text that is sent correctly and still
// reaches no handler, such as 1|1 for a voice status without radios.
struct WriterCase
{
    const char* what;
    Writer write;
    uint16_t datum;
    std::string value;  // the text the writer must send
    // Empty when the reader must call no handler for the value.
    std::string line;   // what the reader makes of it
};

// The list is kept by hand, so a new writer is covered only once it has an entry here. Writers
// with a list or an optional text have a second entry for the empty case, because that is where
// the number of fields or the trailing '|' changes.
std::vector<WriterCase> WriterCatalogue()
{
    using P = const VembrelUIProtocol&;
    // Fields are joined with '|'. Doubles go out with six decimals, so 48.5 is sent as 48.500000
    // and recorded as 48.5 again; integers have no decimals and flags are 1 or 0. An empty last
    // text leaves its separator behind: radio 1 on 122800 without a station is 1|122800|. In the
    // recorded line, texts that are empty or hold a blank appear in quotes.
    return {
        {"XPDR_CODE_A", [](P p) { p.Send_DATUM_XPDR_CODE_A(7000); }, D::DATUM_XPDR_CODE_A, "7000",
         "DATUM_XPDR_CODE_A 7000"},
        {"XPDR_MODE", [](P p) { p.Send_DATUM_XPDR_MODE(1); }, D::DATUM_XPDR_MODE, "1", "DATUM_XPDR_MODE 1"},
        {"XPDR_IDENT", [](P p) { p.Send_DATUM_XPDR_IDENT(); }, D::DATUM_XPDR_IDENT, "", "DATUM_XPDR_IDENT"},
        {"RADIO_DATA without a station", [](P p) { p.Send_DATUM_RADIO_DATA(1, 122800, ""); }, D::DATUM_RADIO_DATA,
         "1|122800|", "DATUM_RADIO_DATA 1 122800 \"\""},
        {"RADIO_DATA", [](P p) { p.Send_DATUM_RADIO_DATA(2, 121500, "EDDF_TWR"); }, D::DATUM_RADIO_DATA,
         "2|121500|EDDF_TWR", "DATUM_RADIO_DATA 2 121500 EDDF_TWR"},
        {"RADIO_ACTIVEINDEX", [](P p) { p.Send_DATUM_RADIO_ACTIVEINDEX(2); }, D::DATUM_RADIO_ACTIVEINDEX, "2",
         "DATUM_RADIO_ACTIVEINDEX 2"},
        {"RADIO_DUAL_RECEIVE", [](P p) { p.Send_DATUM_RADIO_DUAL_RECEIVE(true); }, D::DATUM_RADIO_DUAL_RECEIVE, "1",
         "DATUM_RADIO_DUAL_RECEIVE 1"},
        {"ZARN_CREDENTIALS",
         [](P p) {
             // Ten arguments become ten fields in the same order, with the three flags as 1, 0 and
             // 1. The blanks in the password and the name are sent as they are; the quotes exist
             // only in the recorded line.
             p.Send_DATUM_ZARN_CREDENTIALS("ZRN123", "1234567", "pa ss", "Jane Doe", "B738", true, false, true,
                                           "127.0.0.1", 6809);
         },
         D::DATUM_ZARN_CREDENTIALS, "ZRN123|1234567|pa ss|Jane Doe|B738|1|0|1|127.0.0.1|6809",
         "DATUM_ZARN_CREDENTIALS ZRN123 1234567 \"pa ss\" \"Jane Doe\" B738 1 0 1 127.0.0.1 6809"},
        {"ZARN_USE_VOICE", [](P p) { p.Send_DATUM_ZARN_USE_VOICE(-1); }, D::DATUM_ZARN_USE_VOICE, "-1",
         "DATUM_ZARN_USE_VOICE -1"},
        {"POSITION_ATTITUDE", [](P p) { p.Send_DATUM_POSITION_ATTITUDE(48.5, 2.25, 1000, 1.5, -3, 270, true, 980.5); },
         D::DATUM_POSITION_ATTITUDE, "48.500000|2.250000|1000.000000|1.500000|-3.000000|270.000000|1|980.500000",
         "DATUM_POSITION_ATTITUDE 48.5 2.25 1000 1.5 -3 270 1 980.5"},
        {"ZARN_NETWORK_STATUS", [](P p) { p.Send_DATUM_ZARN_NETWORK_STATUS(2); }, D::DATUM_ZARN_NETWORK_STATUS, "2",
         "DATUM_ZARN_NETWORK_STATUS 2"},
        {"FLIGHT_PLAN", [](P p) { p.Send_DATUM_FLIGHT_PLAN("ZRN1:I:B738:420:EDDF:1200:0:FL350:LFPG"); },
         D::DATUM_FLIGHT_PLAN, "ZRN1:I:B738:420:EDDF:1200:0:FL350:LFPG",
         "DATUM_FLIGHT_PLAN ZRN1:I:B738:420:EDDF:1200:0:FL350:LFPG"},
        {"AC_LABEL", [](P p) { p.Send_DATUM_AC_LABEL(false); }, D::DATUM_AC_LABEL, "0", "DATUM_AC_LABEL 0"},
        {"NETWORK_CALLSIGN", [](P p) { p.Send_DATUM_NETWORK_CALLSIGN("ZRN123"); }, D::DATUM_NETWORK_CALLSIGN, "ZRN123",
         "DATUM_NETWORK_CALLSIGN ZRN123"},
        {"TCAS_TRAFFIC", [](P p) { p.Send_DATUM_TCAS_TRAFFIC("ABC1", 48.5, -2.25, 35000, 450, 90, -1500, "1", "3"); },
         D::DATUM_TCAS_TRAFFIC, "ABC1|48.500000|-2.250000|35000|450|90|-1500|1|3",
         "DATUM_TCAS_TRAFFIC ABC1 48.5 -2.25 35000 450 90 -1500 1 3"},
        {"TCAS_ALERT", [](P p) { p.Send_DATUM_TCAS_ALERT(15); }, D::DATUM_TCAS_ALERT, "15", "DATUM_TCAS_ALERT 15"},
        {"ZARN_KIV", [](P p) { p.Send_DATUM_ZARN_KIV("B738"); }, D::DATUM_ZARN_KIV, "B738", "DATUM_ZARN_KIV B738"},
        {"RADIO_VOICE_STATUS",
         [](P p) {
             // The list adds one flag per radio after the two leading ones: {true, false} appends
             // |1|0, which makes four fields.
             p.Send_DATUM_RADIO_VOICE_STATUS(true, false, {true, false});
         },
         D::DATUM_RADIO_VOICE_STATUS, "1|0|1|0", "DATUM_RADIO_VOICE_STATUS 1 0 1 0"},
        // Two fields only: below the reader's minimum of three, so nothing is called.
        {"RADIO_VOICE_STATUS without radios", [](P p) { p.Send_DATUM_RADIO_VOICE_STATUS(true, true, {}); },
         D::DATUM_RADIO_VOICE_STATUS, "1|1", ""},
        {"RADIO_VOLUME", [](P p) { p.Send_DATUM_RADIO_VOLUME(1, 80); }, D::DATUM_RADIO_VOLUME, "1|80",
         "DATUM_RADIO_VOLUME 1 80"},
        {"AUDIO_INPUT", [](P p) { p.Send_DATUM_AUDIO_INPUT("alsa:hw 0"); }, D::DATUM_AUDIO_INPUT, "alsa:hw 0",
         "DATUM_AUDIO_INPUT \"alsa:hw 0\""},
        {"AUDIO_OUTPUT", [](P p) { p.Send_DATUM_AUDIO_OUTPUT("vsink"); }, D::DATUM_AUDIO_OUTPUT, "vsink",
         "DATUM_AUDIO_OUTPUT vsink"},
        {"AUDIO_PTT", [](P p) { p.Send_DATUM_AUDIO_PTT("Control_R"); }, D::DATUM_AUDIO_PTT, "Control_R",
         "DATUM_AUDIO_PTT Control_R"},
        {"AUDIO_PTT none", [](P p) { p.Send_DATUM_AUDIO_PTT(""); }, D::DATUM_AUDIO_PTT, "", "DATUM_AUDIO_PTT \"\""},
        {"AUDIO_EFFECTS", [](P p) { p.Send_DATUM_AUDIO_EFFECTS(true); }, D::DATUM_AUDIO_EFFECTS, "1",
         "DATUM_AUDIO_EFFECTS 1"},
        {"AUDIO_EMITTING_STATIONS none", [](P p) { p.Send_DATUM_AUDIO_EMITTING_STATIONS(2, {}); },
         D::DATUM_AUDIO_EMITTING_STATIONS, "2", "DATUM_AUDIO_EMITTING_STATIONS 2"},
        {"AUDIO_EMITTING_STATIONS",
         [](P p) {
             // Stations follow the radio as one field apiece, so the field count grows with the
             // list. An empty list sends the radio alone, with no '|' after it.
             p.Send_DATUM_AUDIO_EMITTING_STATIONS(1, {"A", "B"});
         },
         D::DATUM_AUDIO_EMITTING_STATIONS, "1|A|B", "DATUM_AUDIO_EMITTING_STATIONS 1 A B"},
    };
}

// A value as it might arrive, including texts that no writer here produces, so it is built into a
// payload directly instead of going through a sender.
struct ReadCase
{
    uint16_t datum;
    std::string value;
    std::string line;  // empty: no handler is called
};

}

// The reader is fed the catalogue text and not the bytes the sender just produced. A mistake made
// the same way in writer and reader would survive a plain round trip, but here it fails against
// the fixed text.
TEST(Datums, EveryWriterBuildsTheCatalogueTextAndTheReaderTakesItApart)
{
    for (const WriterCase& c : WriterCatalogue())
    {
        SCOPED_TRACE(c.what);
        RecordingProtocol sender;
        c.write(sender);
        // Stops this test before sent[0] is read if the writer sent nothing, and also catches a
        // writer that sends twice.
        ASSERT_EQ(sender.sent.size(), 1u);
        EXPECT_EQ(ToHex(sender.sent[0]), ToHex(DatumPayload(c.datum, c.value)));
        const std::vector<std::string> lines = Decode(c.datum, c.value);
        // An entry without a line needs its own check: a vector holding one empty string is not
        // equal to an empty vector.
        if (c.line.empty())
            EXPECT_TRUE(lines.empty());
        else
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
}

// Covers what the reader accepts beyond the writers' own output. Too few fields call no handler,
// surplus fields are mostly ignored, and numbers wider than the handler's parameter lose their
// high bits.
TEST(Datums, FieldCountsConversionsAndNarrowing)
{
    const std::vector<ReadCase> cases{
        // Field-count minimums: shorter values call nothing.
        {D::DATUM_RADIO_DATA, "1|122800", "DATUM_RADIO_DATA 1 122800 \"\""},
        {D::DATUM_RADIO_DATA, "1", ""},
        {D::DATUM_RADIO_DATA, "1|122800|EDDF_TWR|extra", "DATUM_RADIO_DATA 1 122800 EDDF_TWR"},
        {D::DATUM_RADIO_VOLUME, "1", ""},
        {D::DATUM_RADIO_VOICE_STATUS, "1|0", ""},
        {D::DATUM_RADIO_VOICE_STATUS, "0|1|1", "DATUM_RADIO_VOICE_STATUS 0 1 1"},
        {D::DATUM_POSITION_ATTITUDE, "1|2|3|4|5|6|1", ""},
        {D::DATUM_POSITION_ATTITUDE, "1|2|3|4|5|6|1|7", "DATUM_POSITION_ATTITUDE 1 2 3 4 5 6 1 7"},
        {D::DATUM_TCAS_TRAFFIC, "A|1|2|3|4|5|6|1", ""},
        {D::DATUM_ZARN_CREDENTIALS, "C|V|P|R|M|1|0|1|127.0.0.1", ""},
        // Eleven fields are read from the first ten, shifted.
        {D::DATUM_ZARN_CREDENTIALS, "C|V|pa|ss|R|1|0|1|0|127.0.0.1|6809",
         "DATUM_ZARN_CREDENTIALS C V pa ss R 1 0 1 0 127"},
        {D::DATUM_AUDIO_EMITTING_STATIONS, "", ""},
        // An inner empty field is kept; a '|' at the very end adds none.
        {D::DATUM_AUDIO_EMITTING_STATIONS, "1||B|", "DATUM_AUDIO_EMITTING_STATIONS 1 \"\" B"},
        // Flags: any number, true only for 1.
        {D::DATUM_AC_LABEL, "01", "DATUM_AC_LABEL 1"},
        {D::DATUM_AC_LABEL, "2", "DATUM_AC_LABEL 0"},
        {D::DATUM_AC_LABEL, " 1x", "DATUM_AC_LABEL 1"},
        {D::DATUM_RADIO_DUAL_RECEIVE, "-1", "DATUM_RADIO_DUAL_RECEIVE 0"},
        // Effects: only the exact text "1".
        {D::DATUM_AUDIO_EFFECTS, "01", "DATUM_AUDIO_EFFECTS 0"},
        {D::DATUM_AUDIO_EFFECTS, "1 ", "DATUM_AUDIO_EFFECTS 0"},
        {D::DATUM_AUDIO_EFFECTS, "x", "DATUM_AUDIO_EFFECTS 0"},
        // Integers: leading blanks, a sign, digits up to the first other character; low bits passed.
        {D::DATUM_XPDR_CODE_A, " 7000", "DATUM_XPDR_CODE_A 7000"},
        {D::DATUM_XPDR_CODE_A, "70000", "DATUM_XPDR_CODE_A 4464"},
        {D::DATUM_XPDR_CODE_A, "+1200abc", "DATUM_XPDR_CODE_A 1200"},
        {D::DATUM_RADIO_VOLUME, "1|300", "DATUM_RADIO_VOLUME 1 44"},
        {D::DATUM_RADIO_DATA, "-1|-1", "DATUM_RADIO_DATA 255 4294967295 \"\""},
        {D::DATUM_ZARN_USE_VOICE, "-2147483648", "DATUM_ZARN_USE_VOICE -2147483648"},
        {D::DATUM_RADIO_ACTIVEINDEX, "3", "DATUM_RADIO_ACTIVEINDEX 3"},
        {D::DATUM_TCAS_ALERT, "15", "DATUM_TCAS_ALERT 15"},
        {D::DATUM_XPDR_MODE, "257", "DATUM_XPDR_MODE 1"},
        // The emitting stations' radio is read unsigned: '-' negates modulo 2^64.
        {D::DATUM_AUDIO_EMITTING_STATIONS, "-1|A", "DATUM_AUDIO_EMITTING_STATIONS 255 A"},
        {D::DATUM_AUDIO_EMITTING_STATIONS, "18446744073709551615", "DATUM_AUDIO_EMITTING_STATIONS 255"},
        // Decimals: plain, exponent and signed forms.
        {D::DATUM_POSITION_ATTITUDE, "1e1|-2.5E-1| 3.|+4|.5|6|0|7.25xyz",
         "DATUM_POSITION_ATTITUDE 10 -0.25 3 4 0.5 6 0 7.25"},
        // A comma ends a decimal: "1,5" reads as 1.
        {D::DATUM_POSITION_ATTITUDE, "1,5|2|3|4|5|6|1|7", "DATUM_POSITION_ATTITUDE 1 2 3 4 5 6 1 7"},
        // Texts are not split or converted.
        {D::DATUM_FLIGHT_PLAN, "a|b", "DATUM_FLIGHT_PLAN a|b"},
        {D::DATUM_FLIGHT_PLAN, "", "DATUM_FLIGHT_PLAN \"\""},
        {D::DATUM_ZARN_KIV, " B738 ", "DATUM_ZARN_KIV \" B738 \""},
        {D::DATUM_XPDR_IDENT, "anything", "DATUM_XPDR_IDENT"},
        // Ids outside the catalogue.
        {0x1234, "1", ""},
        {0x0201, "1", ""},
    };
    for (const ReadCase& c : cases)
    {
        SCOPED_TRACE(c.value);
        const std::vector<std::string> lines = Decode(c.datum, c.value);
        // The text streamed after the check is evaluated only when the check fails, so front()
        // runs only if there is at least one line.
        if (c.line.empty())
            EXPECT_TRUE(lines.empty()) << lines.front();
        else
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
}

// A field that does not convert drops the whole datum, even if the fields before it were good, so
// a handler never sees half-converted values. Unlike an unknown id in the table above, this must
// leave a warning.
TEST(Datums, AMalformedNumberDropsTheDatumWithALogLineThatHidesTheValue)
{
    // The range limits are met from just outside: 2147483648 is one more than a signed 32-bit
    // integer holds, 18446744073709551616 is 2^64, and 1e999 exceeds a double. In "- 7" the blank
    // after the sign leaves no digits to read.
    const std::vector<ReadCase> malformed{
        {D::DATUM_XPDR_CODE_A, "", ""},
        {D::DATUM_XPDR_CODE_A, "abc", ""},
        {D::DATUM_XPDR_CODE_A, "- 7", ""},
        {D::DATUM_AC_LABEL, "", ""},
        {D::DATUM_ZARN_USE_VOICE, "2147483648", ""},
        {D::DATUM_TCAS_TRAFFIC, "ABC1|48.5|2.0|abc|450|90|0|1|3", ""},
        {D::DATUM_POSITION_ATTITUDE, "1|2|3|4|5|6|1|1e999", ""},
        {D::DATUM_RADIO_VOICE_STATUS, "1|0|yes", ""},
        {D::DATUM_AUDIO_EMITTING_STATIONS, "x|A", ""},
        {D::DATUM_AUDIO_EMITTING_STATIONS, "18446744073709551616", ""},
        // A password holding '|' shifts the flags onto texts: dropped, and the password never shows.
        {D::DATUM_ZARN_CREDENTIALS, "ZRN1|123|se|cret|Jane|B738|1|0|1|127.0.0.1|6809", ""},
    };
    for (const ReadCase& c : malformed)
    {
        SCOPED_TRACE(c.value);
        // Created anew in each round, so its destructor removes the file and a warning from an
        // earlier value cannot satisfy the checks of a later one.
        LogCapture log;
        log.Start();
        const std::vector<std::string> lines = Decode(c.datum, c.value);
        // Text() points the logger at /dev/null before it reads the file, so it has to come after
        // the decoding whose lines are wanted.
        const std::string text = log.Text();
        EXPECT_TRUE(lines.empty());
        EXPECT_NE(text.find("[WRN]"), std::string::npos) << text;
        EXPECT_NE(text.find("dropped datum"), std::string::npos) << text;
        // Matters for the credentials entry: its password se|cret is split at the '|', and even
        // the second half must not appear in the log.
        EXPECT_EQ(text.find("cret"), std::string::npos) << text;
    }
}

// Formatting and parsing are both run under a locale whose decimal separator is a comma. Output
// that followed the locale would contain 48,500000, and a reader that followed it would stop at
// the dot in 48.5.
TEST(Datums, NumbersIgnoreACommaDecimalLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that the pointer
    // refers to.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale changes nothing, so skipping here leaves no locale to restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (package locales-all)";
    // Streams take the C++ global locale while the printf and strtod families use the C one, so
    // both are switched.
    const std::locale savedGlobal = std::locale::global(std::locale("de_DE.UTF-8"));

    RecordingProtocol sender;
    sender.Send_DATUM_POSITION_ATTITUDE(48.5, 2.25, 1000, 1.5, -3, 270, true, 980.5);
    sender.Send_DATUM_TCAS_TRAFFIC("ABC1", 48.5, -2.25, 35000, 450, 90, -1500, "1", "3");
    const std::vector<std::string> decodedPosition =
        Decode(D::DATUM_POSITION_ATTITUDE, "48.5|2.25|1e3|1.5|-3|270|1|980.5");
    const std::optional<double> comma = DatumText::ParseDecimal("2,5");

    // Restored before the assertions, since a failing ASSERT returns at once and would leave the
    // comma locale to later tests. Setting the global C++ locale can also set the C locale, so the
    // saved C locale goes last.
    std::locale::global(savedGlobal);
    std::setlocale(LC_ALL, saved.c_str());

    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(ToHex(sender.sent[0]),
              ToHex(DatumPayload(D::DATUM_POSITION_ATTITUDE,
                                 "48.500000|2.250000|1000.000000|1.500000|-3.000000|270.000000|1|980.500000")));
    EXPECT_EQ(ToHex(sender.sent[1]),
              ToHex(DatumPayload(D::DATUM_TCAS_TRAFFIC, "ABC1|48.500000|-2.250000|35000|450|90|-1500|1|3")));
    EXPECT_EQ(decodedPosition, std::vector<std::string>{"DATUM_POSITION_ATTITUDE 48.5 2.25 1000 1.5 -3 270 1 980.5"});
    // Under the comma locale too, a comma ends the number.
    ASSERT_TRUE(comma.has_value());
    EXPECT_EQ(*comma, 2.0);
}

TEST(Datums, TypedHandlersSeeTheDecodedValues)
{
    // The text form rounds doubles for display; check the exact values once.
    struct Position : RecordingProtocol
    {
        // The seven doubles in argument order; the flag, seventh of the eight arguments, is kept
        // in onGround instead.
        std::vector<double> values;
        bool onGround = false;
        void On_DATUM_POSITION_ATTITUDE(double a, double b, double c, double d, double e, double f, bool g,
                                        double h) override
        {
            values = {a, b, c, d, e, f, h};
            onGround = g;
        }
    } receiver;
    receiver.Receive(DatumPayload(D::DATUM_POSITION_ATTITUDE,
                                  "48.123456|-122.654321|35000.000000|-1.500000|30.250000|359.999999|1|34990.000000"));
    // Exact comparison is intended: the decimal text must convert to the same double as the
    // literal written here. The outer parentheses keep the commas in the braces from splitting the
    // macro's arguments.
    EXPECT_EQ(receiver.values, (std::vector<double>{48.123456, -122.654321, 35000, -1.5, 30.25, 359.999999, 34990}));
    EXPECT_TRUE(receiver.onGround);
}
