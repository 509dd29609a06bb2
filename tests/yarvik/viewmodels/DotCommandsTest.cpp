// Recognising the pilot's dot commands: matching order and case, the prefixes that need a blank,
// arguments, frequencies, octal squawks, the Kiv code and the position text.

#include <gtest/gtest.h>

#include "yarvik/viewmodels/DotCommands.h"

namespace
{
using K = DotCommand::Kind;

struct Case
{
    const char* text;
    K kind;
    const char* argument = "";
    const char* commandText = "";
    int radio = 0;
    quint32 kHz = 0;
    int code = 0;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << '"' << c.text << '"'; }

class DotCommandTable : public ::testing::TestWithParam<Case>
{
};

TEST_P(DotCommandTable, Recognises)
{
    const Case& c = GetParam();
    const DotCommand command = DotCommands::parse(QString::fromUtf8(c.text));
    EXPECT_EQ(command.kind, c.kind);
    EXPECT_EQ(command.argument.toStdString(), c.argument);
    EXPECT_EQ(command.text.toStdString(), c.commandText);
    EXPECT_EQ(command.radio, c.radio);
    EXPECT_EQ(command.kHz, c.kHz);
    EXPECT_EQ(command.code, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DotCommandTable,
    ::testing::Values(
        // Ordinary messages and unknown commands.
        Case{"hello", K::NotACommand}, Case{"hello .x 7000", K::NotACommand}, Case{"...", K::Invalid},
        Case{".", K::Invalid}, Case{".foo", K::Invalid},
        // Squawk: four octal digits, read as a decimal number; words beyond are ignored.
        Case{".x 7000", K::Squawk, "", "", 0, 0, 7000}, Case{".X 7000", K::Squawk, "", "", 0, 0, 7000},
        Case{".x 0017 ABC", K::Squawk, "", "", 0, 0, 17}, Case{".x 7800", K::Ignored}, Case{".x 700", K::Ignored},
        Case{".x 70000", K::Ignored}, Case{".x ", K::Ignored}, Case{".x7000", K::Invalid}, Case{".x", K::Invalid},
        // Radios: the prefix needs its blank; padding to six digits; the airband only.
        Case{".c1 122.8", K::Tune, "", "", 1, 122800}, Case{".C1 122.8", K::Tune, "", "", 1, 122800},
        Case{".c1 122.80", K::Tune, "", "", 1, 122800}, Case{".c1 12280", K::Tune, "", "", 1, 122800},
        Case{".c2 122.805", K::Tune, "", "", 2, 122805}, Case{".c2 136.975", K::Tune, "", "", 2, 136975},
        Case{".c2 118.000", K::Tune, "", "", 2, 118000}, Case{".c2 137.000", K::Ignored},
        Case{".c1 117.975", K::Ignored}, Case{".c1 1228000", K::Ignored}, Case{".c1 99.5", K::Ignored},
        Case{".c1 abc", K::Ignored}, Case{".c1", K::Invalid}, Case{".c1122.8", K::Invalid},
        // Chats, weather, ATIS, info: ".chat" upper-cases, the others keep the text as typed.
        Case{".chat dlh4ab", K::Chat, "DLH4AB"}, Case{".chat", K::Ignored},
        Case{".atis EDDF_ATIS", K::Atis, "EDDF_ATIS"}, Case{".metar eddf", K::Metar, "eddf"},
        Case{".wx EDDF", K::Metar, "EDDF"}, Case{".wxyz EDDF", K::Metar, "EDDF"}, Case{".taf lfpg", K::Taf, "lfpg"},
        Case{".info abc123", K::Info, "abc123"}, Case{".metar", K::Ignored},
        // Wallop, broadcast, kill: the words after the command joined by single blanks.
        Case{".wallop need help at EDDF", K::Wallop, "", "need help at EDDF"}, Case{".wallop", K::Ignored},
        Case{".broadcast hi all", K::Broadcast, "", "hi all"}, Case{".broad hi", K::Broadcast, "", "hi"},
        Case{".kill ABC123", K::KillWithoutReason}, Case{".kill", K::KillWithoutReason},
        Case{".kill ABC123 spamming the frequency", K::Kill, "ABC123", "spamming the frequency"},
        // Test aircraft: the Kiv code is the rest of the text in upper case, blanks included.
        Case{".addacftmodel", K::ShowTestAircraftPopup}, Case{".addacftmodel a320", K::AddTestAircraft, "A320"},
        Case{".addacftmodel b738dlh x", K::AddTestAircraft, "B738DLH X"},
        Case{".chgacftmodel b738dlh", K::ChangeTestAircraft, "B738DLH"}, Case{".chgacftmodel", K::Ignored},
        Case{".delacftmodel", K::DeleteTestAircraft}, Case{".syncacftmodel", K::SyncTestAircraft},
        // Position and help; ".helpme" is still help.
        Case{".position", K::Position}, Case{".help", K::Help}, Case{".helpme", K::Help}, Case{".HELP", K::Help}));

TEST(DotCommands, PositionTextHasSignsLeadingZerosAndTheAltitude)
{
    EXPECT_EQ(DotCommands::positionText(48.35378, 11.78609, 1400).toStdString(), "+48.3538+011.7861/ (1400 ft)");
    EXPECT_EQ(DotCommands::positionText(-33.9461, -151.1772, 0).toStdString(), "-33.9461-151.1772/ (0 ft)");
    EXPECT_EQ(DotCommands::positionText(5.5, -0.25, -100).toStdString(), "+05.5000-000.2500/ (-100 ft)");
}
}
