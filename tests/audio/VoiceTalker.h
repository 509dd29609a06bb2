#pragma once
// A station talking to the client through the test voice server: a tone in 100 ms of voice every
// 100 ms, for as long as the talker lives.

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "HeadlessAudio.h"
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
// A station talks for 2 s, 3 s after the pilot chose a speaker (his own hold comes first), and the
// check waits until at least 1 s of it has sounded in what `heardOn` recorded since: the count of
// 50-ms stretches that sounded, 20 or more when the voice was heard.
inline size_t StretchesHeardOfATransmission(VoiceTestServer& server, Recorder& heardOn)
{
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const size_t mark = heardOn.size();
    {
        Talker talker(server, {{0, -50.0, 0.0, 0.0}}, "EDDF_TWR");
        std::this_thread::sleep_for(std::chrono::seconds(2));  // the length of the transmission
    }
    // Heard for a second at least, however late the recording holds it.
    size_t sounding = 0;
    WaitFor(
        [&] {
            ToneLevel(heardOn.since(mark), 500, 1000.0, &sounding);
            return sounding >= 20;
        },
        std::chrono::seconds(5));
    return sounding;
}
}  // namespace HeadlessAudio
