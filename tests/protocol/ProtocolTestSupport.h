#pragma once
// Test helpers for the UI link: byte strings written as hex, and a protocol object that records
// every payload its writers send and every handler call as a line of text.

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdint>
#include <string>
#include <vector>

#include "UILinkText.h"
#include "common/LogUtility.h"

using Bytes = std::vector<uint8_t>;

// "11 00 0a" -> {0x11, 0x00, 0x0A}; blanks are ignored.
inline Bytes H(const std::string& hex)
{
    Bytes bytes;
    std::string digits;
    for (char c : hex)
        if (!std::isspace(static_cast<unsigned char>(c)))
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A String field: UInt32 little-endian byte count, then the bytes.
inline Bytes S(const std::string& text)
{
    const uint32_t n = static_cast<uint32_t>(text.size());
    Bytes bytes{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string ToHex(const Bytes& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (i)
            text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

class RecordingProtocol : public UILinkTextProtocol
{
public:
    explicit RecordingProtocol(bool rawDatums = false)
        : UILinkTextProtocol(Options{rawDatums, /*showSecrets=*/true, {}})
    {
        onLine = [this](const std::string& line) { lines.push_back(line); };
    }

    void Receive(const Bytes& payload) { HandleBuffer(payload.data(), static_cast<uint32_t>(payload.size())); }

    // Writers are const; what they send is recorded beside the object's state.
    mutable std::vector<Bytes> sent;
    std::vector<std::string> lines;

protected:
    void SendPayload(const uint8_t* payload, uint32_t length) const override
    {
        sent.emplace_back(payload, payload + length);
    }
};

// Reads the log lines written while an object of this class lives.
class LogCapture
{
public:
    LogCapture() : m_path(std::filesystem::temp_directory_path() / ("uilink_test_log_" + std::to_string(::getpid()))) {}
    ~LogCapture() { std::filesystem::remove(m_path); }
    void Start() { sLog->SetLogPath(m_path); }
    std::string Text()
    {
        sLog->SetLogPath("/dev/null");
        std::ifstream in(m_path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path m_path;
};
