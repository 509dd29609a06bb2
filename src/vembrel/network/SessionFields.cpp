/*
 * Turns the text of received fields into numbers and free text into its escaped form and back. The
 * number readers report failure through their result, so a caller can drop a line it cannot read.
 */
#include "vembrel/network/SessionFields.h"

#include "common/StringUtility.h"

#include <cctype>
#include <cmath>

namespace SessionFields
{
bool ParseInt(const std::string& text, int32_t& out) { return StringUtility::ParseInt32(text, out); }

bool ParseU32(const std::string& text, uint32_t& out)
{
    uint64_t v = 0;
    if (!StringUtility::ParseUInt64(text, v))
        return false;
    // A value beyond 32 bits wraps instead of failing: 4294967297 gives 1.
    out = static_cast<uint32_t>(v);
    return true;
}

bool ParseReal(const std::string& text, double& out)
{
    std::string t = text;
    StringUtility::Trim(t);
    std::string lower = t;
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The sign is set aside first, so "-inf" and "+nan" are matched like the bare words. Only the
    // start is compared, which lets "infinity" through as well.
    const bool negative = !lower.empty() && lower[0] == '-';
    const std::string body = (!lower.empty() && (lower[0] == '-' || lower[0] == '+')) ? lower.substr(1) : lower;
    if (body.rfind("nan", 0) == 0)
    {
        out = std::nan("");
        return true;
    }
    if (body.rfind("inf", 0) == 0)
    {
        out = negative ? -INFINITY : INFINITY;
        return true;
    }
    return StringUtility::ParseDouble(text, out);
}

int32_t SignExtend10(uint32_t bits)
{
    bits &= 0x3FFu;
    // With bit 9 set the field is negative: 0x3FF is 1023 - 1024 = -1, 0x200 is -512, while 0x1FF
    // stays 511.
    return (bits & 0x200u) ? static_cast<int32_t>(bits) - 1024 : static_cast<int32_t>(bits);
}

std::string EscapeText(const std::string& text)
{
    std::string out = text;
    // The dollar goes first: done after the colon, it would double the dollar of "$C" and turn
    // "a:b" into "a$$Cb".
    StringUtility::ReplaceAll(out, "$", "$$");
    StringUtility::ReplaceAll(out, ":", "$C");
    StringUtility::ReplaceAll(out, "\n", "$N");
    StringUtility::ReplaceAll(out, "\r", "$R");
    return out;
}

std::string UnescapeText(const std::string& text)
{
    // One pass from left to right, so that an escaped '$' is never read again as the start of
    // another escape ("$$N" is "$N", not a dollar and a line feed).
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '$' || i + 1 == text.size())
        {
            out += text[i];
            continue;
        }
        switch (text[i + 1])
        {
        case 'N':
            out += '\n';
            ++i;
            break;
        case 'R':
            out += '\r';
            ++i;
            break;
        case 'C':
            out += ':';
            ++i;
            break;
        case '$':
            out += '$';
            ++i;
            break;
        // An unknown escape keeps its dollar, and the next round copies the character after it:
        // "$x" stays "$x".
        default: out += '$'; break;
        }
    }
    return out;
}
}
