#pragma once
// Text helpers shared by both programs. Numbers are always formatted and parsed as in the C
// locale ('.' as decimal point), whatever locale the process has set: the UI link and the network
// session exchange numbers as text and must not depend on the user's language settings.

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

class StringUtility
{
public:
    static void Trim(std::string& s);
    static void TrimLeft(std::string& s);
    static void TrimRight(std::string& s);

    // Splits at every byte found in `delimiters` (a set of single characters). Inner empty pieces
    // are kept, a trailing delimiter adds no empty piece, an empty text gives no pieces.
    static std::vector<std::string> Explode(std::string text, const std::string& delimiters);
    // Same result as Explode; neither trims its pieces.
    static std::vector<std::string> ExplodeNoTrim(std::string text, const std::string& delimiters);

    static bool EndsWith(const std::string& s, const std::string& suffix);

    // printf-style, C locale, cut to its first 511 bytes.
    static std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // printf-style, C locale, no length limit.
    static std::string FormatUnbounded(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static std::string VFormat(const char* format, va_list args);

    // Replaces every non-overlapping occurrence of `from`; an empty `from` leaves `s` unchanged.
    static void ReplaceAll(std::string& s, const std::string& from, const std::string& to);
    static void StringToUpper(std::string& s);

    // MurmurHash64A (64-bit MurmurHash2) with seed 0xc70f6907: stable across processes and builds.
    static uint64_t Hash(const std::string& s);

    // Locale-independent number parsing with the rules of the standard library's sto* family:
    // leading white space and one sign allowed, the number must start the text, reading stops at
    // the first character that does not belong to it. False when the text does not start with a
    // number or the value is out of range; `value` is then unchanged.
    static bool ParseInt32(const std::string& text, int32_t& value);
    static bool ParseInt64(const std::string& text, int64_t& value);
    // As strtoull: a leading '-' negates the value modulo 2^64.
    static bool ParseUInt64(const std::string& text, uint64_t& value);
    // Decimal or exponent notation with '.' as the decimal point; overflow fails.
    static bool ParseDouble(const std::string& text, double& value);
};
