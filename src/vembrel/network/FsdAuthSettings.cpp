/*
 * Checks the login's text settings and derives two 31-bit numbers from them. The parsers assign
 * only after the whole text has passed, so a refused value leaves the earlier one in place. Both
 * derivations fold a string byte by byte through Mix, switching the moduli pair and the inversion
 * between even and odd positions. The server must reach the same numbers, so the arithmetic cannot
 * change on one side alone.
 */
#include "vembrel/network/FsdAuthSettings.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace
{
// Takes plain digits only, without sign or blanks. The limit of 4294967295 is tested after each
// digit, so the 64-bit value cannot overflow however long the text is.
bool ParseUnsigned(const std::string& text, uint64_t& out)
{
    if (text.empty())
        return false;
    uint64_t value = 0;
    for (char c : text)
    {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > 0xFFFFFFFFull)
            return false;
    }
    out = value;
    return true;
}

// One mixing step; odd positions are inverted.
uint32_t Mix(uint32_t h, int32_t c, uint64_t shiftSource, uint32_t modLeft, uint32_t modRight, bool invert)
{
    // Moduli of 1 to 32 keep both shifts within 0 to 31; a 32-bit shift by 32 or more is
    // undefined. Source 100 with moduli 29 and 23 shifts left by 13 and right by 8.
    uint32_t left = static_cast<uint32_t>(shiftSource % modLeft);
    uint32_t right = static_cast<uint32_t>(shiftSource % modRight);
    uint32_t v = h ^ static_cast<uint32_t>(c) ^ (h << left) ^ (h >> right);
    return invert ? ~v : v;
}
}

bool FsdAuthSettings::ParseModuli(const std::string& text)
{
    std::array<uint32_t, 8> parsed{};
    size_t count = 0;
    size_t start = 0;
    // Equality is let in so that a trailing comma still yields an empty last piece, which is then
    // refused.
    while (start <= text.size())
    {
        size_t comma = text.find(',', start);
        std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.front())))
            piece.erase(piece.begin());
        while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.back())))
            piece.pop_back();
        uint64_t value = 0;
        // The count is tested first, so a ninth number is refused before it could be written past
        // the array.
        if (count >= parsed.size() || !ParseUnsigned(piece, value) || value < 1 || value > 32)
            return false;
        parsed[count++] = static_cast<uint32_t>(value);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (count != parsed.size())
        return false;
    moduli = parsed;
    return true;
}

bool FsdAuthSettings::SetConstant(const std::string& text)
{
    if (text.size() != 20)
        return false;
    serverAuthConstant = text;
    return true;
}

bool FsdAuthSettings::SetRandomModulus(const std::string& text)
{
    uint64_t value = 0;
    if (!ParseUnsigned(text, value) || value < 1000000 || value > 9999999)
        return false;
    clientRandomModulus = value;
    return true;
}

uint32_t FsdAuthSettings::ChallengeAnswer(uint32_t seed) const
{
    uint32_t h = 0;
    for (size_t i = 0; i < serverAuthConstant.size(); ++i)
    {
        // The signed cast fixes the result whether or not the platform's char is signed: byte 0xE9
        // enters the mix as 0xFFFFFFE9.
        int32_t c = static_cast<int8_t>(serverAuthConstant[i]);
        if (i % 2 == 0)
            h = Mix(h, c, seed, moduli[0], moduli[1], false);
        else
            h = Mix(h, c, seed, moduli[2], moduli[3], true);
    }
    return h & 0x7FFFFFFFu;
}

uint32_t FsdAuthSettings::ServerProof(const std::string& vid, uint64_t clientRandom, uint32_t challengeAnswer) const
{
    uint32_t p = 0;
    // The sum is 64 bits wide, so a carry beyond 32 bits still counts in the shift moduli.
    uint64_t t = clientRandom + challengeAnswer;
    for (size_t i = 0; i < vid.size(); ++i)
    {
        int32_t v = static_cast<int8_t>(vid[i]);
        if (i % 2 == 0)
            p = Mix(p, v, t, moduli[4], moduli[5], false);
        else
            p = Mix(p, v, t, moduli[6], moduli[7], true);
    }
    return p & 0x7FFFFFFFu;
}
