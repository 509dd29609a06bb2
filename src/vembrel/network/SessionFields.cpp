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
    return (bits & 0x200u) ? static_cast<int32_t>(bits) - 1024 : static_cast<int32_t>(bits);
}
}
