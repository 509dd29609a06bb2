#pragma once
// Plays a DemoWorld on a running TestNetworkServer: every client that has logged in sees the
// world's pilots and ATC stations move and report, gets answers to its ATIS, METAR and TAF
// requests, receives the world's flight plan filed under its callsign at its login, and the
// world's private messages at their times after its login.

#include "DemoWorld.h"
#include "TestNetworkServer.h"

#include <chrono>
#include <condition_variable>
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
        bool hasPosition = false;
        double latitude = 0, longitude = 0, altitudeFt = 0;
        std::vector<bool> messageSent;
        std::vector<Moving> converging;
    };

    void Run();
    void FindNewClients(Clock::time_point now);
    void HandleLine(const TestNetworkServer::ReceivedLine& line);
    void MovePilots(double seconds);
    void SendPositions(double seconds);
    void SendAtc(int only);  // 0: to every client
    void SendMessages(Clock::time_point now);

    TestNetworkServer& m_server;
    DemoWorld m_world;
    Timings m_timings;
    std::vector<Moving> m_pilots;
    std::map<int, Client> m_clients;  // by connection
    size_t m_linesSeen = 0;

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};
