#include "common/LogText.h"

#include <algorithm>
#include <cstdint>

namespace
{
// A byte a terminal shows as it is, alone: printable ASCII and tab.
bool PlainAscii(uint8_t byte) { return (byte >= 0x20 && byte < 0x7F) || byte == '\t'; }

// The length of the well-formed UTF-8 character at `at` (2 to 4), or 0 when the byte there does
// not start one: a continuation byte, an overlong form, a surrogate, a value beyond U+10FFFF, or a
// character cut short.
size_t Utf8Length(const std::string& text, size_t at)
{
    const auto byte = [&text](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    size_t length;
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    else
        return 0;
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
    return length;
}

// "\xHH" or, for a character written in UTF-8, "\u00HH".
std::string HexEscape(const char* prefix, uint8_t value)
{
    static const char kDigits[] = "0123456789abcdef";
    return std::string(prefix) + kDigits[value >> 4] + kDigits[value & 0xF];
}
}  // namespace

namespace LogText
{
Printable MakePrintable(const std::string& message, size_t maxBytes)
{
    Printable out;
    out.text.reserve(std::min(message.size(), maxBytes));
    size_t at = 0;
    while (at < message.size())
    {
        // Most text is plain ASCII: taken a run at a time.
        size_t end = at;
        while (end < message.size() && PlainAscii(static_cast<uint8_t>(message[end])))
            ++end;
        if (end > at)
        {
            const size_t run = end - at;
            const size_t taken = std::min(run, maxBytes - out.text.size());
            out.text.append(message, at, taken);
            at += taken;
            if (taken < run)
                break;  // full
            continue;
        }
        const auto byte = static_cast<uint8_t>(message[at]);
        size_t consumed = 1;
        std::string escape;
        if (byte == '\n')
            escape = "\\n";
        else if (byte == '\r')
            escape = "\\r";
        else if (byte < 0x80)
            escape = HexEscape("\\x", byte);  // the other C0 controls and DEL
        else if ((consumed = Utf8Length(message, at)) == 0)
        {
            consumed = 1;
            escape = HexEscape("\\x", byte);
        }
        else if (byte == 0xC2 && static_cast<uint8_t>(message[at + 1]) < 0xA0)
            escape = HexEscape("\\u00", static_cast<uint8_t>(message[at + 1]));
        const size_t written = escape.empty() ? consumed : escape.size();
        if (out.text.size() + written > maxBytes)
            break;
        if (escape.empty())
            out.text.append(message, at, consumed);
        else
            out.text += escape;
        at += consumed;
    }
    out.bytesLeftOut = message.size() - at;
    return out;
}
}  // namespace LogText
