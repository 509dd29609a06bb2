#pragma once
// What the voice fuzz targets share: a voice owner without audio, a way to put a datagram where
// the socket would have received it, and the cutting of an input into datagrams.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <shared_mutex>
#include <string>
#include <vector>

#include "vembrel/audio/transport/AudioProtocol.h"
#include "vembrel/audio/transport/AudioProtocolHost.h"

// Logged in as 123456 / ABC123 and wanting to connect; received speech is checked and dropped.
class FuzzVoiceHost : public AudioProtocolHost
{
public:
    explicit FuzzVoiceHost(std::string signatureKeyHex = kDefaultVoiceServerSignatureKey)
    {
        m_settings.serverSignatureKey = std::move(signatureKeyHex);
    }
    std::shared_mutex& voiceLock() override { return m_lock; }
    const std::string& vid() const override { return m_vid; }
    const std::string& password() const override { return m_password; }
    const std::string& callsign() const override { return m_callsign; }
    uint8_t connectIntent() const override { return 2; }
    bool localTest() const override { return false; }
    const VoiceSettings& settings() const override { return m_settings; }
    void receiveVoice(uint16_t, std::vector<int16_t>&& pcm, const std::string&, uint64_t, double, double, bool) override
    {
        // The radio stack mixes whole 20 ms frames: anything else is a decoding fault.
        if (pcm.empty() || pcm.size() % AudioProtocol::kFrameSamples != 0)
            std::abort();
        ++received;
    }
    size_t received = 0;

private:
    std::shared_mutex m_lock;
    std::string m_vid = "123456";
    std::string m_password = "secret";
    std::string m_callsign = "ABC123";
    VoiceSettings m_settings;
};

// Lets a harness hand a transport datagrams as its socket would, without a network.
template <class Protocol>
class Deliverable : public Protocol
{
public:
    using Protocol::Protocol;
    void deliver(const uint8_t* data, size_t length)
    {
        length = std::min(length, AudioProtocol::kBufferSize);
        if (length < 2)
            return;  // the socket layer drops these before the protocol sees them
        std::memcpy(this->m_recvBuffer.data(), data, length);
        this->recv(length);
    }
};

// Cuts an input into records: a 16-bit little-endian length, then that many bytes (the last record
// takes what is left).
class Records
{
public:
    Records(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool next(const uint8_t*& record, size_t& length)
    {
        if (m_offset + 2 > m_size)
            return false;
        const size_t wanted = m_data[m_offset] | (m_data[m_offset + 1] << 8);
        m_offset += 2;
        record = m_data + m_offset;
        length = std::min(wanted, m_size - m_offset);
        m_offset += length;
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_offset = 0;
};
