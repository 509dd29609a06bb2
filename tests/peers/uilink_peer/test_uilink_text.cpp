// The peer's line format: quoting, splitting and the refusal of lines it cannot send.

#include <gtest/gtest.h>

#include "UILinkText.h"

namespace
{
// Stands in for a connection by recording each payload, which lets the tests see what SendLine
// would transmit. The list is mutable because SendPayload is const.
class Capture : public UILinkTextProtocol
{
public:
    Capture() : UILinkTextProtocol(Options{}) {}
    mutable std::vector<std::vector<uint8_t>> sent;

protected:
    void SendPayload(const uint8_t* payload, uint32_t length) const override
    {
        sent.emplace_back(payload, payload + length);
    }
};

std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> fields;
    std::string error;
    // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(UILinkText::Tokenize(line, fields, error)) << error;
    return fields;
}
}

TEST(UILinkText, QuotedFieldsSurviveARoundTrip)
{
    // The field with a zero byte is built with its length, 3 + 1 + 4 = 8, since a plain literal
    // would end at the zero.
    const std::vector<std::string> fields{"NAME",      "plain",       "",
                                          "two words", "say \"hi\"",  "back\\slash",
                                          "tab\there", "line\nbreak", std::string("nul\0byte", 8),
                                          "\x7f",      "1|122800|"};
    const std::string line = UILinkText::Join(fields);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(Split(line), fields);
    EXPECT_EQ(UILinkText::Join({"CL_TEXT_MESSAGE", "@", "hello there"}), "CL_TEXT_MESSAGE @ \"hello there\"");
    EXPECT_EQ(UILinkText::Quote(""), "\"\"");
    EXPECT_EQ(UILinkText::Quote("a\x01"), "\"a\\x01\"");
}

TEST(UILinkText, BrokenQuotingIsRefused)
{
    std::vector<std::string> fields;
    std::string error;
    EXPECT_FALSE(UILinkText::Tokenize("CL_WALLOP \"open", fields, error));
    EXPECT_FALSE(UILinkText::Tokenize("CL_WALLOP \"\\xZZ\"", fields, error));
    // Both calls above fail after reading CL_WALLOP, so the empty result also shows that Tokenize
    // clears old fields.
    EXPECT_TRUE(UILinkText::Tokenize("   ", fields, error));
    EXPECT_TRUE(fields.empty());
}

TEST(UILinkText, LinesThatCannotBeSentSendNothing)
{
    Capture link;
    // Covers an unknown name, missing, malformed and out-of-range fields, an incomplete station
    // group, bad datum ids, and odd or invalid hex.
    for (const char* line : {"NO_SUCH_MESSAGE", "CL_RADIO_TUNE_FREQ 1", "CL_RADIO_TUNE_FREQ one 122800",
                             "CL_RADIO_TUNE_FREQ 256 122800", "CL_NETWORK_CONTROL maybe", "SV_ATC_LIST A 1 2 3",
                             "DATUM NOT_A_DATUM 1", "DATUM 0x1FFFF 1", "RAW 0", "RAW zz"})
    {
        SCOPED_TRACE(line);
        EXPECT_FALSE(link.SendLine(Split(line)).empty());
    }
    EXPECT_TRUE(link.sent.empty());

    EXPECT_EQ(link.SendLine(Split("DATUM 0xDDE0 1")), "");
    EXPECT_EQ(link.SendLine(Split("RAW 03 20")), "");
    ASSERT_EQ(link.sent.size(), 2u);
    // The id 0xDDE0 appears low byte first as E0 DD, and the value's text ends the payload. The
    // RAW payload below has exactly the bytes given.
    EXPECT_EQ(link.sent[0], (std::vector<uint8_t>{0x00, 0x30, 0xE0, 0xDD, 1, 0, 0, 0, '1'}));
    EXPECT_EQ(link.sent[1], (std::vector<uint8_t>{0x03, 0x20}));
}
