/*
 * Turns requests from the session and the user interface into single text lines and hands them to
 * the session's SendFSDMessage. Most Send_ methods take a copy of the credentials, or read the
 * callsign and the simulator state, tag the values with a FieldKind and give the list to
 * SendFields, which checks, escapes and joins them. SendQuery and SendServerQuery hold the two
 * shapes shared by the station and server queries. The flight plan arrives as a finished line and
 * goes round SendFields, so it has a line-break check of its own. Callers get no result: a line
 * that cannot be sent is logged or silently skipped.
 */
#include "vembrel/network/SessionPacketWriter.h"

#include "common/LogUtility.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/VoiceRequests.h"
#include "vembrel/network/FsdFlightPlan.h"
#include "vembrel/network/IWritingSession.h"
#include "vembrel/network/SessionCredentials.h"
#include "vembrel/network/SessionFields.h"

#include <algorithm>
#include <cstdio>

// The session and the flight plan are held by reference and must outlive the writer. The parts are
// copied, but their pointers are not owned; simulator and voice are used without a null check, so
// both must be set.
SessionPacketWriter::SessionPacketWriter(IWritingSession& session, SessionParts parts, const FsdFlightPlan& flightPlan)
    : m_session(session), m_parts(parts), m_flightPlan(flightPlan)
{
}

// ---------------------------------------------------------------- the line format

std::string SessionPacketWriter::DoubleToString(double value)
{
    char text[64];
    // Writes six decimals; snprintf cuts the text at 63 characters instead of running past the
    // buffer.
    std::snprintf(text, sizeof(text), "%f", value);
    std::string out(text);
    // snprintf follows the C locale of the process, so 47.5 can come out as "47,500000"; the wire
    // text needs "47.500000" whatever the locale is.
    std::replace(out.begin(), out.end(), ',', '.');
    return out;
}

// Packs three ten-bit angles into one word: pitch in bits 22 to 31, bank in 12 to 21, heading in 2
// to 11, the ground flag in bit 1. Bit 0 stays 0.
uint32_t SessionPacketWriter::PackAttitude(double pitch, double bank, double heading, bool onGround)
{
    const auto bits = [](double angle) {
        // The cast goes through a signed integer because converting a negative double straight to
        // an unsigned type is undefined. The mask then keeps the low ten bits in two's complement,
        // so a scaled -1 becomes 0x3FF and cannot spill into the neighbouring angle.
        return static_cast<uint32_t>(static_cast<int32_t>(angle * SessionFields::kAngleScale)) & 0x3FFu;
    };
    // With scaled angles of -1, 0 and 512 on the ground this gives 0xFFC00000 | 0 | 0x800 | 0x2 =
    // 0xFFC00802.
    return (bits(pitch) << 22) | (bits(bank) << 12) | (bits(heading) << 2) | (onGround ? 0x2u : 0u);
}

std::string SessionPacketWriter::FrequencyText(uint32_t kHz)
{
    char text[32];
    // The remainder is padded to three digits: 118005 gives "118.005", where an unpadded one would
    // read "118.5".
    std::snprintf(text, sizeof(text), "%u.%03u", kHz / 1000, kHz % 1000);
    return text;
}

std::string SessionPacketWriter::GetSimulatorName(int simType)
{
    // Codes between the listed ones, such as 15, take the default, so the client information still
    // gets a text.
    switch (simType)
    {
    case 8: return "FS9";
    case 9: return "FSX";
    case 11: return "X-Plane (Unknown version)";
    case 12: return "X-Plane 8";
    case 13: return "X-Plane 9";
    case 14: return "X-Plane 10";
    case 16: return "X-Plane 11";
    case 17: return "X-Plane 12";
    case 30: return "P3D";
    case 40: return "FS2020";
    default: return "Unknown simulator";
    }
}

std::string SessionPacketWriter::SimCode(int simType, bool followMe)
{
    // Type 16 with follow-me gives 16 | 64 = 80. Being an OR, it leaves a type that already has
    // that bit unchanged.
    return std::to_string(followMe ? (simType | 64) : simType);
}

// Sends the whole line or nothing: the fields are checked while the line is built, and
// SendFSDMessage is reached only after the last one has passed.
void SessionPacketWriter::SendFields(const std::string& type, std::initializer_list<Field> fields)
{
    std::string line = type;
    bool first = true;
    for (const Field& field : fields)
    {
        std::string value = field.value;
        // Message text is free input, so it is escaped and still goes out, where the other kinds
        // are refused. A ':' is checked for identifiers alone; a Plain field may hold one.
        if (field.kind == FieldKind::Text)
            value = SessionFields::EscapeText(value);
        else if (value.find_first_of("\r\n") != std::string::npos ||
                 (field.kind == FieldKind::Identifier && value.find(':') != std::string::npos))
        {
            // Would break the line apart or shift its fields: the values stay out of the log.
            sLog->Warn("Refusing to send a %s line: a field holds a line break or a misplaced ':'", type.c_str());
            return;
        }
        // The first field follows the type directly, as in "$PIABC1:SERVER:7". The flag, not the
        // length of the text, decides on the ':', so an empty field still keeps its place and the
        // later ones do not move.
        if (!first)
            line += ':';
        line += value;
        first = false;
    }
    m_session.SendFSDMessage(line);
}

uint32_t SessionPacketWriter::ActiveKHz() const
{
    const vembrel::SimulatorData& sim = *m_parts.simulator;
    // Any index other than 1 reads the second radio.
    return sim.m_radioActive == 1 ? sim.m_radioCom1Freq.load() : sim.m_radioCom2Freq.load();
}

// ---------------------------------------------------------------- logins and reports

void SessionPacketWriter::Send_PilotAdd()
{
    // One copy serves the whole line, so its fields belong to the same set of credentials even if
    // the user interface stores new ones meanwhile. Credentials that cannot log in send nothing,
    // without a log entry.
    const SessionCredentials c = m_session.GetCredentials();
    if (!c.CanLogIn())
        return;
    SendFields("#AP", {{c.callsign, FieldKind::Identifier},
                       {"SERVER", FieldKind::Plain},
                       {c.vid, FieldKind::Identifier},
                       {c.password, FieldKind::Identifier},
                       {c.hideAdmSupRating ? "1" : "11", FieldKind::Plain},
                       {"B", FieldKind::Plain},
                       {SimCode(m_session.SimType(), c.connectAsFollowMe), FieldKind::Plain},
                       {c.realName, FieldKind::Plain}});
}

void SessionPacketWriter::Send_ATCAdd()
{
    const SessionCredentials c = m_session.GetCredentials();
    if (!c.CanLogIn())
        return;
    // The order differs from the pilot login: here the real name comes third, there it comes last,
    // and this line has no simulator code.
    SendFields("#AA", {{c.callsign, FieldKind::Identifier},
                       {"SERVER", FieldKind::Plain},
                       {c.realName, FieldKind::Plain},
                       {c.vid, FieldKind::Identifier},
                       {c.password, FieldKind::Identifier},
                       {c.hideAdmSupRating ? "1" : "12", FieldKind::Plain},
                       {"B", FieldKind::Plain}});
}

void SessionPacketWriter::Send_ClientVerify(uint32_t challengeAnswer, uint64_t clientRandom)
{
    SendFields("!C", {{m_session.GetCallsign(), FieldKind::Identifier},
                      {"SERVER", FieldKind::Plain},
                      {"3", FieldKind::Plain},
                      {std::to_string(challengeAnswer), FieldKind::Plain},
                      {kClientName, FieldKind::Plain},
                      {kClientVersion, FieldKind::Plain},
                      {std::to_string(clientRandom), FieldKind::Plain}});
}

void SessionPacketWriter::Send_PlaneInfo()
{
    // The model code comes from the session's credentials, so a new code must be stored there
    // before this is called.
    const SessionCredentials c = m_session.GetCredentials();
    SendFields("-PD",
               {{c.callsign, FieldKind::Identifier}, {"SERVER", FieldKind::Plain}, {c.kivCode, FieldKind::Plain}});
}

void SessionPacketWriter::Send_VoiceInfo()
{
    const int mode = m_parts.voice->UseVoice();
    // Read once, because the line names the callsign twice and both places must agree.
    const std::string callsign = m_session.GetCallsign();
    SendFields("$NV", {{callsign, FieldKind::Identifier},
                       {"SERVER", FieldKind::Plain},
                       {callsign, FieldKind::Identifier},
                       {std::to_string(mode), FieldKind::Plain}});
}

void SessionPacketWriter::Send_PlaneParameters()
{
    SendFields("-MD", {{m_session.GetCallsign(), FieldKind::Identifier},
                       {"SERVER", FieldKind::Plain},
                       {std::to_string(m_parts.simulator->m_planeParams.load()), FieldKind::Plain}});
}

void SessionPacketWriter::Send_PlanePosition()
{
    const vembrel::SimulatorData& sim = *m_parts.simulator;
    // Until the simulator has delivered a valid position the report is skipped; the next call
    // tries again.
    if (!sim.isPositionValid())
        return;
    // An active ident wins over the mode: "Y" while it lasts, otherwise "N" for mode 1 and "S" for
    // any other.
    const char* mode = sim.m_xpdrIdentActive ? "Y" : sim.m_xpdrMode == 1 ? "N" : "S";
    const std::string callsign = m_session.GetCallsign();
    const uint32_t rating = static_cast<uint32_t>(m_session.Rating());
    const auto [latitude, longitude] = sim.GetLatLon();
    // Read once because two fields depend on it: the altitude itself and, last in the line, the
    // pressure altitude's difference from it. At 5000 with a pressure altitude of 5200 the last
    // field is 200.000000.
    const double altitude = sim.m_altitude;
    const uint32_t word = PackAttitude(sim.m_pitch, sim.m_bank, sim.m_heading, sim.m_onGround);
    SendFields("@", {{mode, FieldKind::Plain},
                     {callsign, FieldKind::Identifier},
                     {std::to_string(static_cast<int>(sim.m_xpdrCodeA.load())), FieldKind::Plain},
                     {std::to_string(rating), FieldKind::Plain},
                     {DoubleToString(latitude), FieldKind::Plain},
                     {DoubleToString(longitude), FieldKind::Plain},
                     {DoubleToString(altitude), FieldKind::Plain},
                     {DoubleToString(sim.m_groundSpeed), FieldKind::Plain},
                     {std::to_string(word), FieldKind::Plain},
                     {DoubleToString(sim.m_pressureAltitude - altitude), FieldKind::Plain}});
}

void SessionPacketWriter::Send_ATCPosition(const std::string& frequency, const std::string& range,
                                           const std::string& latitude, const std::string& longitude)
{
    // The position arrives as text and is passed on unchanged, so the caller must already have
    // written its numbers with a '.'.
    const SessionCredentials c = m_session.GetCredentials();
    SendFields("%", {{c.callsign, FieldKind::Identifier},
                     {frequency, FieldKind::Plain},
                     {"0", FieldKind::Plain},
                     {range, FieldKind::Plain},
                     {c.hideAdmSupRating ? "1" : "12", FieldKind::Plain},
                     {latitude, FieldKind::Plain},
                     {longitude, FieldKind::Plain},
                     {"0", FieldKind::Plain}});
}

// ---------------------------------------------------------------- requests and messages

void SessionPacketWriter::Send_TextMessage(const std::string& to, const std::string& text)
{
    // The recipient need not be a callsign: the wallop passes "*S", the broadcast "*", and the
    // user interface can pass a frequency such as "@22800".
    SendFields(
        "#TM",
        {{m_session.GetCallsign(), FieldKind::Identifier}, {to, FieldKind::Identifier}, {text, FieldKind::Text}});
}

void SessionPacketWriter::Send_Wallop(const std::string& text) { Send_TextMessage("*S", text); }
void SessionPacketWriter::Send_BroadcastMessage(const std::string& text) { Send_TextMessage("*", text); }

void SessionPacketWriter::Send_Kill(const std::string& callsign, const std::string& reason)
{
    const std::string own = m_session.GetCallsign();
    // The reason is the last field, so a ':' in it shifts nothing. It is not escaped, though: a
    // line break in it makes SendFields refuse the whole line.
    SendFields("$!!", {{own, FieldKind::Identifier},
                       {callsign, FieldKind::Identifier},
                       {"You were kicked by " + own + ". Reason " + reason, FieldKind::Plain}});
}

void SessionPacketWriter::SendQuery(const std::string& type, const std::string& to, const std::string& what)
{
    SendFields(
        type,
        {{m_session.GetCallsign(), FieldKind::Identifier}, {to, FieldKind::Identifier}, {what, FieldKind::Plain}});
}

// The server is the recipient and the subject comes last. A METAR request for EGLL from ABC1 reads
// "&DABC1:SERVER:0:EGLL"; a TAF request differs only in the "1".
void SessionPacketWriter::SendServerQuery(const std::string& type, const std::string& what, const std::string& subject)
{
    SendFields(type, {{m_session.GetCallsign(), FieldKind::Identifier},
                      {"SERVER", FieldKind::Plain},
                      {what, FieldKind::Plain},
                      {subject, FieldKind::Identifier}});
}

void SessionPacketWriter::Send_RequestAtis(const std::string& station) { SendQuery("$CQ", station, "ATIS"); }
void SessionPacketWriter::Send_RequestMetar(const std::string& station) { SendServerQuery("&D", "0", station); }
void SessionPacketWriter::Send_RequestTaf(const std::string& station) { SendServerQuery("&D", "1", station); }
void SessionPacketWriter::Send_RequestAirportATC(const std::string& airport) { SendServerQuery("$CQ", "ATC", airport); }
void SessionPacketWriter::Send_RequestInfo(const std::string& callsign) { SendQuery("$CQ", callsign, "INF"); }
void SessionPacketWriter::Send_RequestVoiceAddress(const std::string& station)
{
    SendServerQuery("$CQ", "VOICE", station);
}
void SessionPacketWriter::Send_RequestFlightPlan(const std::string& callsign)
{
    SendServerQuery("$CQ", "FP", callsign);
}

void SessionPacketWriter::Send_RequestOwnFlightPlan()
{
    const std::string own = m_session.GetCallsign();
    SendFields("$CQ", {{own, FieldKind::Identifier},
                       {"SERVER", FieldKind::Plain},
                       {"FP", FieldKind::Plain},
                       {own, FieldKind::Identifier}});
}

void SessionPacketWriter::Send_PlaneInfoRequest(const std::string& callsign)
{
    SendFields("-PR", {{m_session.GetCallsign(), FieldKind::Identifier}, {callsign, FieldKind::Identifier}});
}

void SessionPacketWriter::Send_PlaneParamsRequest(const std::string& callsign)
{
    SendFields("-MR", {{m_session.GetCallsign(), FieldKind::Identifier}, {callsign, FieldKind::Identifier}});
}

void SessionPacketWriter::Send_TcasResolution(const std::string& callsign, const std::string& code)
{
    SendFields("$CR", {{m_session.GetCallsign(), FieldKind::Identifier},
                       {callsign, FieldKind::Identifier},
                       {"T2", FieldKind::Plain},
                       {code, FieldKind::Plain}});
}

// ---------------------------------------------------------------- answers and pings

void SessionPacketWriter::Send_Pong(const std::string& to, const std::string& token)
{
    // The token goes back as it came; as the last field it may hold a ':' without moving anything.
    SendFields(
        "$PO",
        {{m_session.GetCallsign(), FieldKind::Identifier}, {to, FieldKind::Identifier}, {token, FieldKind::Plain}});
}

void SessionPacketWriter::Send_Ping(const std::string& token)
{
    // The writer does not remember the token, so matching an answer to its ping is up to the
    // caller.
    SendFields("$PI", {{m_session.GetCallsign(), FieldKind::Identifier},
                       {"SERVER", FieldKind::Identifier},
                       {token, FieldKind::Plain}});
}

void SessionPacketWriter::Send_ActiveFrequency(const std::string& to)
{
    SendFields("$CR", {{m_session.GetCallsign(), FieldKind::Identifier},
                       {to, FieldKind::Identifier},
                       {"C?", FieldKind::Plain},
                       {FrequencyText(ActiveKHz()), FieldKind::Plain}});
}

void SessionPacketWriter::Send_ClientInfo(const std::string& to)
{
    const SessionCredentials c = m_session.GetCredentials();
    // Built as one sentence and sent as message text, so a real name with unusual characters goes
    // through EscapeText instead of stopping the answer.
    const std::string text = std::string(kClientName) + " version " + kClientVersion + " - Simulator " +
                             GetSimulatorName(m_session.SimType()) + " - " + c.realName + " (" + c.vid + ")" +
                             " - PubIP " + m_session.PublicIP() + " - Weather off" + " - Autopilot " +
                             (m_parts.simulator->m_autopilotOn ? "on" : "off") + " - KIV " + c.kivCode +
                             " - Tuned to " + FrequencyText(ActiveKHz());
    Send_TextMessage(to, text);
}

void SessionPacketWriter::Send_FlightPlan()
{
    // The plan comes already joined, so a ':' inside a field can no longer be told from a
    // separator; only line breaks are checked here.
    const std::string line = m_flightPlan.toFsdMessage();
    if (line.find_first_of("\r\n") != std::string::npos)
    {
        sLog->Warn("Refusing to send a $FP line: a field holds a line break");
        return;
    }
    m_session.SendFSDMessage(line);
}
