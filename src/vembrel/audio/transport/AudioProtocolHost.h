#pragma once
// What a voice transport needs of its owner: the one voice lock, the login texts, the connect
// intent, the local test flag, the periods, and a place to deliver received speech.
// The hub implements it; protocol tests implement it without any audio pipeline.

#include <cstdint>
#include <shared_mutex>
#include <string>
#include <vector>

#include "vembrel/audio/VoiceSettings.h"

class AudioProtocolHost
{
public:
    virtual ~AudioProtocolHost() = default;

    virtual std::shared_mutex& voiceLock() = 0;

    // The following are read under the voice lock.
    virtual const std::string& vid() const = 0;
    virtual const std::string& password() const = 0;
    virtual const std::string& callsign() const = 0;
    virtual uint8_t connectIntent() const = 0;  // 2 connect, 0 disconnect
    virtual bool localTest() const = 0;
    virtual const VoiceSettings& settings() const = 0;

    // Decoded speech (8000 Hz mono, 16-bit) for the radio registered under radioId.
    virtual void receiveVoice(uint16_t radioId, std::vector<int16_t>&& pcm, const std::string& station, uint64_t key,
                              double level, double ppm, bool end) = 0;
    // After each datagram from the server has been handled, still under the voice lock.
    virtual void afterReceive() {}
};
