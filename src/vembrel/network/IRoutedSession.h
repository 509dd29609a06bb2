#pragma once
// What the session's packet router reads of the session and does through it: the pilot's callsign,
// credentials and flight plan, the session's periods, where traffic and the user interfaces' news go,
// the answers the session owes the server, the login handshake, and the end of the session. The
// session implements it privately and hands it to its router alone.

#include <memory>
#include <string>
#include <vector>

class FsdFlightPlan;
class INetworkTrafficSink;
class IUIBroadcaster;
struct SessionCredentials;
struct SessionTiming;

class IRoutedSession
{
public:
    virtual std::string GetCallsign() const = 0;
    virtual SessionCredentials GetCredentials() const = 0;
    virtual FsdFlightPlan& GetFlightPlan() = 0;
    virtual SessionTiming Timing() const = 0;
    virtual std::shared_ptr<INetworkTrafficSink> TrafficSink() const = 0;
    virtual std::shared_ptr<IUIBroadcaster> Ui() const = 0;

    // The answers the session owes the server.
    virtual void Send_Pong(const std::string& to, const std::string& token) = 0;
    virtual void Send_ActiveFrequency(const std::string& to) = 0;
    virtual void Send_ClientInfo(const std::string& to) = 0;
    virtual void Send_FlightPlan() = 0;

    // The login handshake: the server's challenge, and its proof with the login's result.
    virtual void HandleChallenge(const std::vector<std::string>& f) = 0;
    virtual void HandleServerCheck(const std::vector<std::string>& f) = 0;
    // The server answered the login, if only with an error: the login watch stands down.
    virtual void ServerAnswered() = 0;
    // Ends the session.
    virtual void Disconnect() = 0;

protected:
    ~IRoutedSession() = default;
};
