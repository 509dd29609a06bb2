#pragma once
// The shared secrets of the network server login: the client's challenge answer and the
// server's proof are both derived from these. Client and server must carry the same values.
// They are settings (read-only keys of the plugin's settings file) with these defaults.

#include <array>
#include <cstdint>
#include <string>

struct FsdAuthSettings
{
    // Mixed into the answer to the server's challenge (exactly 20 characters).
    std::string serverAuthConstant = "Q7mZr2Lk9VxT4pNa8cWe";
    // Shift moduli: 0..3 for the challenge answer, 4..7 for the server's proof; each 1..32.
    std::array<uint32_t, 8> moduli = {29, 23, 31, 19, 27, 17, 30, 21};
    // The client random is reduced below this seven-digit number.
    uint64_t clientRandomModulus = 8765431;

    // Parses "a,b,c,d,e,f,g,h"; false (and nothing changed) unless there are eight numbers in 1..32.
    bool ParseModuli(const std::string& text);
    // A constant is usable only with exactly 20 characters.
    bool SetConstant(const std::string& text);
    bool SetRandomModulus(const std::string& text);

    // Challenge answer (31 bits) for the seed the server sent.
    uint32_t ChallengeAnswer(uint32_t seed) const;
    // The proof the server must send back: derived from the VID and clientRandom + answer.
    uint32_t ServerProof(const std::string& vid, uint64_t clientRandom, uint32_t challengeAnswer) const;
};
