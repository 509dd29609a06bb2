#pragma once
// Watches a logged-in server for silence: pinged every quarter of the silence limit, a server
// that answers is heard at least that often; three pings without a word mean it is gone, which
// keeps the detection within the limit.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

class SessionSilenceWatch
{
public:
    // `ping` sends a ping with the given token; `giveUp` is told how long the server was silent.
    SessionSilenceWatch(std::function<void(const std::string& token)> ping,
                        std::function<void(std::chrono::milliseconds silentFor)> giveUp);

    // Anything from the server counts, pings and their answers included.
    void Heard();
    // Runs once per CheckPeriod(limit) while logged in: pings, or gives up on a silent server.
    void Check(std::chrono::milliseconds silenceLimit);
    static std::chrono::milliseconds CheckPeriod(std::chrono::milliseconds silenceLimit);

private:
    const std::function<void(const std::string&)> m_ping;
    const std::function<void(std::chrono::milliseconds)> m_giveUp;
    std::atomic<int64_t> m_lastHeard{0};  // steady clock ticks
    std::atomic<uint64_t> m_pingSerial{0};
};
