#pragma once
// Reading the numbers in the fields of the lines the network server sends, the escaping of a
// field that carries free text, and the scale of the packed attitude word both directions share.

#include <cstdint>
#include <string>

namespace SessionFields
{
// 1024 steps per full circle, held as a single-precision value as the other clients hold it.
inline const double kAngleScale = static_cast<double>(1024.0f / 360.0f);

bool ParseInt(const std::string& text, int32_t& out);
// An unsigned decimal, kept to its low 32 bits.
bool ParseU32(const std::string& text, uint32_t& out);
// Real numbers with '.' as decimal point; "inf" and "nan" are accepted too.
bool ParseReal(const std::string& text, double& out);
// A 10-bit two's-complement field of the attitude word.
int32_t SignExtend10(uint32_t bits);
// A text field: '$', ':' and line breaks written as "$$", "$C", "$N" and "$R", and read back.
std::string EscapeText(const std::string& text);
std::string UnescapeText(const std::string& text);
}
