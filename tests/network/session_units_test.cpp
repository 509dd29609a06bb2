// Pure logic of the session and its records: login hashes, flight plan, ATC list, text fan-out,
// and the line-format helpers.
#include "TestNetworkServer.h"
#include "TextPattern.h"
#include "vembrel/core/ATCList.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/TextMessageManager.h"
#include "vembrel/core/VoiceRequests.h"
#include "vembrel/network/FsdAuthSettings.h"
#include "vembrel/network/FsdFlightPlan.h"
#include "vembrel/network/HandOffPhrase.h"
#include "vembrel/network/SessionFields.h"
#include "vembrel/network/SessionPacketWriter.h"
#include "vembrel/network/SessionReportThreads.h"
#include "vembrel/network/ZARNConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <clocale>
#include <functional>
#include <memory>
#include <random>
#include <string_view>
#include <cmath>
#include <utility>

namespace
{
// What a session is handed, each part its own: no plugin core needed.
struct OwnSessionParts
{
    // Members are built in the order they are declared, and atc is constructed from simulator, so
    // simulator has to stay above it.
    vembrel::SimulatorData simulator;
    ATCList atc{simulator};
    TextMessageManager text;
    VoiceRequests voice;
    // The session gets plain addresses of these members. Declare the parts before the session in a
    // test, as the tests below do, so that the session is destroyed first and never holds
    // addresses of destroyed parts.
    SessionParts Parts() { return {&simulator, &atc, &text, &voice}; }
};
}

TEST(FsdAuthSettings, AnswerAndProofMatchValuesComputedIndependently)
{
    // Golden values computed outside the code base from the default constant and moduli.
    FsdAuthSettings auth;
    EXPECT_EQ(auth.ChallengeAnswer(0), 119u);
    EXPECT_EQ(auth.ChallengeAnswer(12345), 1659088481u);
    // 4294967295 is the largest 32-bit seed, so this value also pins how the arithmetic behaves at
    // the top of the range.
    EXPECT_EQ(auth.ChallengeAnswer(4294967295u), 670445209u);
    EXPECT_EQ(auth.ServerProof("123456", 1234567, 1659088481u), 227583772u);
    EXPECT_EQ(auth.ServerProof("", 5, 6), 0u);
    // The test server's own implementation agrees for any seed.
    for (uint32_t seed : {1u, 77u, 31u * 32u, 0x7FFFFFFFu})
    {
        // Both sides are given the same auth object, so changed defaults can move both answers
        // together. The fixed numbers above are what pins the defaults themselves.
        EXPECT_EQ(auth.ChallengeAnswer(seed), TestNetworkServer::ExpectedAnswer(auth, seed));
        EXPECT_EQ(auth.ServerProof("998877", seed, 42), TestNetworkServer::ExpectedProof(auth, "998877", seed, 42));
    }
}

TEST(FsdAuthSettings, SettingsTextIsValidatedBeforeUse)
{
    FsdAuthSettings auth;
    // These 9 characters are refused, while the 20 letters on the next line are taken.
    EXPECT_FALSE(auth.SetConstant("too short"));
    EXPECT_TRUE(auth.SetConstant("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_FALSE(auth.ParseModuli("1,2,3"));
    // The list needs its eight numbers, each from 1 to 32: here 33 is one too high, and the next
    // line's 0 is one too low. The list accepted after that ends in exactly 32 and has blanks
    // around its numbers, which do no harm.
    EXPECT_FALSE(auth.ParseModuli("1,2,3,4,5,6,7,33"));
    EXPECT_FALSE(auth.ParseModuli("0,2,3,4,5,6,7,8"));
    EXPECT_TRUE(auth.ParseModuli(" 1, 2,3,4,5,6,7,32"));
    EXPECT_EQ(auth.moduli[7], 32u);
    EXPECT_FALSE(auth.SetRandomModulus("123"));
    EXPECT_TRUE(auth.SetRandomModulus("1234567"));
}

// ---------------------------------------------------------------- flight plan

namespace
{
struct PlanFixture : ::testing::Test
{
    FsdFlightPlan plan;
    std::vector<std::pair<std::string, std::string>> errors;
    void SetUp() override
    {
        // The sink only collects, so a test can check how many messages a parse gave, and their
        // text and second argument, after the call has returned.
        plan.setErrorSink([this](const std::string& m, const std::string& s) { errors.emplace_back(m, s); });
    }
    static std::string Line(const std::string& remarks, const std::string& rules = "I")
    {
        // Builds a line of 20 fields, counted from 0: rules are field 2, the remarks field 15, and
        // DCT to EGLL fields 16 to 19. Field 7 holds XX so that a test can see whether it is ever
        // taken over.
        return "ABC123:SERVER:" + rules + ":H/B738/L:450:EDDF:1200:XX:350:KJFK:8:30:0:0:EDDK:" + remarks +
               ":DCT:S:X:EGLL";
    }
};
}

TEST_F(PlanFixture, FindsAValidSelcalCodeOnceAndWritesThePlanBack)
{
    plan.parse(Line("PBN/A1B1 SEL/ACFH RMK/TCAS"));
    EXPECT_TRUE(plan.isLoaded());
    EXPECT_EQ(plan.selcalCode(), "ACFH");
    EXPECT_TRUE(errors.empty());
    // What comes back is the parsed line behind $FP with one difference: field 7 is empty, so
    // "1200:XX:350" has become "1200::350".
    EXPECT_EQ(
        plan.toFsdMessage(),
        "$FPABC123:SERVER:I:H/B738/L:450:EDDF:1200::350:KJFK:8:30:0:0:EDDK:PBN/A1B1 SEL/ACFH RMK/TCAS:DCT:S:X:EGLL");
}

TEST_F(PlanFixture, InvalidSelcalCodesAndFormatsAreReportedAndKeepTheStoredCode)
{
    // A valid code is stored first. Without it the loop could not tell a code that was kept from
    // one that was never there.
    plan.parse(Line("SEL/ACFH"));
    const struct
    {
        const char* remarks;
        const char* error;
    } cases[] = {
        {"SEL/ABCI",
         "The SELCAL code in your flight plan (ABCI) is invalid, please check the remarks of your flight plan."},
        {"SEL/BACD",
         "The SELCAL code in your flight plan (BACD) is invalid, please check the remarks of your flight plan."},
        {"SEL/ABDC",
         "The SELCAL code in your flight plan (ABDC) is invalid, please check the remarks of your flight plan."},
        {"SEL/AACD",
         "The SELCAL code in your flight plan (AACD) is invalid, please check the remarks of your flight plan."},
        {"SEL/ABC",
         "The SELCAL code in your flight plan (ABC) is invalid, please check the remarks of your flight plan."},
        {"SEL/AB/CD", "The format of the SELCAL remark in your flight plan is invalid, please check the remarks of "
                      "your flight plan."},
        {"SEL/", "The format of the SELCAL remark in your flight plan is invalid, please check the remarks of your "
                 "flight plan."},
    };
    for (const auto& c : cases)
    {
        // Each parse must give exactly one message, so those of the previous case have to go
        // first.
        errors.clear();
        plan.parse(Line(c.remarks));
        ASSERT_EQ(errors.size(), 1u) << c.remarks;
        EXPECT_EQ(errors[0].first, c.error);
        EXPECT_EQ(errors[0].second, "#!");
        EXPECT_EQ(plan.selcalCode(), "ACFH") << c.remarks;
    }
    errors.clear();
    // Without a slash right after SEL this is ordinary remark text: no code is looked for, so
    // nothing is reported.
    plan.parse(Line("SELCAL ABCD"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(PlanFixture, ShortLinesKeepLaterFieldsAndEmptyRulesLoadNothing)
{
    // Field 2, the rules, is empty here, and that alone decides that no plan is loaded, whatever
    // else the line brings.
    plan.parse("ABC123:SERVER::H/B738/L:450");
    EXPECT_FALSE(plan.isLoaded());
    plan.parse(Line("RMK/A"));
    // This line ends at field 15, so fields 16 to 19 still hold what the full line before it
    // stored, such as DCT and EGLL. Both lines carry something in field 7, XX and then E, and
    // neither value is kept.
    plan.parse("ABC123:SERVER:V:A:B:C:D:E:F:G:H:I:J:K:L:RMK/A");  // 16 fields
    EXPECT_EQ(plan.field(2), "V");
    EXPECT_EQ(plan.field(16), "DCT");
    EXPECT_EQ(plan.field(19), "EGLL");
    EXPECT_EQ(plan.field(7), "");  // never taken from a line
}

TEST_F(PlanFixture, ChangingToAnotherCallsignUnloadsThePlan)
{
    plan.parse(Line("RMK/A"));
    // No callsign was set before this, so the plan compares with the one its own line brought. The
    // same callsign changes nothing, and a different one drops the plan.
    plan.setCallsign("ABC123");
    EXPECT_TRUE(plan.isLoaded());
    plan.setCallsign("XYZ9");
    EXPECT_FALSE(plan.isLoaded());
}

// ---------------------------------------------------------------- ATC list

namespace
{
struct AtcFixture : ::testing::Test
{
    // Must stay above list, which is constructed from it.
    vembrel::SimulatorData own;
    ATCList list{own};
    std::vector<std::string> voiceRequests;
    void SetUp() override
    {
        // The pilot is at 50 N 8 E and the stations in these tests lie due north. A degree of
        // latitude is 60 nautical miles, so 50.1 is 6 nm away and 50.5 is 30 nm.
        own.SetLatLon(50.0, 8.0);
        list.SetVoiceAddressRequester([this](const std::string& c) { voiceRequests.push_back(c); });
    }
};
}

TEST_F(AtcFixture, FreshListHoldsOnlyUnicom)
{
    EXPECT_TRUE(list.atcListChanged());
    auto entries = list.atcList(false);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].callsign, "UNICOM");
    EXPECT_EQ(entries[0].frequency, 122800u);
    EXPECT_EQ(entries[0].rating, 1);
    // Reading with false leaves the change mark as it was; reading with true clears it. A caller
    // that only looks must pass false, or the next one to ask will miss the change.
    EXPECT_TRUE(list.atcListChanged());
    list.atcList(true);
    EXPECT_FALSE(list.atcListChanged());
    // Clearing counts as a change even when the list held only UNICOM, and UNICOM is there again
    // afterwards.
    list.clear();
    EXPECT_TRUE(list.atcListChanged());
    EXPECT_EQ(list.atcList(false).size(), 1u);
}

TEST_F(AtcFixture, AtcCallsignRule)
{
    // A station is a name, one underscore and one of these endings in capitals. A middle part, as
    // in EDDF_T_TWR, rules it out, and so does an ending that is not listed, such as ATIS.
    for (const char* yes : {"EDDF_TWR", "LFPG_APP", "KJFK_DEP", "X_DEL", "A_GND", "B_CTR", "C_FSS"})
        EXPECT_TRUE(ATCList::isAtcStation(yes)) << yes;
    for (const char* no : {"EDDF_T_TWR", "EDDF_X_APP", "EDDF_ATIS", "EDDF_twr", "UNICOM", ""})
        EXPECT_FALSE(ATCList::isAtcStation(no)) << no;
}

TEST_F(AtcFixture, PositionsWithinRangeMakeActiveStationsAndAskForVoice)
{
    // Adding a station only notes its name. It cannot be found by frequency until a position near
    // enough arrives, and the name given here is still known then, even after a position that was
    // ignored.
    list.onAtcAdd("EDDF_TWR", 123, "Jane");
    EXPECT_FALSE(list.getAtcStationByFrequency(119900).has_value());
    list.onAtcPosition("EDDF_TWR", 119900, 5, 4, 10, 52.0, 8.0);  // ~120 nm away: ignored
    EXPECT_FALSE(list.getAtcStationByFrequency(119900).has_value());
    EXPECT_TRUE(voiceRequests.empty());
    list.onAtcPosition("EDDF_TWR", 119900, 5, 4, 10, 50.05, 8.0);
    auto found = list.getAtcStationByFrequency(119900);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->realName, "Jane");
    // 0.05 degrees of latitude times 60 gives 3 nm.
    EXPECT_EQ(found->distance, 3u);
    EXPECT_EQ(voiceRequests, std::vector<std::string>{"EDDF_TWR"});
    list.atcList(true);
    // 0.0501 degrees is 3.006 nm, which is still stored as 3. Small movements like this must not
    // mark the list as changed, or it would be renewed with nearly every position.
    list.onAtcPosition("EDDF_TWR", 119900, 5, 4, 10, 50.0501, 8.0);  // same mile
    EXPECT_FALSE(list.atcListChanged());
    // The text is split at the slash into server and channel, and the blanks around both are
    // removed. Text without a slash, as in the next call, leaves the stored channel alone.
    list.onAtcVoiceInfo("EDDF_TWR", " ts.example / eddf_twr ");
    found = list.getAtcStationbyCallsign("EDDF_TWR");
    EXPECT_EQ(found->voiceServer, "ts.example");
    EXPECT_EQ(found->voiceChannel, "eddf_twr");
    list.onAtcVoiceInfo("EDDF_TWR", "other");
    EXPECT_EQ(list.getAtcStationbyCallsign("EDDF_TWR")->voiceChannel, "eddf_twr");
    list.onAtcDelete("EDDF_TWR");
    EXPECT_FALSE(list.getAtcStationbyCallsign("EDDF_TWR"));
}

TEST_F(AtcFixture, FrequencySearchStepsAndTies)
{
    list.onAtcPosition("A_TWR", 118040, 5, 4, 100, 50.1, 8.0);
    list.onAtcPosition("B_TWR", 118000, 5, 4, 100, 50.5, 8.0);
    EXPECT_EQ(list.getAtcStationByFrequency(118020)->callsign, "A_TWR");  // 4 steps up reach 118.040
    EXPECT_FALSE(list.getAtcStationByExactFrequency(118020));
    EXPECT_EQ(list.getAtcStationByFrequency(118010)->callsign, "B_TWR");  // 3 steps: 118.040 out of reach
    // The reach depends on the frequency asked for. 118.000 lies 20 kHz above 117.980, just as
    // 118.040 lies 20 kHz above 118.020, yet only the latter search finds its station.
    EXPECT_FALSE(list.getAtcStationByFrequency(117980));
    list.onAtcPosition("C_TWR", 118000, 5, 4, 100, 50.1, 8.0);
    list.onAtcPosition("D_TWR", 118000, 5, 4, 100, 50.1, 8.0);
    // Three stations share 118.000: B_TWR at 30 nm, C_TWR and D_TWR both at 6 nm. Distance rules
    // out B_TWR, and the name decides between the other two.
    EXPECT_EQ(list.getAtcStationByExactFrequency(118000)->callsign, "C_TWR");  // nearer, then name order
}

// ---------------------------------------------------------------- text fan-out

namespace
{
struct Display : ITextMessageListener
{
    Display(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    // All displays of a test write to one log, which they do not own, so the order of the entries
    // shows the order in which the listeners were called.
    std::vector<std::string>* log;
    std::string name;
    void DisplaySimMessage(const std::string& text, const std::string& colour) override
    {
        log->push_back(name + ":" + text + ":" + colour);
    }
};
}

TEST(TextMessageManager, ListenersInNameOrderFirstRegistrationWins)
{
    TextMessageManager manager;
    std::vector<std::string> log;
    Display b(&log, "B"), a(&log, "A"), other(&log, "other");
    // With no listener the message is dropped, not held back: it is missing from the log although
    // listeners register right afterwards.
    manager.DisplaySimMessage("nobody", "");
    manager.AddListener("B", &b);
    manager.AddListener("A", &a);
    // The name A is taken, so this call changes nothing. Had it replaced the first listener, the
    // log would show "other:hi:red".
    manager.AddListener("A", &other);
    manager.DisplaySimMessage("hi", "red");
    manager.DeleteListener("unknown");
    manager.DeleteListener("B");
    manager.DisplaySimMessage("x", "");
    EXPECT_EQ(log, (std::vector<std::string>{"A:hi:red", "B:hi:red", "A:x:"}));
}

// ---------------------------------------------------------------- line format helpers

TEST(SessionLineFormat, PackedAttitudeWord)
{
    // Each angle takes 10 bits in steps of 360/1024 degrees: the first from bit 22, the second
    // from bit 12, the third from bit 2. 10 degrees is 28.4 steps, cut to 28; -20 is -56.9, cut to
    // -56, which wraps to 1024 - 56 = 968.
    const uint32_t w = SessionPacketWriter::PackAttitude(10, -20, 90, false);
    EXPECT_EQ(w >> 22, 28u);
    EXPECT_EQ((w >> 12) & 0x3FF, 968u);
    EXPECT_EQ((w >> 2) & 0x3FF, 256u);
    EXPECT_EQ(w & 3u, 0u);
    // 359.99 degrees is 1023.97 steps. Rounding would give 1024, which wraps to 0, so the fraction
    // has to be cut off.
    EXPECT_EQ((SessionPacketWriter::PackAttitude(0, 0, 359.99, true) >> 2) & 0x3FF, 1023u);
    EXPECT_EQ((SessionPacketWriter::PackAttitude(0, 0, 360, true) >> 2) & 0x3FF, 0u);
    // -1.5 degrees is -4.27 steps. Cutting towards zero gives -4, stored as 1020; rounding down
    // would give 1019.
    EXPECT_EQ(SessionPacketWriter::PackAttitude(-1.5, 0, 0, true) >> 22, 1020u);
    // The flag sits in bit 1, hence 2 and not 1. Bit 0 stays clear.
    EXPECT_EQ(SessionPacketWriter::PackAttitude(0, 0, 0, true) & 3u, 2u);
}

TEST(SessionLineFormat, NumbersIgnoreTheLocaleAndFrequenciesKeepTheirZeros)
{
    EXPECT_EQ(SessionPacketWriter::DoubleToString(51.5), "51.500000");
    // Both locales write a decimal comma. setlocale returns null for one that is not installed, so
    // the second is tried, and with neither present this part is skipped.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    {
        EXPECT_EQ(SessionPacketWriter::DoubleToString(51.5), "51.500000");
        // The locale belongs to the whole process, so it is put back before other tests format
        // numbers.
        std::setlocale(LC_NUMERIC, "C");
    }
    EXPECT_EQ(SessionPacketWriter::FrequencyText(118050), "118.050");
    EXPECT_EQ(SessionPacketWriter::FrequencyText(122800), "122.800");
}

TEST(SessionLineFormat, EscapesRoundTripIncludingLineBreaks)
{
    EXPECT_EQ(SessionFields::EscapeText("a:b$c"), "a$Cb$$c");
    EXPECT_EQ(SessionFields::EscapeText("x\ny\rz"), "x$Ny$Rz");
    EXPECT_EQ(SessionFields::UnescapeText("a$Cb$$c$Nd"), "a:b$c\nd");
    // "$N literal" is the telling case: it is escaped to "$$N literal", and unescaping must take
    // "$$" as a pair before it looks at N, or a line break would appear.
    for (std::string s : {"a:b$c", "$N literal", "line\nbreak\r", "$$C"})
        EXPECT_EQ(SessionFields::UnescapeText(SessionFields::EscapeText(s)), s) << s;
}

// ---------------------------------------------------------------- private-message hand-off phrases

namespace
{
// The phrases as the patterns they were first written as, the sender escaped: the reference the
// direct scan must agree with.
class ReferencePatterns
{
public:
    explicit ReferencePatterns(const std::string& sender)
    {
        std::string escaped;
        for (char c : sender)
        {
            // A sender may contain characters that mean something in a pattern. With a backslash
            // in front they stand for themselves, so the dot in A.B_CTR does not match the X in
            // AXB_CTR.
            if (std::string_view(R"(\^$.|?*+()[]{})").find(c) != std::string_view::npos)
                escaped += '\\';
            escaped += c;
        }
        // Any character but a line break, as `.` was.
        const std::string any = "[^\r\n]";
        const std::string frequency = "[0-9]{3}" + any + "[0-9]{3}";
        m_patterns.push_back(std::make_unique<TextPattern>("Good day, please contact " + escaped + " on " + frequency));
        // The head ends in a blank and the frequency needs another one before it, with anything or
        // nothing between. That is why "CONTACT 132.605" fails, while the same text with two
        // blanks matches.
        m_patterns.push_back(std::make_unique<TextPattern>("CPDLC> CONTACT " + any + "* " + frequency));
        m_patterns.push_back(std::make_unique<TextPattern>("Contact " + escaped + ", " + frequency));
    }
    bool Match(const std::string& text) const
    {
        return std::any_of(m_patterns.begin(), m_patterns.end(),
                           [&](const auto& pattern) { return pattern->Found(text); });
    }

private:
    std::vector<std::unique_ptr<TextPattern>> m_patterns;
};
}  // namespace

TEST(HandOffPhrase, FindsThePhrasesWhereThePatternsDo)
{
    struct Case
    {
        const char* sender;
        std::string text;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"EDDF_TWR", "Good day, please contact EDDF_TWR on 121.500", true},
        {"EDDF_TWR", "DLH123, Good day, please contact EDDF_TWR on 121.500, bye", true},
        {"EDDF_TWR", "Good day, please contact EDDF_APP on 121.500", false},   // another sender
        {"EDDF_TWR", "good day, please contact EDDF_TWR on 121.500", false},   // case counts
        {"EDDF_TWR", "Good day, please contact EDDF_TWR on 121,500", true},    // any separator
        {"EDDF_TWR", "Good day, please contact EDDF_TWR on 121\n500", false},  // but a line end
        {"EDDF_TWR", "Good day, please contact EDDF_TWR on 12.500", false},    // three digits
        {"EDDF_TWR", "Good day, please contact EDDF_TWR on 121.50", false},    // at the end too
        {"EDDF_TWR", "Good day, please contact EDDF_TWR on 1215000", true},    // 121, 5, 000
        {"A.B_CTR", "Good day, please contact A.B_CTR on 121.500", true},
        {"A.B_CTR", "Good day, please contact AXB_CTR on 121.500", false},  // '.' is literal
        {"(((", "Contact (((, 121.500", true},                              // pattern syntax
        {"[a-z]*", "Contact x, 121.500", false},
        {"AB_TWR", "Contact AB_TWR, 121.500", true},
        {"AB_TWR", "Contact AB_TWR 121.500", false},
        {"AB_TWR", "Contact Contact AB_TWR, 121.500", true},  // a second head
        {"X", "CPDLC> CONTACT EDGG_CTR 132.605", true},
        {"X", "CPDLC> CONTACT 132.605", false},  // no blank before it
        {"X", "CPDLC> CONTACT  132.605", true},
        {"X", "CPDLC> CONTACT EDGG_CTR\n 132.605", false},          // not across lines
        {"X", "CPDLC> CONTACT A\rCPDLC> CONTACT B 132.605", true},  // the second line has it
        {"X", "CPDLC> CONTACT A 1\nCPDLC> CONTACT B 132.60", false},
        {"X", "CPDLC> contact EDGG_CTR 132.605", false},
        {"X", std::string(5000, 'x') + "CPDLC> CONTACT EDGG_CTR 132.605", true},  // far into a long text
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(HandOffPhrase::Contains(c.text, c.sender), c.expected) << c.sender << " | " << c.text;
        // The patterns are held to the table as well, so that they can serve as the reference for
        // the random texts below, which have no expected results of their own.
        EXPECT_EQ(ReferencePatterns(c.sender).Match(c.text), c.expected) << c.sender << " | " << c.text;
    }

    // Texts pieced together from the phrases' parts: the scan and the patterns agree on every one.
    const std::vector<std::string> pieces = {"Good day, please contact ",
                                             "CPDLC> CONTACT ",
                                             "Contact ",
                                             "AB.C",
                                             " on ",
                                             ", ",
                                             " ",
                                             "121",
                                             ".",
                                             "5",
                                             "500",
                                             "\n",
                                             "\r",
                                             "x",
                                             "AB"};
    const ReferencePatterns reference("AB.C");
    // The fixed seed gives the same texts in every run, so a disagreement can be reproduced.
    std::mt19937 random(24);
    for (int i = 0; i < 20000; ++i)
    {
        std::string text;
        for (int n = 1 + int(random() % 8); n > 0; --n)
            text += pieces[random() % pieces.size()];
        // Stops at the first disagreement and prints its text, as one wrong rule could otherwise
        // fail thousands of times.
        ASSERT_EQ(HandOffPhrase::Contains(text, "AB.C"), reference.Match(text)) << text;
    }
}

TEST(HandOffPhrase, TheSessionShowsAPhraseAnywhereInALongPrivateMessage)
{
    std::vector<std::string> shown;
    Display display(&shown, "window");
    OwnSessionParts parts;
    TextMessageManager& text = parts.text;
    text.AddListener("hand-off test", &display);
    auto session = std::make_shared<ZARNConnection>(parts.Parts());
    session->SetCallsign("ABC123");
    const std::string chat(3000, 'x');
    session->OnMessage("#TMEDDF_TWR:ABC123:" + chat + " Contact EDDF_TWR, 121.500");
    // The sender is still EDDF_TWR but the phrase names EDDF_APP. It is no hand-off then, and the
    // message is shown in gray like other chat.
    session->OnMessage("#TMEDDF_TWR:ABC123:" + chat + " Contact EDDF_APP, 121.500");
    text.DeleteListener("hand-off test");
    ASSERT_EQ(shown.size(), 2u);
    // The display writes the colour last, so everything from the last colon on is the colour,
    // whatever colons the message contains.
    EXPECT_EQ(shown[0].substr(shown[0].rfind(':')), ":yellow");
    EXPECT_EQ(shown[1].substr(shown[1].rfind(':')), ":gray");
}

// ---------------------------------------------------------------- report threads

namespace
{
bool WaitUntil(const std::function<bool()>& done)
{
    // The condition is checked before the first sleep, so one that already holds costs no time.
    // The steady clock keeps the five seconds right even if the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
}

TEST(SessionReportThreads, ANewLoginEndsTheEarlierReportsAndAClosedConnectionEndsAll)
{
    using namespace std::chrono_literals;
    // Atomic because the report threads read it while the test changes it, and declared before
    // threads because the check passed there refers to it.
    std::atomic<bool> connected{true};
    SessionReportThreads threads([&] { return connected.load(); });
    std::atomic<int> first{0}, second{0};
    // Each report runs at once, then sleeps its (long) period.
    threads.StartLogin({{1h, [&] { ++first; }}});
    // The first report must be in before the next login, which could otherwise end that thread
    // before it has counted.
    ASSERT_TRUE(WaitUntil([&] { return first == 1; }));
    // The next login wakes the earlier one's thread, which ends without reporting again.
    threads.StartLogin({{1h, [&] { ++second; }}, {1h, [&] { ++second; }}});
    // Two reports alone would not do: the earlier login's thread might still be finishing. Only
    // when 2 threads are left of the 3 is it certain that first will not change again.
    ASSERT_TRUE(WaitUntil([&] { return second == 2 && threads.Running() == 2; }));
    EXPECT_EQ(first, 1);
    // Woken after the connection closed, every thread ends; joining them then does not wait.
    connected = false;
    // The flag is cleared before the wake-up so that the woken threads find the connection closed.
    // Without the wake-up they would sleep out their hour, and JoinAll would wait for them.
    threads.Wake();
    ASSERT_TRUE(WaitUntil([&] { return threads.Running() == 0; }));
    threads.JoinAll();
    // A login whose connection is already gone reports nothing.
    threads.StartLogin({{1ms, [&] { ++first; }}});
    // Joining makes the counts below final: with a period of only 1 ms, a thread that did report
    // would have been counted by now.
    threads.JoinAll();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

// ---------------------------------------------------------------- malformed input

TEST(SessionReceivePath, TruncatedAndMalformedPacketsAreDroppedWithoutHarm)
{
    OwnSessionParts parts;
    auto session = std::make_shared<ZARNConnection>(parts.Parts());
    struct NullSink : INetworkTrafficSink
    {
        int positions = 0;
        void OnNetworkConnected() override {}
        void OnNetworkDisconnected() override {}
        void NetPlayerPositionReceived(const std::string&, double, double, double, double, double, double, int, bool,
                                       bool, int) override
        {
            ++positions;
        }
        void NetPlayerInfoReceived(const std::string&, const std::string&) override {}
        void NetPlayerParamsReceived(const std::string&, uint32_t) override {}
        void NetPlayerDeleteReceived(const std::string&) override {}
        void TcasResolutionReceived(const std::string&, const std::string&) override {}
    };
    // The test keeps its own pointer to the sink to read the count at the end.
    auto sink = std::make_shared<NullSink>();
    session->SetTrafficSink(sink);
    // The samples are addressed to this callsign, so they get past the check of the receiver and
    // into the handling of their type.
    session->SetCallsign("ABC123");
    const std::vector<std::string> samples = {
        "!SSERVER:ABC123:12:34567",
        "!RSERVER:ABC123:OK:123:1:0:127.0.0.1",
        "#AAEDDF_TWR:SERVER:Jane:123:5",
        "$PIAB:ABC123:1",
        "$FPABC123:SERVER:I:H/B738/L:450:EDDF:1200::350:KJFK:8:30:0:0:EDDK:SEL/ACFH:DCT:S::",
        "-PDAB123:ABC123:B738",
        "-MDAB123:ABC123:77",
        "@N:AB123:2000:1:51.5:-0.25:3500.0:250:0:0",
        "%EDDF_TWR:18700:4:15:5:51.5:-0.25:0",
        "#DAEDDF_TWR:1",
        "#DPAB123:1",
        "#TMAB_TWR:@22800:hello$C$$$N",
        "#TMAB_TWR:ABC123:Contact AB_TWR, 121.500",
        "#ATEDDF_ATIS:ABC123:info",
        "&DSERVER:ABC123:0:METAR",
        "$ERSERVER:ABC123:013:a:b",
        "$CQAB_TWR:ABC123:C?",
        "$CRAB_TWR:ABC123:SEL:ACFH",
        "$CRSERVER:ABC123:VOICE:EDDF_TWR:ts/ch",
        "$CRAB_TWR:ABC123:T2:C",
        "=AB:CD",
        "*X:Y",
    };
    // Feeds each beginning of each sample, from the empty text up to and including the whole
    // packet. One session takes them all, so state left by one packet meets the next. There is
    // nothing to compare: a crash or an exception fails the test.
    for (const auto& sample : samples)
        for (size_t cut = 0; cut <= sample.size(); ++cut)
            session->OnMessage(sample.substr(0, cut));
    // Numbers that do not parse drop the whole packet.
    for (const char* bad :
         {"@N:X:abc:1:51.5:-0.25:3500:250:0:0", "@N:X:1:1:51.5:-0.25:3500:2x0:zz:0", "@N:X:1:1:inf:-0.25:3500:250:0:0",
          "%X_TWR:abc:4:15:5:51.5:-0.25:0", "!SSERVER:ABC123:notanumber:5", "!RSERVER:ABC123:OK:1:x:0:1.2.3.4",
          "-MDAB:ABC123:", "#AAEDDF_TWR:SERVER:Jane:12a3x:5"})
        session->OnMessage(bad);
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i)
    {
        std::string junk(random() % 40, ' ');
        // The characters are the packet marks, separators, letters and digits of the format, so
        // that junk often starts like a real packet. The literal has 33 of them plus its closing
        // null, so % 34 can pick a null character too.
        for (auto& c : junk)
            c = "@%!$#&-*=:NSRTMCQPDA0123456789.\\$"[random() % 34];
        session->OnMessage(junk);
    }
    session->OnMessage("@N:AB999:2000:1:51.5:-0.25:3500.0:250:0:0");
    EXPECT_GT(sink->positions, 0);
}
