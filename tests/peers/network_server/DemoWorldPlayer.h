#pragma once
// Plays a DemoWorld on a running TestNetworkServer: every client that has logged in sees the
// world's pilots and ATC stations move and report, gets answers to its ATIS, METAR and TAF
// requests and to its requests for each pilot's model and parameters, receives the world's
// flight plan filed under its callsign at its login, and the world's private messages at their
// times after its login.

#include "ConvergingTraffic.h"
#include "DemoWorld.h"
#include "TestNetworkServer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

class DemoWorldPlayer
{
public:
    struct Timings
    {
        std::chrono::milliseconds poll{100};               // how often requests are looked for
        std::chrono::milliseconds positionInterval{1000};  // pilots' position reports
        std::chrono::milliseconds atcInterval{5000};       // ATC stations' position reports
        // Replaces every private message's time after the login when set.
        std::optional<double> messageAfterSeconds;
        // Each encounter of the converging aircraft starts this many seconds into its path (it still
        // comes up from behind): its advisory comes that much sooner.
        double convergingStartSeconds = 0;
        // Replaces the TeamSpeak 2 server of every station's voice channel when set (the channel stays).
        std::optional<std::string> ts2Server;
    };

    DemoWorldPlayer(TestNetworkServer& server, DemoWorld world, Timings timings);
    ~DemoWorldPlayer();
    DemoWorldPlayer(const DemoWorldPlayer&) = delete;
    DemoWorldPlayer& operator=(const DemoWorldPlayer&) = delete;

    void Start();
    void Stop();

    // A pilot-position line ("@N:...") for a report of these values.
    static std::string PositionLine(const std::string& callsign, double latitude, double longitude, double altitudeFt,
                                    double heading, double speedKt, bool onGround);
    // The plan filed for a callsign as the network delivers it to that pilot ("$FP" line).
    static std::string FiledPlanLine(const std::string& callsign, const DemoWorld::FlightPlan& plan);
    // The parameters word of a pilot on the ground (taxiing: gear down, taxi light, a little flap and
    // throttle) or in the air (gear up, landing lights and strobes, cruise throttle); two engines.
    static uint32_t ParamsWord(bool onGround);
    // Text as the network carries it: '$' and ':' escaped.
    static std::string EscapeText(const std::string& text);

private:
    using Clock = std::chrono::steady_clock;
    struct Moving
    {
        double latitude = 0, longitude = 0, altitudeFt = 0, heading = 0;
        bool started = false;
    };
    struct Client
    {
        std::string callsign;
        Clock::time_point loggedIn;
        std::vector<bool> messageSent;
        std::vector<ConvergingTraffic> converging;
    };

    void Run();
    void FindNewClients(Clock::time_point now);
    void HandleLine(const TestNetworkServer::ReceivedLine& line);
    void MovePilots(double seconds);
    void SendPositions();
    double Seconds(Clock::time_point t) const { return std::chrono::duration<double>(t - m_started).count(); }
    void SendAtc(int only);  // 0: to every client
    void SendMessages(Clock::time_point now);

    TestNetworkServer& m_server;
    DemoWorld m_world;
    Timings m_timings;
    std::vector<Moving> m_pilots;
    std::map<int, Client> m_clients;  // by connection
    size_t m_linesSeen = 0;
    Clock::time_point m_started = Clock::now();

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};
