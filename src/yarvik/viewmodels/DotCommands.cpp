/*
 * Turns a typed line into a DotCommand without carrying anything out. parse picks the command by
 * walking a prefix table from the top, splits the line at blanks and checks the arguments that
 * command needs; the kind of the result tells the caller which fields are filled. Missing or unfit
 * arguments mostly give Ignored, an unknown command gives Invalid. The functions work on their
 * parameters and on constants alone, so they keep no state between calls and need no order.
 */
#include "yarvik/viewmodels/DotCommands.h"

#include <QStringList>

namespace
{
// The commands in the order they are tried; the first whose prefix the text starts with wins.
// Prefixes ending in a blank need the blank, the others match longer words too (".broadcast").
enum class Prefix
{
    Squawk,
    Com1,
    Com2,
    Chat,
    Atis,
    Metar,
    Wx,
    Taf,
    Wallop,
    Broad,
    Kill,
    AddModel,
    DelModel,
    ChgModel,
    SyncModel,
    Info,
    Position,
    Help,
    Point
};

struct PrefixEntry
{
    const char* text;
    Prefix prefix;
};

// The "." row must stay last: it matches every text that parse looks up, so rows below it would
// not be reached. A row ending in a blank needs something after it: ".c1" alone falls through to
// "." and becomes Invalid, while ".metar" alone is found and becomes Ignored.
constexpr PrefixEntry Prefixes[] = {
    {".x ", Prefix::Squawk},
    {".c1 ", Prefix::Com1},
    {".c2 ", Prefix::Com2},
    {".chat", Prefix::Chat},
    {".atis", Prefix::Atis},
    {".metar", Prefix::Metar},
    {".wx", Prefix::Wx},
    {".taf", Prefix::Taf},
    {".wallop", Prefix::Wallop},
    {".broad", Prefix::Broad},
    {".kill", Prefix::Kill},
    {".addacftmodel", Prefix::AddModel},
    {".delacftmodel", Prefix::DelModel},
    {".chgacftmodel", Prefix::ChgModel},
    {".syncacftmodel", Prefix::SyncModel},
    {".info", Prefix::Info},
    {".position", Prefix::Position},
    {".help", Prefix::Help},
    {".", Prefix::Point},
};

// Fills the kind and the two texts; for Squawk and Tune, parse adds code, or radio and kHz, to the
// result afterwards.
DotCommand make(DotCommand::Kind kind, const QString& argument = {}, const QString& text = {})
{
    DotCommand command;
    command.kind = kind;
    command.argument = argument;
    command.text = text;
    return command;
}

bool isOctalCode(const QString& word)
{
    if (word.size() != 4)
        return false;
    for (QChar c : word)
        if (c < QLatin1Char('0') || c > QLatin1Char('7'))
            return false;
    return true;
}

// The words after the command, joined by single blanks.
QString wordsFrom(const QStringList& words, int first) { return words.mid(first).join(QLatin1Char(' ')); }

// The Kiv code of the test-aircraft commands: everything after the command word and one blank,
// in upper case (".addacftmodel b738dlh" gives "B738DLH").
QString kivCode(const QString& text, const QStringList& words) { return text.mid(words.first().size() + 1).toUpper(); }
}

namespace DotCommands
{
// "122.8" becomes "1228", then "122800". An empty text becomes "000000" and fails the lower limit;
// "122.8000" keeps its seven digits and fails the upper one.
std::optional<quint32> frequencyKHz(const QString& typed)
{
    QString digits = typed;
    digits.remove(QLatin1Char('.'));
    if (digits.size() < 6)
        digits = digits.leftJustified(6, QLatin1Char('0'));
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok);
    if (!ok || value < LowestFrequencyKHz || value > HighestFrequencyKHz)
        return std::nullopt;
    return quint32(value);
}

// The widths count the sign, and zeros fill the gap: latitude 5.5 gives "+05.5000", longitude
// -0.25 gives "-000.2500".
QString positionText(double latitude, double longitude, int roundedAltitudeFeet)
{
    return QString::asprintf("%+08.4f%+09.4f/ (%d ft)", latitude, longitude, roundedAltitudeFeet);
}

DotCommand parse(const QString& text)
{
    if (!text.startsWith(QLatin1Char('.')))
        return {};
    Prefix matched = Prefix::Point;
    for (const PrefixEntry& entry : Prefixes)
    {
        if (text.startsWith(QLatin1String(entry.text), Qt::CaseInsensitive))
        {
            matched = entry.prefix;
            break;
        }
    }
    const QStringList words = text.split(QLatin1Char(' '));
    // value(1) gives an empty string when there is no second word, so the cases below need no
    // bounds check. A doubled blank would make word1 empty too, which is why the text must come in
    // simplified.
    const QString word1 = words.value(1);
    using K = DotCommand::Kind;

    switch (matched)
    {
    case Prefix::Squawk:
    {
        if (!isOctalCode(word1))
            return make(K::Ignored);
        DotCommand command = make(K::Squawk);
        // The digits are read as a decimal number: "7000" gives 7000, not the octal value 3584.
        command.code = quint16(word1.toUInt());
        return command;
    }
    case Prefix::Com1:
    case Prefix::Com2:
    {
        const std::optional<quint32> kHz = frequencyKHz(word1);
        if (word1.isEmpty() || !kHz)
            return make(K::Ignored);
        DotCommand command = make(K::Tune);
        command.radio = matched == Prefix::Com1 ? 1 : 2;
        command.kHz = *kHz;
        return command;
    }
    case Prefix::Chat: return word1.isEmpty() ? make(K::Ignored) : make(K::Chat, word1.toUpper());
    case Prefix::Atis: return word1.isEmpty() ? make(K::Ignored) : make(K::Atis, word1);
    case Prefix::Metar:
    case Prefix::Wx: return word1.isEmpty() ? make(K::Ignored) : make(K::Metar, word1);
    case Prefix::Taf: return word1.isEmpty() ? make(K::Ignored) : make(K::Taf, word1);
    case Prefix::Wallop: return words.size() < 2 ? make(K::Ignored) : make(K::Wallop, {}, wordsFrom(words, 1));
    case Prefix::Broad: return words.size() < 2 ? make(K::Ignored) : make(K::Broadcast, {}, wordsFrom(words, 1));
    // The reason may have several words: ".kill ABC123 no reply" gives the argument "ABC123" and
    // the text "no reply".
    case Prefix::Kill: return words.size() < 3 ? make(K::KillWithoutReason) : make(K::Kill, word1, wordsFrom(words, 2));
    case Prefix::AddModel:
        return words.size() < 2 ? make(K::ShowTestAircraftPopup) : make(K::AddTestAircraft, kivCode(text, words));
    case Prefix::DelModel: return make(K::DeleteTestAircraft);
    case Prefix::ChgModel:
        return words.size() < 2 ? make(K::Ignored) : make(K::ChangeTestAircraft, kivCode(text, words));
    case Prefix::SyncModel: return make(K::SyncTestAircraft);
    case Prefix::Info: return word1.isEmpty() ? make(K::Ignored) : make(K::Info, word1);
    case Prefix::Position: return make(K::Position);
    case Prefix::Help: return make(K::Help);
    case Prefix::Point: break;
    }
    return make(K::Invalid);
}
}
