#pragma once
// Strangers at the UI link's door, and a pilot's user interface knocking among them: for the tests
// and the gate drill (bench/uilink_gate). Loopback only; every stranger and every try is bounded
// in time. Any thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class UILinkStrangers
{
public:
    struct Crowd
    {
        int firstAddress = 2;  // 127.0.0.<firstAddress> on
        int addresses = 30;
        int connectionsPerAddress = 2;
        // Zero: each connects, sends nothing and comes back the moment it is closed. Otherwise it
        // sends a byte that no key frame starts with at once and another every so often.
        std::chrono::milliseconds byteEvery{0};
    };

    UILinkStrangers(uint16_t port, const Crowd& crowd);
    ~UILinkStrangers();  // stops them
    UILinkStrangers(const UILinkStrangers&) = delete;
    UILinkStrangers& operator=(const UILinkStrangers&) = delete;

    // Connections made so far.
    uint64_t Connections() const { return m_connections.load(); }
    // Waits until `count` connections were made, or `deadline`; whether they were.
    bool WaitForConnections(uint64_t count, std::chrono::steady_clock::time_point deadline) const;
    void Stop();

private:
    void Run(const std::string& from, std::chrono::milliseconds byteEvery);

    const uint16_t m_port;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_connections{0};
    std::vector<std::thread> m_threads;
};

// The frame a user interface authenticates with.
std::vector<uint8_t> UILinkKeyFrame(const std::string& key);

enum class PilotOutcome
{
    In,       // the key was answered as accepted
    Refused,  // answered as refused
    Out,      // closed without an answer (turned away or pushed out), or no answer in time
};

// How long a user interface's key takes from its connection to the wire on a busy machine.
constexpr std::chrono::milliseconds kKeyOnItsWay{20};

// One try of the pilot's user interface: connects from `from` to 127.0.0.1:`port`, sends its key
// `keyAfter` later and waits up to `patience` for the answer.
PilotOutcome PilotTry(const char* from, uint16_t port, const std::string& key,
                      std::chrono::milliseconds keyAfter = kKeyOnItsWay,
                      std::chrono::milliseconds patience = std::chrono::seconds(5));
// `tries` of them one after another; how many got in.
int PilotTries(const char* from, uint16_t port, const std::string& key, int tries,
               std::chrono::milliseconds keyAfter = kKeyOnItsWay);
