#pragma once
// What the session's packet router reads of the session and asks of it: who the pilot is, where
// traffic and the user interfaces' news go and when, and the session's end. The answers the
// session owes the server go through the session's packet writer. The session implements it
// privately and hands it to its router alone.

#include <memory>
#include <string>

class INetworkTrafficSink;
class IUIBroadcaster;
struct SessionCredentials;
struct SessionTiming;

class IRoutedSession
{
public:
    // Who the pilot is: lines addressed to another callsign are not ours.
    virtual std::string GetCallsign() const = 0;
    virtual SessionCredentials GetCredentials() const = 0;

    // Where the news go, and the periods they keep.
    virtual std::shared_ptr<INetworkTrafficSink> TrafficSink() const = 0;
    virtual std::shared_ptr<IUIBroadcaster> Ui() const = 0;
    virtual SessionTiming Timing() const = 0;

    // The pilot's flight plan as the server gave it (empty: none filed), told to the user
    // interfaces and kept for those that link later.
    virtual void TellFlightPlan(const std::string& text) = 0;

    // The server answered the login, if only with an error: the login watch stands down.
    virtual void ServerAnswered() = 0;
    // Ends the session.
    virtual void Disconnect() = 0;

protected:
    ~IRoutedSession() = default;
};
