#pragma once
// Writes each line the session sends the network server: the two logins and the answer to the
// server's challenge, the reports of the own aircraft (model, voice mode, parameters, position),
// the requests and messages other parts of the plugin ask for, and the answers the session owes
// (pongs, frequency and client information, the own flight plan). Each line is its type and its
// fields joined by ':'; a field that would break the line apart or shift its fields is refused,
// and message text is escaped. The writer is the session's own part and lives as long as it; it
// reads the session through IWritingSession and keeps no state of its own, so any thread may
// call it.

#include "common/TarvelinVersion.h"
#include "vembrel/network/SessionParts.h"

#include <cstdint>
#include <initializer_list>
#include <string>

class FsdFlightPlan;
class IWritingSession;

class SessionPacketWriter
{
public:
    static constexpr const char* kClientName = "Tarvelin/lin";
    static constexpr const char* kClientVersion = TarvelinVersion;

    // The flight plan is the pilot's own: the writer sends it as the server's copy was read.
    SessionPacketWriter(IWritingSession& session, SessionParts parts, const FsdFlightPlan& flightPlan);

    // Logins and reports. The challenge's answer and client random are the handshake's own.
    void Send_PilotAdd();
    void Send_ATCAdd();
    void Send_ClientVerify(uint32_t challengeAnswer, uint64_t clientRandom);
    void Send_PlaneInfo();
    void Send_VoiceInfo();
    void Send_PlaneParameters();
    void Send_PlanePosition();
    void Send_ATCPosition(const std::string& frequency, const std::string& range, const std::string& latitude,
                          const std::string& longitude);

    // Requests and messages.
    void Send_TextMessage(const std::string& to, const std::string& text);
    void Send_Wallop(const std::string& text);
    void Send_BroadcastMessage(const std::string& text);
    void Send_Kill(const std::string& callsign, const std::string& reason);
    void Send_RequestAtis(const std::string& station);
    void Send_RequestMetar(const std::string& station);
    void Send_RequestTaf(const std::string& station);
    void Send_RequestAirportATC(const std::string& airport);
    void Send_RequestInfo(const std::string& callsign);
    void Send_RequestVoiceAddress(const std::string& station);
    void Send_RequestFlightPlan(const std::string& callsign);
    // The own plan: the sender and the subject are one station, its callsign read once.
    void Send_RequestOwnFlightPlan();
    void Send_PlaneInfoRequest(const std::string& callsign);
    void Send_PlaneParamsRequest(const std::string& callsign);
    void Send_TcasResolution(const std::string& callsign, const std::string& code);

    // Answers and the session's own pings.
    void Send_Pong(const std::string& to, const std::string& token);
    void Send_Ping(const std::string& token);
    void Send_ActiveFrequency(const std::string& to);
    void Send_ClientInfo(const std::string& to);
    void Send_FlightPlan();

    // Text helpers of the line format.
    static std::string DoubleToString(double value);
    static uint32_t PackAttitude(double pitch, double bank, double heading, bool onGround);
    static std::string FrequencyText(uint32_t kHz);
    // The name of a simulator code, as the client information gives it.
    static std::string GetSimulatorName(int simType);
    // The simulator code of the pilot login: the simulator type, with 64 added for follow-me.
    static std::string SimCode(int simType, bool followMe);

private:
    enum class FieldKind
    {
        Identifier,  // callsign, station, VID, password: no ':', no line break
        Plain,       // any other field: no line break
        Text,        // message text: escaped
    };
    struct Field
    {
        std::string value;
        FieldKind kind;
    };
    // Builds type + fields joined by ':' and sends it; refuses a line whose field is not safe.
    void SendFields(const std::string& type, std::initializer_list<Field> fields);
    // The queries: "<type>:<own>:<to>:<what>" to another station, and
    // "<type>:<own>:SERVER:<what>:<subject>" about a subject to the server.
    void SendQuery(const std::string& type, const std::string& to, const std::string& what);
    void SendServerQuery(const std::string& type, const std::string& what, const std::string& subject);
    // The frequency of the active radio, in kHz.
    uint32_t ActiveKHz() const;

    IWritingSession& m_session;
    const SessionParts m_parts;
    const FsdFlightPlan& m_flightPlan;
};
