#pragma once
// A stand-in for the flight network's server, for tests and for trying the plugin by hand.
// It speaks the server side of the session protocol on its own (plain asio, one I/O thread):
// login, challenge and proof check, pings, flight-plan / ATC / voice / model requests, and it can
// push any line (whole, raw or cut at chosen bytes) to the connected client. Every line it
// receives is recorded with its arrival time.

#include "vembrel/network/FsdAuthSettings.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TestNetworkServerOptions
{
    FsdAuthSettings auth;  // must equal the client's values
    std::string bindAddress = "127.0.0.1";
    uint16_t port = 0;                   // 0: an ephemeral port
    std::string publicIP = "127.0.0.1";  // sent back in the login reply
    int rating = 1;                      // sent back in the login reply
    bool echoToStdout = false;           // the program prints every line
};

class TestNetworkServer
{
public:
    using Clock = std::chrono::steady_clock;

    using Options = TestNetworkServerOptions;

    struct ReceivedLine
    {
        Clock::time_point time;
        std::string text;
        int connection;  // 1 for the first accepted client, then 2, ...
    };

    struct LoginRecord
    {
        std::string loginLine;  // "#AP..." or "#AA..."
        std::string callsign;
        std::string vid;
        uint32_t seed = 0;
        bool answerChecked = false;
        bool answerCorrect = false;
        bool proofSent = false;
    };

    TestNetworkServer();
    explicit TestNetworkServer(Options options);
    ~TestNetworkServer();
    TestNetworkServer(const TestNetworkServer&) = delete;
    TestNetworkServer& operator=(const TestNetworkServer&) = delete;

    // Opens the listener and starts the I/O thread; throws when the address cannot be bound.
    void Start();
    void Stop();
    uint16_t Port() const { return m_port; }

    // Behaviour.
    void SetAuth(const FsdAuthSettings& auth);  // before the first login
    void SetWrongProof(bool wrong);
    void SetAnswerChallenges(bool answer);  // false: logins get no challenge
    // A frozen server keeps its connections open and reads, but answers and sends nothing.
    void SetFrozen(bool frozen);
    void SetFlightPlan(const std::string& callsign, const std::string& textAfterType);
    void ClearFlightPlan(const std::string& callsign);
    void SetAirportAtc(const std::string& airport, std::vector<std::string> stations);
    void SetVoiceAddress(const std::string& station, const std::string& voiceText);
    void SetAircraftModel(const std::string& callsign, const std::string& model);
    void SetAircraftParams(const std::string& callsign, uint32_t word);

    // Injection to the newest connection (or the one given). Send adds the line feed.
    void Send(const std::string& line, int connection = 0);
    void SendRaw(const std::string& bytes, int connection = 0);
    // Writes the bytes in pieces cut before each given offset, pausing briefly between pieces
    // so that the client sees them in separate reads.
    void SendSplit(const std::string& bytes, const std::vector<size_t>& cuts, int connection = 0);
    void CloseConnection(int connection = 0);

    // Observation.
    std::vector<ReceivedLine> Lines() const;
    std::vector<ReceivedLine> LinesStartingWith(const std::string& prefix) const;
    void ClearLines();
    // Waits for a recorded line that satisfies pred (looking at every line, old ones included).
    bool WaitForLine(const std::function<bool(const ReceivedLine&)>& pred, std::chrono::milliseconds timeout,
                     ReceivedLine* found = nullptr) const;
    bool WaitForPrefix(const std::string& prefix, std::chrono::milliseconds timeout,
                       ReceivedLine* found = nullptr) const;
    bool WaitForPrefixCount(const std::string& prefix, size_t count, std::chrono::milliseconds timeout) const;
    int AcceptedCount() const;
    int OpenCount() const;
    bool WaitForAccepted(int count, std::chrono::milliseconds timeout) const;
    bool WaitForOpenCount(int count, std::chrono::milliseconds timeout) const;
    LoginRecord Login(int connection = 0) const;
    bool WaitForLoginComplete(std::chrono::milliseconds timeout, int connection = 0) const;

    // Computes what a correct client answers, independently of the client's code.
    static uint32_t ExpectedAnswer(const FsdAuthSettings& auth, uint32_t seed);
    static uint32_t ExpectedProof(const FsdAuthSettings& auth, const std::string& vid, uint64_t clientRandom,
                                  uint32_t answer);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    uint16_t m_port = 0;
};
