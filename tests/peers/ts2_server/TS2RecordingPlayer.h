#pragma once
// Plays a recorded transmission through the TeamSpeak 2 test server into one channel: whenever the
// client is in that channel and the last transmission began at least a period ago, the recording
// goes out in real time as one member, one speex packet (100 ms) at a time. The demo's tower is
// heard this way on its frequency's channel.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "TransmissionSchedule.h"

class TS2TestServer;

class TS2RecordingPlayer
{
public:
    struct Options
    {
        std::string channel = "EDDM_TWR";
        uint32_t member = 7001;                  // the speaking member's id
        std::chrono::milliseconds every{30000};  // from the start of one transmission to the next
        std::chrono::milliseconds poll{200};     // how often it looks for the client in the channel
    };

    // frames: 160 samples each (RecordingPlayer::LoadWav). Starts playing at once; stops when destroyed.
    TS2RecordingPlayer(TS2TestServer& server, const std::vector<std::vector<int16_t>>& frames, Options options);

    size_t transmissions() const { return m_schedule.transmissions(); }  // begun so far
    // The next transmission begins as soon as the client is in the channel, without waiting out
    // the period (which then counts from its start).
    void transmitSoon() { m_schedule.beginNextSoon(); }

private:
    void transmit();

    TS2TestServer& m_server;
    Options m_options;
    std::vector<std::vector<uint8_t>> m_packets;  // the recording, encoded once as one speex stream
    TransmissionSchedule m_schedule;              // last: it stops before the rest goes
};
