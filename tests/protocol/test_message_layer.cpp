// The UI link's messages: the payload bytes every writer produces (written from the frame layouts,
// not from the code) and what HandleBuffer makes of them, plus the decoder's rules for bad input.

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <stdexcept>

#include "ProtocolTestSupport.h"
#include "common/TarvelinVersion.h"
#include "protocol/UILinkDefaults.h"

namespace
{
using Writer = std::function<void(const VembrelUIProtocol&)>;

// Checks the binary layout of the link's messages and how decoding copes with short, overlong or
// unknown input. A hand-written catalogue pairs a writer call with its payload bytes and the line
// the decoder must record, and the bytes are tested in both directions. The other tests pass
// handmade payloads to a fresh receiver, or override a handler where a recorded line cannot show
// the result, as with list sizes or exceptions. The simulator type is shared by the whole process
// and ends up in the authentication reply, so the fixture sets it before a test and resets it
// afterwards.
struct MessageCase
{
    const char* what;
    Writer write;
    Bytes payload;     // what the writer must send
    std::string line;  // what HandleBuffer must make of it
};

// The two devices differ in input, output and selection, so their flag bytes differ too: 03 01 for
// the headset and 02 00 for the speakers. The headset's rate of 48000 has no place in the expected
// payload, because the rate is not sent.
AudioDeviceList TwoDevices()
{
    AudioDeviceList devices;
    auto headset = std::make_unique<AudioDevice>();
    *headset = AudioDevice{"hw0", "Headset", true, true, true, "48000"};
    auto speakers = std::make_unique<AudioDevice>();
    *speakers = AudioDevice{"hw1", "Speakers", false, true, false, ""};
    // The list owns its devices through unique_ptr, so they are moved in and the list is handed to
    // the caller without copying.
    devices.push_back(std::move(headset));
    devices.push_back(std::move(speakers));
    return devices;
}

// The numeric fields all have different values, so two fields swapped in the writer or the reader
// change the bytes or the recorded line.
SATCListEntry FrankfurtTower()
{
    SATCListEntry s;
    s.callsign = "EDDF_TWR";
    s.frequency = 122800;
    s.realName = "X";
    s.userId = 1234567;
    s.rating = 5;
    s.facility = 4;
    s.distance = 12;
    return s;
}

// Integers and doubles are little-endian and texts carry a 4-byte count. For example 122800 is
// 0x0001DFB0 and is written B0 DF 01 00, user id 1234567 is 87 D6 12 00, and the double 2.25 is
// seven bytes ending in 02 followed by 40.
std::vector<MessageCase> Catalogue()
{
    using P = const VembrelUIProtocol&;
    // The accepted authentication reply spells its version out byte by byte, so a change of
    // TarvelinVersion must be made there as well, while the refused one takes it from the
    // constant. The closing 06 in both is the simulator type set by the fixture. The test
    // aircraft's heading keeps 16 bits: 65536 + 270 and 270 are both sent as 0E 01.
    return {
        {"CL_AUTHENTICATION", [](P p) { p.Send_CL_AUTHENTICATION("kW9m"); }, H("00 10") + S("kW9m"),
         "CL_AUTHENTICATION kW9m"},
        {"CL_NETWORK_CONTROL on", [](P p) { p.Send_CL_NETWORK_CONTROL(true); }, H("01 10 01 00 00 00 00 00 00 00"),
         "CL_NETWORK_CONTROL 1"},
        {"CL_NETWORK_CONTROL off", [](P p) { p.Send_CL_NETWORK_CONTROL(false); }, H("01 10 00 00 00 00 00 00 00 00"),
         "CL_NETWORK_CONTROL 0"},
        {"SV_AUTHENTICATION_RESPONSE accepted", [](P p) { p.Send_SV_AUTHENTICATION_RESPONSE(true); },
         H("00 20 01 09 00 00 00 31 2E 31 33 2E 30 2E 33 32 06"), "SV_AUTHENTICATION_RESPONSE 1 1.13.0.32 6"},
        {"SV_AUTHENTICATION_RESPONSE refused", [](P p) { p.Send_SV_AUTHENTICATION_RESPONSE(false); },
         H("00 20 00") + S(TarvelinVersion) + H("06"),
         std::string("SV_AUTHENTICATION_RESPONSE 0 ") + TarvelinVersion + " 6"},
        {"CL_TRANSPONDER_TOGGLE", [](P p) { p.Send_CL_TRANSPONDER_TOGGLE(); }, H("01 20 00"), "CL_TRANSPONDER_TOGGLE"},
        {"CL_TRANSPONDER_IDENT", [](P p) { p.Send_CL_TRANSPONDER_IDENT(); }, H("02 20 00"), "CL_TRANSPONDER_IDENT"},
        {"CL_TEXT_MESSAGE", [](P p) { p.Send_CL_TEXT_MESSAGE("@", "hello there"); },
         H("10 20") + S("@") + S("hello there"), "CL_TEXT_MESSAGE @ \"hello there\""},
        {"CL_RADIO_TUNE_FREQ", [](P p) { p.Send_CL_RADIO_TUNE_FREQ(1, 122800); }, H("20 20 01 B0 DF 01 00"),
         "CL_RADIO_TUNE_FREQ 1 122800"},
        {"CL_VOICE_SERVER", [](P p) { p.Send_CL_VOICE_SERVER("voice1.example.net"); },
         H("21 20") + S("voice1.example.net"), "CL_VOICE_SERVER voice1.example.net"},
        {"CL_REQUEST_ATIS", [](P p) { p.Send_CL_REQUEST_ATIS("EDDF_ATIS"); }, H("30 20") + S("EDDF_ATIS"),
         "CL_REQUEST_ATIS EDDF_ATIS"},
        {"CL_REQUEST_METAR", [](P p) { p.Send_CL_REQUEST_METAR("EDDF"); }, H("31 20") + S("EDDF"),
         "CL_REQUEST_METAR EDDF"},
        {"CL_REQUEST_TAF", [](P p) { p.Send_CL_REQUEST_TAF("LFPG"); }, H("32 20") + S("LFPG"), "CL_REQUEST_TAF LFPG"},
        {"CL_REQUEST_AIRPORT_ATC", [](P p) { p.Send_CL_REQUEST_AIRPORT_ATC("EGLL"); }, H("33 20") + S("EGLL"),
         "CL_REQUEST_AIRPORT_ATC EGLL"},
        {"CL_REQUEST_ADD_TEST_AIRCRAFT",
         [](P p) { p.Send_CL_REQUEST_ADD_TEST_AIRCRAFT("TEST1", "B738", 2.25, 48.5, 270); },
         H("34 20") + S("TEST1") + S("B738") + H("00 00 00 00 00 00 02 40") + H("00 00 00 00 00 40 48 40") + H("0E 01"),
         "CL_REQUEST_ADD_TEST_AIRCRAFT TEST1 B738 2.25 48.5 270"},
        {"CL_REQUEST_ADD_TEST_AIRCRAFT heading's low 16 bits",
         [](P p) { p.Send_CL_REQUEST_ADD_TEST_AIRCRAFT("T", "M", 1.0, -3.0, 65536 + 270); },
         H("34 20") + S("T") + S("M") + H("00 00 00 00 00 00 F0 3F") + H("00 00 00 00 00 00 08 C0") + H("0E 01"),
         "CL_REQUEST_ADD_TEST_AIRCRAFT T M 1 -3 270"},
        {"CL_REQUEST_DEL_TEST_AIRCRAFT", [](P p) { p.Send_CL_REQUEST_DEL_TEST_AIRCRAFT("TEST1"); },
         H("35 20") + S("TEST1"), "CL_REQUEST_DEL_TEST_AIRCRAFT TEST1"},
        {"CL_REQUEST_AUDIO_LOCAL_TEST", [](P p) { p.Send_CL_REQUEST_AUDIO_LOCAL_TEST(true); }, H("36 20 01"),
         "CL_REQUEST_AUDIO_LOCAL_TEST 1"},
        {"CL_WALLOP", [](P p) { p.Send_CL_WALLOP("need help"); }, H("40 20") + S("need help"),
         "CL_WALLOP \"need help\""},
        {"CL_KILL", [](P p) { p.Send_CL_KILL("BAD1", "rude"); }, H("41 20") + S("BAD1") + S("rude"),
         "CL_KILL BAD1 rude"},
        {"CL_REQUEST_INFO", [](P p) { p.Send_CL_REQUEST_INFO("ABC"); }, H("42 20") + S("ABC"), "CL_REQUEST_INFO ABC"},
        {"CL_BROADCAST_MESSAGE", [](P p) { p.Send_CL_BROADCAST_MESSAGE("all"); }, H("43 20") + S("all"),
         "CL_BROADCAST_MESSAGE all"},
        {"SV_ACTIVE_FREQ_TEXT_MESSAGE", [](P p) { p.Send_SV_ACTIVE_FREQ_TEXT_MESSAGE("ZRN1, climb", "EDDF_TWR"); },
         H("00 21") + S("ZRN1, climb") + S("EDDF_TWR"), "SV_ACTIVE_FREQ_TEXT_MESSAGE \"ZRN1, climb\" EDDF_TWR"},
        {"SV_PRIVATE_MESSAGE", [](P p) { p.Send_SV_PRIVATE_MESSAGE("hi", "ABC"); }, H("01 21") + S("hi") + S("ABC"),
         "SV_PRIVATE_MESSAGE hi ABC"},
        {"SV_WALLOP_MESSAGE", [](P p) { p.Send_SV_WALLOP_MESSAGE("w", "SUP"); }, H("02 21") + S("w") + S("SUP"),
         "SV_WALLOP_MESSAGE w SUP"},
        {"SV_BROADCAST_MESSAGE", [](P p) { p.Send_SV_BROADCAST_MESSAGE("b", "SERVER"); },
         H("03 21") + S("b") + S("SERVER"), "SV_BROADCAST_MESSAGE b SERVER"},
        {"SV_ATIS_MESSAGE", [](P p) { p.Send_SV_ATIS_MESSAGE("INFO A"); }, H("04 21") + S("INFO A"),
         "SV_ATIS_MESSAGE \"INFO A\""},
        {"SV_ERROR_MESSAGE", [](P p) { p.Send_SV_ERROR_MESSAGE("no flight plan", "SERVER"); },
         H("05 21") + S("no flight plan") + S("SERVER"), "SV_ERROR_MESSAGE \"no flight plan\" SERVER"},
        {"SV_ATC_LIST", [](P p) { p.Send_SV_ATC_LIST({FrankfurtTower()}); },
         H("00 22 01 00 08 00 00 00") + Bytes{'E', 'D', 'D', 'F', '_', 'T', 'W', 'R'} +
             H("B0 DF 01 00 05 01 00 00 00 58 04 87 D6 12 00 0C 00 00 00"),
         "SV_ATC_LIST EDDF_TWR 122800 5 X 4 1234567 12"},
        {"SV_ATC_LIST empty", [](P p) { p.Send_SV_ATC_LIST({}); }, H("00 22 00 00"), "SV_ATC_LIST"},
        {"SV_SELCAL", [](P p) { p.Send_SV_SELCAL("AB-CD", "EDDF_TWR", 122800); },
         H("01 22") + S("AB-CD") + S("EDDF_TWR") + H("B0 DF 01 00"), "SV_SELCAL AB-CD EDDF_TWR 122800"},
        {"SV_AIRPORT_ATC", [](P p) { p.Send_SV_AIRPORT_ATC("EGLL_TWR"); }, H("02 22") + S("EGLL_TWR"),
         "SV_AIRPORT_ATC EGLL_TWR"},
        {"SV_AUDIO_DEVICES", [](P p) { p.Send_SV_AUDIO_DEVICES(TwoDevices()); },
         H("00 23 02 00") + S("hw0") + S("Headset") + H("03 01") + S("hw1") + S("Speakers") + H("02 00"),
         "SV_AUDIO_DEVICES hw0 Headset 3 1 hw1 Speakers 2 0"},
        {"SV_AUDIO_LOCAL_TEST", [](P p) { p.Send_SV_AUDIO_LOCAL_TEST(false); }, H("10 23 00"), "SV_AUDIO_LOCAL_TEST 0"},
        {"DATUM", [](P p) { p.Send_DATUM(VembrelUIProtocol::DATUM_AC_LABEL, "1"); }, H("00 30 E0 DD") + S("1"),
         "DATUM_AC_LABEL 1"},
    };
}

// Tests that touch the authentication reply depend on the type set here. Decoding such a reply
// also overwrites it, so a value left by one test would otherwise reach the next.
class MessageLayer : public ::testing::Test
{
protected:
    void SetUp() override { VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_XPLANE); }
    void TearDown() override { VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_UNKNOWN); }

    // The lines HandleBuffer produces for one payload, checking that decoding never answers.
    std::vector<std::string> Decode(const Bytes& payload)
    {
        // A new receiver per call keeps lines of earlier payloads out of the result.
        RecordingProtocol receiver;
        receiver.Receive(payload);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(receiver.sent.empty());
        return receiver.lines;
    }
};
}

// Decoding starts from the catalogue bytes and not from the sender's output, so an error shared by
// writer and reader cannot cancel itself out.
TEST_F(MessageLayer, EveryWriterSendsTheCatalogueLayoutAndDecodesBack)
{
    for (const MessageCase& c : Catalogue())
    {
        SCOPED_TRACE(c.what);
        RecordingProtocol sender;
        c.write(sender);
        // Ends the test before sent[0] is read if the writer sent nothing.
        ASSERT_EQ(sender.sent.size(), 1u);
        EXPECT_EQ(ToHex(sender.sent[0]), ToHex(c.payload));
        EXPECT_EQ(Decode(c.payload), std::vector<std::string>{c.line});
    }
}

// These two writers read the clock, so they cannot have fixed bytes in the catalogue. The sent
// time is checked against a window taken around the call instead.
TEST_F(MessageLayer, PingAndPongCarryTheCalendarTimeInSeconds)
{
    for (bool ping : {true, false})
    {
        RecordingProtocol sender;
        // Read before the call and again after it, so the test also holds when the second changes
        // in between.
        const uint64_t before = static_cast<uint64_t>(std::time(nullptr));
        ping ? sender.Send_CL_PING() : sender.Send_CL_PONG();
        const uint64_t after = static_cast<uint64_t>(std::time(nullptr));
        ASSERT_EQ(sender.sent.size(), 1u);
        const Bytes& p = sender.sent[0];
        // Two bytes of id and a UInt64; the loop below relies on this size when it reads up to
        // p[9].
        ASSERT_EQ(p.size(), 10u);
        EXPECT_EQ(p[0], ping ? 0x44 : 0x45);
        EXPECT_EQ(p[1], 0x20);
        uint64_t seconds = 0;
        // Goes from the highest byte, p[9], down to p[2], shifting the earlier ones up by eight
        // bits, which rebuilds the little-endian number.
        for (int i = 7; i >= 0; --i)
            seconds = seconds << 8 | p[2 + i];
        EXPECT_GE(seconds, before);
        EXPECT_LE(seconds, after);
    }
    // 00 5E D0 B2 is 0xB2D05E00, or 3000000000. That is more than a signed 32-bit integer holds,
    // so a reader that narrows the time would show here.
    EXPECT_EQ(Decode(H("44 20 00 5E D0 B2 00 00 00 00")), std::vector<std::string>{"CL_PING 3000000000"});
    EXPECT_EQ(Decode(H("45 20 01 00 00 00 00 00 00 00")), std::vector<std::string>{"CL_PONG 1"});
    // A partial UInt64 is not read at all.
    EXPECT_EQ(Decode(H("45 20 01")), std::vector<std::string>{"CL_PONG 0"});
}

// Covers payloads too short to hold the 2-byte id as well as complete ids without a message. The
// single byte 44 is the first half of the ping id and must not be taken for a ping; 46 20 is the
// id right after the pong's.
TEST_F(MessageLayer, PayloadsWithoutAKnownIdAreDroppedSilently)
{
    for (const Bytes& payload : {Bytes{}, H("00"), H("44"), H("03 20"), H("46 20"), H("00 00"), H("FF FF 01 02")})
    {
        SCOPED_TRACE(ToHex(payload));
        EXPECT_TRUE(Decode(payload).empty());
    }
}

// A missing field does not stop the message: its handler is still called, with zeros and empty
// texts. The exception is the datum entry, where the empty value then fails to convert to a flag.
TEST_F(MessageLayer, TruncatedPayloadsReadAsZerosAndEmptyTexts)
{
    struct Case
    {
        Bytes payload;
        std::string line;
    };
    // Single-byte flags do not all follow one rule: 2 in the authentication reply reads as
    // refused, while 5 in the local audio test reads as on. In the kill message the text count is
    // 0x64, or 100, but only 13 bytes follow. A frequency cut to B0 DF reads as 0, not as 57264.
    const std::vector<Case> cases{
        // Only the low byte of the connect flag counts, and only the value 1 connects.
        {H("01 10 02 00 00 00 00 00 00 00"), "CL_NETWORK_CONTROL 0"},
        {H("01 10 01 01 00 00 00 00 00 00"), "CL_NETWORK_CONTROL 1"},
        {H("01 10"), "CL_NETWORK_CONTROL 0"},
        {H("00 20 02") + S("1.13.0.32") + H("06"), "SV_AUTHENTICATION_RESPONSE 0 1.13.0.32 6"},
        {H("00 20 01"), "SV_AUTHENTICATION_RESPONSE 1 \"\" 0"},
        {H("01 20"), "CL_TRANSPONDER_TOGGLE"},
        {H("02 20"), "CL_TRANSPONDER_IDENT"},
        {H("20 20 01"), "CL_RADIO_TUNE_FREQ 1 0"},
        // A partial UInt32 is not read at all.
        {H("20 20 02 B0 DF"), "CL_RADIO_TUNE_FREQ 2 0"},
        {H("10 20") + S("@"), "CL_TEXT_MESSAGE @ \"\""},
        // A text whose count runs past the payload reads as empty, and so do the fields after it.
        {H("41 20 64 00 00 00 41 42 43") + S("reason"), "CL_KILL \"\" \"\""},
        // Bytes after the last field are ignored.
        {H("40 20") + S("text") + H("01 02 03"), "CL_WALLOP text"},
        {H("36 20 05"), "CL_REQUEST_AUDIO_LOCAL_TEST 1"},
        {H("34 20") + S("T"), "CL_REQUEST_ADD_TEST_AIRCRAFT T \"\" 0 0 0"},
        {H("01 22") + S("AB-CD"), "SV_SELCAL AB-CD \"\" 0"},
        {H("00 30 E0 DD"), ""},  // a DATUM without its value: an empty flag does not convert
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ToHex(c.payload));
        const std::vector<std::string> lines = Decode(c.payload);
        // An empty expected line means no handler call, which is an empty vector and not a vector
        // with one empty string.
        if (c.line.empty())
            EXPECT_TRUE(lines.empty());
        else
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
}

// A handler that replaces its list with the one received depends on being called for an empty list
// too, or old entries would stay.
TEST_F(MessageLayer, ListMessagesCallTheirHandlerEvenWhenEmptyOrShort)
{
    // Here even the count is absent; it reads as zero and the handler still runs.
    EXPECT_EQ(Decode(H("00 22")), std::vector<std::string>{"SV_ATC_LIST"});
    EXPECT_EQ(Decode(H("00 23 00 00")), std::vector<std::string>{"SV_AUDIO_DEVICES"});
    // Count 2 with one complete record: the list ends with the payload, no empty second station.
    const Bytes oneStation =
        H("00 22 02 00") + S("EDDF_TWR") + H("B0 DF 01 00 05") + S("X") + H("04 87 D6 12 00 0C 00 00 00");
    EXPECT_EQ(Decode(oneStation), std::vector<std::string>{"SV_ATC_LIST EDDF_TWR 122800 5 X 4 1234567 12"});
}

// The count is only an upper limit for reading. Records are made while payload bytes remain, so a
// large count in a tiny message does not produce a large list.
TEST_F(MessageLayer, ListsEndWhereThePayloadEnds)
{
    // A count of 65535 with nothing after it makes no records: four bytes cannot make a list of
    // 65535 stations or devices.
    struct Counting : RecordingProtocol
    {
        // Counted in overridden handlers, as the recorded line does not state how many entries it
        // was built from.
        size_t stations = 0, devices = 0;
        void On_SV_ATC_LIST(ATCStationList& list) override { stations = list.size(); }
        void On_SV_AUDIO_DEVICES(const AudioDeviceList& in, const AudioDeviceList& out) override
        {
            devices = in.size() + out.size();
        }
    } receiver;
    receiver.Receive(H("00 22 FF FF"));
    EXPECT_EQ(receiver.stations, 0u);
    // A record cut short still counts; its missing fields read as zeros and empty texts.
    EXPECT_EQ(Decode(H("00 22 03 00") + S("EDDF_TWR")),
              std::vector<std::string>{"SV_ATC_LIST EDDF_TWR 0 0 \"\" 0 0 0"});
    // The count claims 65535 devices and one full record follows. Its flags byte is 1, so the
    // device lands in the input list, and the sum over both lists is 1.
    receiver.Receive(H("00 23 FF FF") + S("in") + S("I") + H("01 00"));
    EXPECT_EQ(receiver.devices, 1u);
}

// A device with both flags is handed over once, in the input list, and one with neither flag is
// left out. Four records therefore become two inputs and one output.
TEST_F(MessageLayer, AudioDevicesAreSortedByTheirFlags)
{
    // Flags 3 (both), 2 (output), 0 (neither) and 1 (input); a selected byte of 5 means selected.
    const Bytes payload = H("00 23 04 00") + S("both") + S("B") + H("03 05") + S("out") + S("O") + H("02 00") +
                          S("none") + S("N") + H("00 01") + S("in") + S("I") + H("01 00");
    EXPECT_EQ(Decode(payload), std::vector<std::string>{"SV_AUDIO_DEVICES both B 3 1 in I 1 0 out O 2 0"});

    // The recorded line runs both lists together, so it cannot show where the inputs end. This
    // receiver takes the two sizes separately.
    struct Lists : RecordingProtocol
    {
        size_t inputs = 0, outputs = 0;
        void On_SV_AUDIO_DEVICES(const AudioDeviceList& in, const AudioDeviceList& out) override
        {
            inputs = in.size();
            outputs = out.size();
            // The rate is not part of the message, so a received device has an empty one. Reading
            // in[0] relies on the payload containing an input device.
            EXPECT_EQ(in[0]->rate, "");
        }
    } lists;
    lists.Receive(payload);
    EXPECT_EQ(lists.inputs, 2u);
    EXPECT_EQ(lists.outputs, 1u);
}

// The last byte of a received reply becomes the simulator type of the whole process, not just of
// the receiver. In the other direction the type is cut to one byte: 0x106 is sent as 06.
TEST_F(MessageLayer, TheAuthenticationReplyRemembersTheSimulatorType)
{
    RecordingProtocol receiver;
    receiver.Receive(H("00 20 01") + S("1.13.0.32") + H("03"));
    EXPECT_EQ(VembrelUIProtocol::simulatorType(), 3u);

    // The writer sends the low byte of the process's type.
    VembrelUIProtocol::setSimulatorType(static_cast<VembrelUIProtocol::SimulatorType>(0x106));
    RecordingProtocol sender;
    sender.Send_SV_AUTHENTICATION_RESPONSE(true);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].back(), 0x06);
}

// With rawDatums on, the id and the unsplit value are recorded, which shows that the datum was
// delivered. With it off, the same payload records nothing, as no typed handler exists for 0x1234.
TEST_F(MessageLayer, UnknownDatumsReachOnDatumAndGoNoFurther)
{
    RecordingProtocol raw(/*rawDatums=*/true);
    raw.Receive(H("00 30 34 12") + S("x|y"));
    EXPECT_EQ(raw.lines, std::vector<std::string>{"DATUM 0x1234 x|y"});
    EXPECT_TRUE(Decode(H("00 30 34 12") + S("x|y")).empty());
}

// An exception from a handler must not leave HandleBuffer, and the same receiver must go on
// handling later payloads.
TEST_F(MessageLayer, AFailingHandlerDropsOnlyItsFrame)
{
    struct Throwing : RecordingProtocol
    {
        // The text of the message selects the outcome: an exception derived from std::exception, a
        // thrown int, or the normal recording handler.
        void On_CL_WALLOP(const std::string& text) override
        {
            if (text == "std")
                throw std::runtime_error("handler failed");
            // An int has no what(), so this takes the path whose log line ends without a reason.
            if (text == "other")
                throw 42;
            RecordingProtocol::On_CL_WALLOP(text);
        }
    } receiver;
    LogCapture log;
    log.Start();
    EXPECT_NO_THROW(receiver.Receive(H("40 20") + S("std")));
    EXPECT_NO_THROW(receiver.Receive(H("40 20") + S("other")));
    // Sent to the receiver that has already failed twice, to show that nothing from those failures
    // carries over.
    receiver.Receive(H("40 20") + S("fine"));
    const std::string text = log.Text();
    EXPECT_EQ(receiver.lines, std::vector<std::string>{"CL_WALLOP fine"});
    // The id bytes 40 20 are logged as 0x2040, and the text after the last colon comes from the
    // exception's what().
    EXPECT_NE(text.find("[ERR] UI link: dropped message 0x2040, its handler failed: handler failed"), std::string::npos)
        << text;
    // The line break in the searched text is needed: without it, the search would also match the
    // first entry, which has the same beginning and then goes on with a reason.
    EXPECT_NE(text.find("[ERR] UI link: dropped message 0x2040, its handler failed\n"), std::string::npos) << text;
}

// The count field has 16 bits, so 65535 records are the most it can announce. A count of 65536
// would wrap to 0 while the records still followed, so the writer must cut the list itself.
TEST_F(MessageLayer, ListsLongerThanTheCountCanSayAreCut)
{
    // One entry over the limit, the smallest list that has to be cut.
    ATCStationList stations(VembrelUIProtocol::MaxListRecords + 1);
    RecordingProtocol sender;
    LogCapture log;
    log.Start();
    sender.Send_SV_ATC_LIST(stations);
    // Text() also redirects the logger to /dev/null, so a warning from the device list sent
    // further down is not captured.
    EXPECT_NE(log.Text().find("[WRN] UI link: 65536 ATC stations exceed the list limit, sending the first 65535"),
              std::string::npos);
    ASSERT_EQ(sender.sent.size(), 1u);
    const Bytes& p = sender.sent[0];
    // FF FF is 65535, the number of records sent and not the 65536 that were passed in.
    EXPECT_EQ(p[2], 0xFF);
    EXPECT_EQ(p[3], 0xFF);
    // Each empty record: two 4-byte text counts, three UInt32 and two UInt8 = 22 bytes.
    EXPECT_EQ(p.size(), 4u + 22u * VembrelUIProtocol::MaxListRecords);

    AudioDeviceList devices;
    // The <= makes this loop run 65536 times, again one more than the limit.
    for (size_t i = 0; i <= VembrelUIProtocol::MaxListRecords; ++i)
        devices.push_back(std::make_unique<AudioDevice>());
    sender.Send_SV_AUDIO_DEVICES(devices);
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(sender.sent[1][2], 0xFF);
    // An empty device takes 10 bytes, two 4-byte text counts plus the flags and selected bytes, so
    // the payload is 4 + 655350 bytes long. Index 1 is used because the same sender already holds
    // the station list.
    EXPECT_EQ(sender.sent[1].size(), 4u + 10u * VembrelUIProtocol::MaxListRecords);
}

// Pins values that both ends of the link have to agree on. Of the key only the length is checked.
TEST_F(MessageLayer, TheSharedDefaultsHoldTheLinkConstants)
{
    EXPECT_EQ(UILinkDefaults::Port, 4827);
    EXPECT_EQ(UILinkDefaults::AuthenticationKey.size(), 4u);
    // Making a std::string compares the characters; two plain char pointers would be compared by
    // address.
    EXPECT_EQ(UILinkDefaults::PluginVersion, std::string(TarvelinVersion));
}

// Needs no fixture, as neither the simulator type nor a protocol object is involved.
TEST(AudioDevice, ToStringListsIdNameFlagsAndRate)
{
    // The extra parentheses keep the preprocessor from splitting the braces at their commas. This
    // device is selected, yet the expected text does not mention it.
    EXPECT_EQ((AudioDevice{"hw0", "Headset", true, true, true, "48000"}.toString()),
              "hw0 (Headset) input output 48000");
    // Without flags and rate the text still ends in the blank that follows the name.
    EXPECT_EQ((AudioDevice{"hw0", "Headset", false, false, false, ""}.toString()), "hw0 (Headset) ");
    EXPECT_EQ((AudioDevice{"mic", "Mic", true, false, false, "8000"}.toString()), "mic (Mic) input 8000");
}
