/*
 * Trims, splits, formats, replaces, hashes and parses strings. Text and numbers must convert the
 * same way whatever locale the process runs in: formatting switches the calling thread to the C
 * locale through CLocaleScope, while the parsers hand the same locale object to the strto
 * functions. Parsers return false on failure and leave the output value as it was. The functions
 * that take a string by non-const reference change it in place.
 */
#include "common/StringUtility.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace
{
// The C locale as a locale object, made once per process.
locale_t CLocale()
{
    // Initialisation of a local static is thread-safe, so concurrent first calls still make one
    // object. It is never freed, as any thread may be using it.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Switches the calling thread to the C locale for the scope's lifetime.
class CLocaleScope
{
public:
    CLocaleScope()
    {
        locale_t c = CLocale();
        // uselocale affects this thread alone, where setlocale would change the whole process. If
        // the C locale could not be made, m_previous stays null and the destructor restores
        // nothing.
        if (c != static_cast<locale_t>(nullptr))
            m_previous = uselocale(c);
    }
    ~CLocaleScope()
    {
        if (m_previous != static_cast<locale_t>(nullptr))
            uselocale(m_previous);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

// The cast matters: where char is signed, UTF-8 bytes are negative, and isspace is undefined for
// negative values other than EOF.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
}  // namespace

void StringUtility::TrimLeft(std::string& s)
{
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    s.erase(0, i);
}

void StringUtility::TrimRight(std::string& s)
{
    size_t n = s.size();
    while (n > 0 && IsSpace(s[n - 1]))
        --n;
    s.erase(n);
}

void StringUtility::Trim(std::string& s)
{
    TrimLeft(s);
    TrimRight(s);
}

// Each character of `delimiters` splits on its own. Empty pieces between delimiters are kept but
// one after the last is not: "a,,b," split at "," gives "a", "" and "b".
std::vector<std::string> StringUtility::Explode(std::string text, const std::string& delimiters)
{
    std::vector<std::string> pieces;
    if (delimiters.empty())
    {
        if (!text.empty())
            pieces.push_back(std::move(text));
        return pieces;
    }
    size_t start = 0;
    while (start < text.size())
    {
        const size_t at = text.find_first_of(delimiters, start);
        if (at == std::string::npos)
            break;
        pieces.emplace_back(text, start, at - start);
        start = at + 1;
    }
    if (start < text.size())
        pieces.emplace_back(text, start);
    return pieces;
}

std::vector<std::string> StringUtility::ExplodeNoTrim(std::string text, const std::string& delimiters)
{
    return Explode(std::move(text), delimiters);
}

bool StringUtility::EndsWith(const std::string& s, const std::string& suffix)
{
    return suffix.size() <= s.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string StringUtility::VFormat(const char* format, va_list args)
{
    CLocaleScope cLocale;
    // A va_list can be walked only once, so a copy serves the measuring pass and `args` the
    // writing pass. Both run under the same locale scope, so the lengths agree.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0)
        return std::string();
    // The extra byte is for the NUL that vsnprintf writes; the resize below drops it.
    std::string result(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(result.data(), result.size(), format, args);
    result.resize(static_cast<size_t>(length));
    return result;
}

std::string StringUtility::Format(const char* format, ...)
{
    // Holds 511 bytes and the NUL; vsnprintf cuts longer output there, whereas FormatUnbounded
    // measures first and returns all of it.
    char text[512] = {};
    {
        CLocaleScope cLocale;
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    return std::string(text);  // ends at the first NUL
}

std::string StringUtility::FormatUnbounded(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = VFormat(format, args);
    va_end(args);
    return result;
}

void StringUtility::ReplaceAll(std::string& s, const std::string& from, const std::string& to)
{
    // An empty `from` would match at every position without advancing, and the loop would not end.
    if (from.empty())
        return;
    std::string result;
    result.reserve(s.size());
    size_t position = 0;
    for (;;)
    {
        const size_t at = s.find(from, position);
        if (at == std::string::npos)
            break;
        result.append(s, position, at - position);
        result.append(to);
        // The search goes on in the original text, so inserted text is never matched again:
        // replacing "a" with "aa" in "aba" gives "aabaa" and ends.
        position = at + from.size();
    }
    result.append(s, position, std::string::npos);
    s = std::move(result);
}

void StringUtility::StringToUpper(std::string& s)
{
    for (char& c : s)
    {
        // ASCII only, as toupper does in the C locale: UTF-8 bytes stay untouched.
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
}

uint64_t StringUtility::Hash(const std::string& s)
{
    constexpr uint64_t seed = 0xc70f6907ULL;
    constexpr uint64_t m = 0xc6a4a7935bd1e995ULL;
    constexpr int r = 47;

    const auto* data = reinterpret_cast<const unsigned char*>(s.data());
    const size_t len = s.size();
    // The length enters the starting state, so strings that differ only in trailing zero bytes
    // start from different values.
    uint64_t h = seed ^ (static_cast<uint64_t>(len) * m);

    const size_t blocks = len / 8;
    for (size_t i = 0; i < blocks; ++i)
    {
        uint64_t k = 0;
        for (int b = 0; b < 8; ++b)  // little-endian block, the same on every host
            k |= static_cast<uint64_t>(data[i * 8 + b]) << (8 * b);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }

    const unsigned char* tail = data + blocks * 8;
    // Mixes in the 0 to 7 bytes left after the whole blocks. For 11 bytes, len & 7 is 3: cases 3,
    // 2 and 1 fold in bytes 10, 9 and 8, and the multiplication happens once, at the end.
    switch (len & 7)
    {
    case 7: h ^= static_cast<uint64_t>(tail[6]) << 48; [[fallthrough]];
    case 6: h ^= static_cast<uint64_t>(tail[5]) << 40; [[fallthrough]];
    case 5: h ^= static_cast<uint64_t>(tail[4]) << 32; [[fallthrough]];
    case 4: h ^= static_cast<uint64_t>(tail[3]) << 24; [[fallthrough]];
    case 3: h ^= static_cast<uint64_t>(tail[2]) << 16; [[fallthrough]];
    case 2: h ^= static_cast<uint64_t>(tail[1]) << 8; [[fallthrough]];
    case 1: h ^= static_cast<uint64_t>(tail[0]); h *= m;
    }

    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

bool StringUtility::ParseInt64(const std::string& text, int64_t& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // Cleared first because a successful strtoll leaves errno alone, and an old ERANGE would look
    // like a failure here.
    errno = 0;
    const long long parsed = strtoll_l(begin, &end, 10, CLocale());
    // `end` stays at `begin` when there is no number to read. Text after a number is ignored, so
    // "12abc" gives 12.
    if (end == begin || errno == ERANGE)
        return false;
    value = parsed;
    return true;
}

bool StringUtility::ParseInt32(const std::string& text, int32_t& value)
{
    int64_t parsed = 0;
    // Parsed at 64 bits and then range-checked: 2147483648 parses but is refused instead of
    // wrapping to a negative value.
    if (!ParseInt64(text, parsed) || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

bool StringUtility::ParseUInt64(const std::string& text, uint64_t& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = strtoull_l(begin, &end, 10, CLocale());
    if (end == begin || errno == ERANGE)
        return false;
    value = parsed;
    return true;
}

bool StringUtility::ParseDouble(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double parsed = strtod_l(begin, &end, CLocale());
    if (end == begin)
        return false;
    // ERANGE covers overflow and underflow alike, so the infinity test separates them: "1e999" is
    // refused.
    if (errno == ERANGE && std::isinf(parsed))
        return false;  // overflow; an underflow to a tiny value is accepted
    value = parsed;
    return true;
}
