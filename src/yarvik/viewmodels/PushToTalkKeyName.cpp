/*
 * Turns a stored push-to-talk keycode into text to show. The text is trimmed, read as a decimal
 * number and looked up in a fixed table. Empty text stays empty, text that is no number comes back
 * as it is, and a number missing from the table still gets a generic label. The table is built on
 * the first lookup and only read afterwards.
 */
#include "yarvik/viewmodels/PushToTalkKeyName.h"

#include <QHash>

namespace
{
// X11 keycode (kernel key number + 8) and the key's name.
const QHash<int, QString>& names()
{
    // The lambda called at the end fills the table once, on first use; the language guarantees a
    // single initialisation even if two threads arrive together. Later calls only read it, so they
    // need no lock.
    static const QHash<int, QString> table = [] {
        // The right Ctrl key is 97 in the kernel, so 105 here. The codes have gaps, such as 92, 93
        // and 109, which fromKeycode covers with its default.
        const std::pair<int, const char*> keys[] = {
            {9, "Escape"},
            {10, "1"},
            {11, "2"},
            {12, "3"},
            {13, "4"},
            {14, "5"},
            {15, "6"},
            {16, "7"},
            {17, "8"},
            {18, "9"},
            {19, "0"},
            {20, "-"},
            {21, "="},
            {22, "Backspace"},
            {23, "Tab"},
            {24, "Q"},
            {25, "W"},
            {26, "E"},
            {27, "R"},
            {28, "T"},
            {29, "Y"},
            {30, "U"},
            {31, "I"},
            {32, "O"},
            {33, "P"},
            {34, "["},
            {35, "]"},
            {36, "Return"},
            {37, "Left Ctrl"},
            {38, "A"},
            {39, "S"},
            {40, "D"},
            {41, "F"},
            {42, "G"},
            {43, "H"},
            {44, "J"},
            {45, "K"},
            {46, "L"},
            {47, ";"},
            {48, "'"},
            {49, "`"},
            {50, "Left Shift"},
            {51, "\\"},
            {52, "Z"},
            {53, "X"},
            {54, "C"},
            {55, "V"},
            {56, "B"},
            {57, "N"},
            {58, "M"},
            {59, ","},
            {60, "."},
            {61, "/"},
            {62, "Right Shift"},
            {63, "Keypad *"},
            {64, "Left Alt"},
            {65, "Space"},
            {66, "Caps Lock"},
            {67, "F1"},
            {68, "F2"},
            {69, "F3"},
            {70, "F4"},
            {71, "F5"},
            {72, "F6"},
            {73, "F7"},
            {74, "F8"},
            {75, "F9"},
            {76, "F10"},
            {77, "Num Lock"},
            {78, "Scroll Lock"},
            {79, "Keypad 7"},
            {80, "Keypad 8"},
            {81, "Keypad 9"},
            {82, "Keypad -"},
            {83, "Keypad 4"},
            {84, "Keypad 5"},
            {85, "Keypad 6"},
            {86, "Keypad +"},
            {87, "Keypad 1"},
            {88, "Keypad 2"},
            {89, "Keypad 3"},
            {90, "Keypad 0"},
            {91, "Keypad ."},
            {94, "<"},
            {95, "F11"},
            {96, "F12"},
            {104, "Keypad Enter"},
            {105, "Right Ctrl"},
            {106, "Keypad /"},
            {107, "Print"},
            {108, "Right Alt"},
            {110, "Home"},
            {111, "Up"},
            {112, "Page Up"},
            {113, "Left"},
            {114, "Right"},
            {115, "End"},
            {116, "Down"},
            {117, "Page Down"},
            {118, "Insert"},
            {119, "Delete"},
            {127, "Pause"},
            {133, "Left Super"},
            {134, "Right Super"},
            {135, "Menu"},
            {191, "F13"},
            {192, "F14"},
            {193, "F15"},
            {194, "F16"},
            {195, "F17"},
            {196, "F18"},
            {197, "F19"},
            {198, "F20"},
            {199, "F21"},
            {200, "F22"},
            {201, "F23"},
            {202, "F24"},
        };
        QHash<int, QString> byCode;
        // insert replaces an existing entry, so of two rows with the same code the later one would
        // win silently. fromLatin1 suits these names because they are plain ASCII.
        for (const auto& [code, name] : keys)
            byCode.insert(code, QString::fromLatin1(name));
        return byCode;
    }();
    return table;
}
}  // namespace

QString PushToTalkKeyName::fromKeycode(const QString& keycode)
{
    const QString trimmed = keycode.trimmed();
    if (trimmed.isEmpty())
        return {};
    bool isNumber = false;
    // toInt must take the whole text in base 10: "F9", "105x" and a number too large for int all
    // clear isNumber and are then returned as names.
    const int code = trimmed.toInt(&isNumber);
    if (!isNumber)
        return trimmed;  // already a name
    // "75" finds "F9"; "109" has no row and becomes "Key 109".
    return names().value(code, QStringLiteral("Key %1").arg(code));
}
