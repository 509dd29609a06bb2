#pragma once
// Plays a recorded transmission through the voice test server as another station on one frequency:
// whenever the client listens on that frequency and the last transmission began at least a period
// ago, the recording goes out in real time, five 20 ms frames a datagram, the last one marked as
// the end. The demo's tower is heard this way.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "TransmissionSchedule.h"

class VoiceTestServer;

class RecordingPlayer
{
public:
    static constexpr size_t kFrameSamples = 160;  // 20 ms at 8 kHz
    static constexpr size_t kFramesPerDatagram = 5;

    struct Options
    {
        uint32_t frequencyKHz = 118700;
        std::string callsign = "EDDM_TWR";
        std::chrono::milliseconds every{30000};  // from the start of one transmission to the next
        std::chrono::milliseconds poll{200};     // how often it looks for a listener
    };

    // frames: 160 samples each (see LoadWav). Starts playing at once; stops when destroyed.
    RecordingPlayer(VoiceTestServer& server, std::vector<std::vector<int16_t>> frames, Options options);

    size_t transmissions() const { return m_schedule.transmissions(); }  // begun so far

    // The 20 ms frames of a WAV file that holds 16-bit PCM, mono, at 8000 Hz (the last frame padded
    // with silence). Throws std::runtime_error that names the file and the fault.
    static std::vector<std::vector<int16_t>> LoadWav(const std::string& path);
    // The level of the speech in such a file (SpeechLevel): what a server's echo is brought to.
    static double SpeechLevelOfWav(const std::string& path);

private:
    void transmit();

    VoiceTestServer& m_server;
    Options m_options;
    std::vector<std::vector<uint8_t>> m_packets;  // the recording, encoded once as one opus stream
    TransmissionSchedule m_schedule;              // last: it stops before the rest goes
};
