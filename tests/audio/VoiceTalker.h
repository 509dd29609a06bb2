#pragma once
// A station talking to the client through the test voice server: a tone in 100 ms of voice every
// 100 ms, for as long as the talker lives.

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "VoiceTestServer.h"

namespace HeadlessAudio
{
inline std::vector<std::vector<int16_t>> Tone(double hz, double amplitude, size_t frames, size_t& phase)
{
    std::vector<std::vector<int16_t>> out;
    for (size_t f = 0; f < frames; ++f, ++phase)
    {
        std::vector<int16_t> frame(160);
        for (size_t i = 0; i < 160; ++i)
            frame[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * double(phase * 160 + i) / 8000.0));
        out.push_back(std::move(frame));
    }
    return out;
}

class Talker
{
public:
    Talker(VoiceTestServer& server, std::vector<VoiceTestServer::RxTransceiver> transceivers, std::string callsign,
           double hz = 500, double amplitude = 6000)
        : m_thread([&server, transceivers, callsign, hz, amplitude, this] {
              size_t phase = 0;
              auto next = std::chrono::steady_clock::now();
              while (!m_stop)
              {
                  server.sendVoice(Tone(hz, amplitude, 5, phase), false, transceivers, callsign);
                  next += std::chrono::milliseconds(100);
                  std::this_thread::sleep_until(next);  // pacing a live source, not waiting for an event
              }
          })
    {
    }
    ~Talker()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
}  // namespace HeadlessAudio
