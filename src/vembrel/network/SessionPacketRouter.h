#pragma once
// Routes each line the network server sends, by its packet type, to what the pilot client does
// with it: traffic to the traffic sink, stations to the ATC list, messages, ATIS and weather to the
// user interfaces and the simulator, the own flight plan, SELCAL, TCAS coordination, and the
// answers the session owes (pongs, frequency and client information, the own flight plan). The
// login pair never comes here: it is the session's own handshake. The router is the session's own
// part and lives as long as it; it works through the session's IRoutedSession and the session's
// flight plan, and answers through the session's packet writer.

#include "common/DelayedTask.h"
#include "vembrel/network/SessionParts.h"

#include <string>
#include <vector>

class FsdFlightPlan;
class IRoutedSession;
class SessionPacketWriter;

class SessionPacketRouter
{
public:
    // The flight plan is the pilot's own: the server's copy is read into it, and its SELCAL code
    // is the one a call must match.
    SessionPacketRouter(IRoutedSession& session, SessionParts parts, FsdFlightPlan& flightPlan,
                        SessionPacketWriter& writer);

    // Routes one line by its type. Every handler gets the whole line and its fields (f[0] the
    // sender, f[1] the addressee, at least these two).
    void Route(const std::string& line, const std::string& type, const std::vector<std::string>& f);
    // Drops a SELCAL indicator not shown yet.
    void CancelPending();

private:
    using PacketHandler = void (SessionPacketRouter::*)(const std::string& line, const std::vector<std::string>& f);
    struct PacketRoute
    {
        const char* type;
        PacketHandler handler;  // none: a known type the pilot client ignores
    };
    void HandleAtcAdd(const std::string& line, const std::vector<std::string>& f);
    void HandlePing(const std::string& line, const std::vector<std::string>& f);
    void HandleFlightPlan(const std::string& line, const std::vector<std::string>& f);
    void HandlePlaneInfo(const std::string& line, const std::vector<std::string>& f);
    void HandlePlaneParams(const std::string& line, const std::vector<std::string>& f);
    void HandlePilotPosition(const std::string& line, const std::vector<std::string>& f);
    void HandleAtcPosition(const std::string& line, const std::vector<std::string>& f);
    void HandleAtcDelete(const std::string& line, const std::vector<std::string>& f);
    void HandlePilotDelete(const std::string& line, const std::vector<std::string>& f);
    void HandleTextMessage(const std::string& line, const std::vector<std::string>& f);
    void HandleAtisLine(const std::string& line, const std::vector<std::string>& f);
    void HandleWeather(const std::string& line, const std::vector<std::string>& f);
    void HandleKick(const std::string& line, const std::vector<std::string>& f);
    void HandleServerError(const std::string& line, const std::vector<std::string>& f);
    void HandleQuery(const std::string& line, const std::vector<std::string>& f);
    void HandleReply(const std::string& line, const std::vector<std::string>& f);

    IRoutedSession& m_session;
    const SessionParts m_parts;
    FsdFlightPlan& m_flightPlan;
    SessionPacketWriter& m_writer;
    DelayedTask m_selcalIndicator;  // lights the cockpit's SELCAL indicator a moment after the tone
};
