#include "vembrel/network/ZARNConnection.h"

#include "common/LogUtility.h"
#include "common/StringUtility.h"
#include "common/TCPClient.h"
#include "vembrel/core/ATCList.h"
#include "vembrel/core/IVoiceManager.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/VoiceRequests.h"
#include "vembrel/network/SessionFields.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace
{
size_t TypeLength(char first)
{
    switch (first)
    {
    case '!':
    case '&':
    case '=': return 2;
    case '%':
    case '*':
    case '@': return 1;
    default: return 3;
    }
}

// Seconds for the pilot's messages: "120", "0.4".
std::string SecondsText(std::chrono::milliseconds duration)
{
    return StringUtility::Format("%g", static_cast<double>(duration.count()) / 1000.0);
}
}

// Traffic and the user interfaces are reached through what the core's owner installs; until then
// nothing is told.
ZARNConnection::ZARNConnection(SessionParts parts)
    : m_parts(parts), m_reports([this] { return IsConnected(); }),
      m_silenceWatch([this](const std::string& token) { Send_Ping(token); },
                     [this](std::chrono::milliseconds silentFor) { OnServerSilent(silentFor); }),
      m_router(*this, parts, m_flightPlan),
      m_loginWatch([this](std::chrono::milliseconds timeout) { OnLoginUnanswered(timeout); })
{
}

ZARNConnection::~ZARNConnection() { JoinThreads(); }

std::shared_ptr<ZARNConnection> ZARNConnection::CreateWithClient(SessionParts parts)
{
    auto session = std::make_shared<ZARNConnection>(parts);
    session->SetClient(std::make_shared<TCPClient>(session));
    return session;
}

std::shared_ptr<ITCPConnection> ZARNConnection::Create() { return shared_from_this(); }

ConnectionState ZARNConnection::GetState() const
{
    auto client = GetClient();
    return client ? client->GetState() : ConnectionState::Disconnected;
}

bool ZARNConnection::IsConnected() const { return GetState() == ConnectionState::Connected; }

std::shared_ptr<INetworkTrafficSink> ZARNConnection::TrafficSink() const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_trafficSink;
}

// ---------------------------------------------------------------- setters and getters

void ZARNConnection::SetCredentials(const SessionCredentials& credentials)
{
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        m_credentials = credentials;
    }
    m_flightPlan.setCallsign(credentials.callsign);
}

SessionCredentials ZARNConnection::GetCredentials() const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_credentials;
}

void ZARNConnection::SetCallsign(const std::string& callsign)
{
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        m_credentials.callsign = callsign;
    }
    m_flightPlan.setCallsign(callsign);
}

#define ZARN_SETTER(Name, Type, Field)                   \
    void ZARNConnection::Name(Type value)                \
    {                                                    \
        std::lock_guard<std::mutex> lock(m_fieldsMutex); \
        Field = value;                                   \
    }
ZARN_SETTER(SetKivCode, const std::string&, m_credentials.kivCode)
ZARN_SETTER(SetSimType, int, m_simType)
ZARN_SETTER(SetAuthSettings, const FsdAuthSettings&, m_auth)
ZARN_SETTER(SetTiming, const SessionTiming&, m_timing)
ZARN_SETTER(SetLoginTimeout, std::chrono::milliseconds, m_timing.loginTimeout)
ZARN_SETTER(SetServerSilenceTimeout, std::chrono::milliseconds, m_timing.serverSilenceTimeout)
#undef ZARN_SETTER

void ZARNConnection::SetTrafficSink(std::shared_ptr<INetworkTrafficSink> sink)
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    m_trafficSink = std::move(sink);
}

void ZARNConnection::SetUIBroadcaster(std::shared_ptr<IUIBroadcaster> ui)
{
    // SELCAL remark problems of the flight plan go to the same user interfaces.
    if (ui)
        m_flightPlan.setErrorSink([ui](const std::string& message, const std::string& sender) {
            ui->Broadcast_SV_ERROR_MESSAGE(message, sender);
        });
    else
        m_flightPlan.setErrorSink(nullptr);
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    m_ui = std::move(ui);
}

std::shared_ptr<IUIBroadcaster> ZARNConnection::Ui() const
{
    static const std::shared_ptr<IUIBroadcaster> nobody = std::make_shared<NullUIBroadcaster>();
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_ui ? m_ui : nobody;
}

std::string ZARNConnection::GetCallsign() const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_credentials.callsign;
}

// ---------------------------------------------------------------- connection events

void ZARNConnection::OnStateChanged(ConnectionState state)
{
    // The client reports a failed connect as Disconnected first and then its error: the attempt
    // stays pending until it either opens or has been reported.
    if (state == ConnectionState::Connecting)
        m_connectPending = true;
    else if (state == ConnectionState::Connected)
        m_connectPending = false;
    Ui()->Broadcast_DATUM_ZARN_NETWORK_STATUS(WireValue(state));
}

void ZARNConnection::OnConnected()
{
    // A partial line of an earlier connection must not prefix this one's first line.
    m_receiveBuffer.clear();
    m_silenceWatch.Heard();
    m_loginWatch.Arm(Timing().loginTimeout);
    if (auto sink = TrafficSink())
        sink->OnNetworkConnected();
    bool observer;
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        observer = m_credentials.connectAsObserver;
    }
    if (observer)
    {
        Send_ATCAdd();
        return;
    }
    Send_PilotAdd();
    if (!m_flightPlan.isLoaded())
    {
        m_parts.simulator->m_requestRadioCom1Freq = 122800;
        m_parts.simulator->m_requestRadioActive = 1;
        m_parts.simulator->m_requestXpdrCodeA = 2000;
    }
}

void ZARNConnection::OnDisconnected()
{
    m_loginWatch.Disarm();
    m_reports.Wake();
    if (m_parts.voice)
        m_parts.voice->SessionEnded();
    if (auto sink = TrafficSink())
        sink->OnNetworkDisconnected();
    m_parts.atc->clear();
}

void ZARNConnection::OnError(const std::string& message)
{
    // The client reports only what it did not cause itself: a connect that failed, or an open
    // connection that broke (the server closed it, the network dropped it). Either way the pilot
    // is told why, once, with the system's reason after the client's prefix. The session's own
    // endings (silent server, login time-out, kick, disconnect) have their own line or none.
    const size_t colon = message.find(": ");
    std::string reason = colon == std::string::npos ? message : message.substr(colon + 2);
    if (m_connectPending.exchange(false))
    {
        Ui()->Broadcast_SV_ERROR_MESSAGE("Failed to connect to the network: " + reason, "#!");
        return;
    }
    if (message.rfind("Connection failed: ", 0) != 0)
        return;  // a late report of a connect already told
    if (reason == "End of file")
        reason = "The server closed the connection";
    sLog->Error("The connection to the network server broke: %s", reason.c_str());
    Ui()->Broadcast_SV_ERROR_MESSAGE("Disconnected from the network: " + reason, "#!");
}

SessionTiming ZARNConnection::Timing() const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_timing;
}

void ZARNConnection::OnLoginUnanswered(std::chrono::milliseconds timeout)
{
    if (!IsConnected())
        return;
    const std::string seconds = SecondsText(timeout);
    sLog->Error("The network server did not answer the login within %s seconds, closing the connection",
                seconds.c_str());
    Ui()->Broadcast_SV_ERROR_MESSAGE(
        "The network server did not answer the login within " + seconds + " seconds. You are disconnected.", "#!");
    Disconnect();
}

void ZARNConnection::ServerAnswered() { m_loginWatch.Disarm(); }

void ZARNConnection::Disconnect()
{
    if (auto client = GetClient())
        client->Disconnect();
}

void ZARNConnection::ResetStreamState() { m_receiveBuffer.clear(); }

void ZARNConnection::OnDataReceived(uint8_t* data, uint32_t length)
{
    m_silenceWatch.Heard();
    std::string chunk(reinterpret_cast<const char*>(data), length);
    chunk.erase(std::remove(chunk.begin(), chunk.end(), '\r'), chunk.end());
    m_receiveBuffer += chunk;
    size_t lf;
    while ((lf = m_receiveBuffer.find('\n')) != std::string::npos)
    {
        if (lf > kMaxReceiveBuffer)
            break;  // an overlong line is refused like an endless one
        std::string line = m_receiveBuffer.substr(0, lf);
        m_receiveBuffer.erase(0, lf + 1);
        StringUtility::Trim(line);
        if (!line.empty())
            OnMessage(line);
        if (GetClient() && !IsConnected())
        {
            // The line ended the connection (kick, failed server check): the rest is not ours.
            m_receiveBuffer.clear();
            return;
        }
    }
    lf = m_receiveBuffer.find('\n');
    if ((lf == std::string::npos ? m_receiveBuffer.size() : lf) > kMaxReceiveBuffer)
    {
        sLog->Error("Network server sent %zu bytes without a line end, closing the connection", m_receiveBuffer.size());
        m_receiveBuffer.clear();
        // Closed by the session itself, so the client reports no error: the pilot is told here.
        Ui()->Broadcast_SV_ERROR_MESSAGE("The network server sent a line longer than " +
                                             std::to_string(kMaxReceiveBuffer / 1024) +
                                             " KB, which is not the network's protocol. You are disconnected.",
                                         "#!");
        Disconnect();
    }
}

// ---------------------------------------------------------------- dispatch

void ZARNConnection::OnMessage(const std::string& line)
{
    if (line == "# Timeout" || line.empty())
        return;
    const size_t typeLength = TypeLength(line[0]);
    if (line.size() < typeLength)
        return;
    const std::string type = line.substr(0, typeLength);
    const std::vector<std::string> f = StringUtility::Explode(line.substr(typeLength), ":");
    if (f.size() < 2)
        return;
    try
    {
        // The login pair is the session's own handshake; the rest is routed.
        if (type == "!S")
            HandleChallenge(f);
        else if (type == "!R")
            HandleServerCheck(f);
        else
            m_router.Route(line, type, f);
    }
    catch (const std::exception& e)
    {
        // Nothing a server sends may end the session's thread.
        sLog->Error("Failed to handle a network packet of type %s: %s", type.c_str(), e.what());
    }
}

void ZARNConnection::HandleChallenge(const std::vector<std::string>& f)
{
    if (f.size() < 4)
        return;
    int32_t ignored = 0;
    if (!SessionFields::ParseInt(f[2], ignored))
        return;
    uint32_t seed = 0;
    if (!SessionFields::ParseU32(f[3], seed))
        seed = 0;
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        const int64_t sum =
            static_cast<int64_t>(std::time(nullptr)) + static_cast<int64_t>(seed) + static_cast<int64_t>(std::rand());
        const int64_t modulus = static_cast<int64_t>(m_auth.clientRandomModulus);
        m_clientRandom = static_cast<uint64_t>(((sum % modulus) + modulus) % modulus);
        m_challengeAnswer = m_auth.ChallengeAnswer(seed);
    }
    Send_ClientVerify();
}

void ZARNConnection::HandleServerCheck(const std::vector<std::string>& f)
{
    if (f.size() < 5)
        return;
    int32_t rating = 0;
    if (!SessionFields::ParseInt(f[4], rating))
        return;
    uint32_t proof = 0;
    if (!SessionFields::ParseU32(f[3], proof))
        proof = 0;
    uint32_t expected;
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        const std::string& vid = m_credentials.vid;
        expected = vid.empty() ? 0 : m_auth.ServerProof(vid, m_clientRandom, m_challengeAnswer);
    }
    if ((expected & 0x7FFFFFFFu) != proof)
    {
        sLog->Error("Server authentication failed, connected to unauthorized FSD");
        Ui()->Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE("The server you are connecting to isn't an ZARN network server",
                                                    IUIBroadcaster::kServerSender);
        Disconnect();
        return;
    }
    if (f.size() < 7)
        return;
    bool observer;
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        m_rating = rating;
        m_publicIP = f[6];
        observer = m_credentials.connectAsObserver;
    }
    sLog->Info("Sending Initial Data ...");
    if (!observer)
    {
        Send_PlaneInfo();
        Send_VoiceInfo();
        Send_PlaneParameters();
        m_lastPlaneParams = m_parts.simulator->m_planeParams.load();
    }
    m_loginWatch.Disarm();
    StartReportThreads(observer);
    if (m_parts.voice)
        m_parts.voice->SessionOnline();
    Ui()->Broadcast_DATUM_NETWORK_CALLSIGN(GetCallsign());
}

// ---------------------------------------------------------------- sending

std::string ZARNConnection::DoubleToString(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", value);
    std::string out(text);
    std::replace(out.begin(), out.end(), ',', '.');
    return out;
}

uint32_t ZARNConnection::PackAttitude(double pitch, double bank, double heading, bool onGround)
{
    const auto bits = [](double angle) {
        return static_cast<uint32_t>(static_cast<int32_t>(angle * SessionFields::kAngleScale)) & 0x3FFu;
    };
    return (bits(pitch) << 22) | (bits(bank) << 12) | (bits(heading) << 2) | (onGround ? 0x2u : 0u);
}

std::string ZARNConnection::FrequencyText(uint32_t kHz)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%u.%03u", kHz / 1000, kHz % 1000);
    return text;
}

void ZARNConnection::SendFSDMessage(const std::string& line)
{
    const std::string out = line + "\n";
    Send(reinterpret_cast<const uint8_t*>(out.data()), static_cast<uint32_t>(out.size()));
}

void ZARNConnection::SendFields(const std::string& type, std::initializer_list<Field> fields)
{
    std::string line = type;
    bool first = true;
    for (const Field& field : fields)
    {
        std::string value = field.value;
        if (field.kind == FieldKind::Text)
            value = SessionFields::EscapeText(value);
        else if (value.find_first_of("\r\n") != std::string::npos ||
                 (field.kind == FieldKind::Identifier && value.find(':') != std::string::npos))
        {
            // Would break the line apart or shift its fields: the values stay out of the log.
            sLog->Warn("Refusing to send a %s line: a field holds a line break or a misplaced ':'", type.c_str());
            return;
        }
        if (!first)
            line += ':';
        line += value;
        first = false;
    }
    SendFSDMessage(line);
}

std::string ZARNConnection::SimCode(const SessionCredentials& credentials) const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return std::to_string(credentials.connectAsFollowMe ? (m_simType | 64) : m_simType);
}

void ZARNConnection::Send_PilotAdd()
{
    const SessionCredentials c = GetCredentials();
    if (!c.CanLogIn())
        return;
    SendFields("#AP", {{c.callsign, FieldKind::Identifier},
                       {"SERVER", FieldKind::Plain},
                       {c.vid, FieldKind::Identifier},
                       {c.password, FieldKind::Identifier},
                       {c.hideAdmSupRating ? "1" : "11", FieldKind::Plain},
                       {"B", FieldKind::Plain},
                       {SimCode(c), FieldKind::Plain},
                       {c.realName, FieldKind::Plain}});
}

void ZARNConnection::Send_ATCAdd()
{
    const SessionCredentials c = GetCredentials();
    if (!c.CanLogIn())
        return;
    SendFields("#AA", {{c.callsign, FieldKind::Identifier},
                       {"SERVER", FieldKind::Plain},
                       {c.realName, FieldKind::Plain},
                       {c.vid, FieldKind::Identifier},
                       {c.password, FieldKind::Identifier},
                       {c.hideAdmSupRating ? "1" : "12", FieldKind::Plain},
                       {"B", FieldKind::Plain}});
}

void ZARNConnection::Send_ClientVerify()
{
    std::string callsign, answer, random;
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        callsign = m_credentials.callsign;
        answer = std::to_string(m_challengeAnswer);
        random = std::to_string(m_clientRandom);
    }
    SendFields("!C", {{callsign, FieldKind::Identifier},
                      {"SERVER", FieldKind::Plain},
                      {"3", FieldKind::Plain},
                      {answer, FieldKind::Plain},
                      {kClientName, FieldKind::Plain},
                      {kClientVersion, FieldKind::Plain},
                      {random, FieldKind::Plain}});
}

void ZARNConnection::Send_PlaneInfo()
{
    const SessionCredentials c = GetCredentials();
    SendFields("-PD",
               {{c.callsign, FieldKind::Identifier}, {"SERVER", FieldKind::Plain}, {c.kivCode, FieldKind::Plain}});
}

void ZARNConnection::Send_VoiceInfo()
{
    const int mode = m_parts.voice->UseVoice();
    const std::string callsign = GetCallsign();
    SendFields("$NV", {{callsign, FieldKind::Identifier},
                       {"SERVER", FieldKind::Plain},
                       {callsign, FieldKind::Identifier},
                       {std::to_string(mode), FieldKind::Plain}});
}

void ZARNConnection::Send_PlaneParameters()
{
    SendFields("-MD", {{GetCallsign(), FieldKind::Identifier},
                       {"SERVER", FieldKind::Plain},
                       {std::to_string(m_parts.simulator->m_planeParams.load()), FieldKind::Plain}});
}

void ZARNConnection::Send_PlanePosition()
{
    const vembrel::SimulatorData& sim = *m_parts.simulator;
    if (!sim.isPositionValid())
        return;
    const char* mode = sim.m_xpdrIdentActive ? "Y" : sim.m_xpdrMode == 1 ? "N" : "S";
    std::string callsign;
    uint32_t rating;
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        callsign = m_credentials.callsign;
        rating = static_cast<uint32_t>(m_rating);
    }
    const auto [latitude, longitude] = sim.GetLatLon();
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

void ZARNConnection::Send_ATCPosition(const std::string& frequency, const std::string& range,
                                      const std::string& latitude, const std::string& longitude)
{
    const SessionCredentials c = GetCredentials();
    SendFields("%", {{c.callsign, FieldKind::Identifier},
                     {frequency, FieldKind::Plain},
                     {"0", FieldKind::Plain},
                     {range, FieldKind::Plain},
                     {c.hideAdmSupRating ? "1" : "12", FieldKind::Plain},
                     {latitude, FieldKind::Plain},
                     {longitude, FieldKind::Plain},
                     {"0", FieldKind::Plain}});
}

void ZARNConnection::Send_TextMessage(const std::string& to, const std::string& text)
{
    SendFields("#TM", {{GetCallsign(), FieldKind::Identifier}, {to, FieldKind::Identifier}, {text, FieldKind::Text}});
}

void ZARNConnection::Send_Wallop(const std::string& text) { Send_TextMessage("*S", text); }
void ZARNConnection::Send_BroadcastMessage(const std::string& text) { Send_TextMessage("*", text); }

void ZARNConnection::Send_Kill(const std::string& callsign, const std::string& reason)
{
    const std::string own = GetCallsign();
    SendFields("$!!", {{own, FieldKind::Identifier},
                       {callsign, FieldKind::Identifier},
                       {"You were kicked by " + own + ". Reason " + reason, FieldKind::Plain}});
}

void ZARNConnection::SendQuery(const std::string& type, const std::string& to, const std::string& what)
{
    SendFields(type, {{GetCallsign(), FieldKind::Identifier}, {to, FieldKind::Identifier}, {what, FieldKind::Plain}});
}

void ZARNConnection::SendServerQuery(const std::string& type, const std::string& what, const std::string& subject)
{
    SendFields(type, {{GetCallsign(), FieldKind::Identifier},
                      {"SERVER", FieldKind::Plain},
                      {what, FieldKind::Plain},
                      {subject, FieldKind::Identifier}});
}

void ZARNConnection::Send_RequestAtis(const std::string& station) { SendQuery("$CQ", station, "ATIS"); }
void ZARNConnection::Send_RequestMetar(const std::string& station) { SendServerQuery("&D", "0", station); }
void ZARNConnection::Send_RequestTaf(const std::string& station) { SendServerQuery("&D", "1", station); }
void ZARNConnection::Send_RequestAirportATC(const std::string& airport) { SendServerQuery("$CQ", "ATC", airport); }
void ZARNConnection::Send_RequestInfo(const std::string& callsign) { SendQuery("$CQ", callsign, "INF"); }
void ZARNConnection::Send_RequestVoiceAddress(const std::string& station) { SendServerQuery("$CQ", "VOICE", station); }
void ZARNConnection::Send_RequestFlightPlan(const std::string& callsign) { SendServerQuery("$CQ", "FP", callsign); }

void ZARNConnection::Send_PlaneInfoRequest(const std::string& callsign)
{
    SendFields("-PR", {{GetCallsign(), FieldKind::Identifier}, {callsign, FieldKind::Identifier}});
}

void ZARNConnection::Send_PlaneParamsRequest(const std::string& callsign)
{
    SendFields("-MR", {{GetCallsign(), FieldKind::Identifier}, {callsign, FieldKind::Identifier}});
}

void ZARNConnection::Send_TcasResolution(const std::string& callsign, const std::string& code)
{
    SendFields("$CR", {{GetCallsign(), FieldKind::Identifier},
                       {callsign, FieldKind::Identifier},
                       {"T2", FieldKind::Plain},
                       {code, FieldKind::Plain}});
}

void ZARNConnection::Send_Pong(const std::string& to, const std::string& token)
{
    SendFields("$PO", {{GetCallsign(), FieldKind::Identifier}, {to, FieldKind::Identifier}, {token, FieldKind::Plain}});
}

void ZARNConnection::Send_Ping(const std::string& token)
{
    SendFields("$PI",
               {{GetCallsign(), FieldKind::Identifier}, {"SERVER", FieldKind::Identifier}, {token, FieldKind::Plain}});
}

void ZARNConnection::Send_ActiveFrequency(const std::string& to)
{
    const uint32_t kHz = m_parts.simulator->m_radioActive == 1 ? m_parts.simulator->m_radioCom1Freq.load()
                                                               : m_parts.simulator->m_radioCom2Freq.load();
    SendFields("$CR", {{GetCallsign(), FieldKind::Identifier},
                       {to, FieldKind::Identifier},
                       {"C?", FieldKind::Plain},
                       {FrequencyText(kHz), FieldKind::Plain}});
}

std::string ZARNConnection::GetSimulatorName() const
{
    int simType;
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        simType = m_simType;
    }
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

void ZARNConnection::Send_ClientInfo(const std::string& to)
{
    const uint32_t kHz = m_parts.simulator->m_radioActive == 1 ? m_parts.simulator->m_radioCom1Freq.load()
                                                               : m_parts.simulator->m_radioCom2Freq.load();
    std::string realName, vid, publicIP, kiv;
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        realName = m_credentials.realName;
        vid = m_credentials.vid;
        publicIP = m_publicIP;
        kiv = m_credentials.kivCode;
    }
    const std::string text = std::string(kClientName) + " version " + kClientVersion + " - Simulator " +
                             GetSimulatorName() + " - " + realName + " (" + vid + ")" + " - PubIP " + publicIP +
                             " - Weather off" + " - Autopilot " + (m_parts.simulator->m_autopilotOn ? "on" : "off") +
                             " - KIV " + kiv + " - Tuned to " + FrequencyText(kHz);
    Send_TextMessage(to, text);
}

void ZARNConnection::Send_FlightPlan()
{
    const std::string line = m_flightPlan.toFsdMessage();
    if (line.find_first_of("\r\n") != std::string::npos)
    {
        sLog->Warn("Refusing to send a $FP line: a field holds a line break");
        return;
    }
    SendFSDMessage(line);
}

// ---------------------------------------------------------------- report threads

void ZARNConnection::StartReportThreads(bool observer)
{
    const SessionTiming timing = Timing();
    m_silenceWatch.Heard();
    std::vector<SessionReportThreads::Report> reports;
    const std::chrono::milliseconds silenceLimit = timing.serverSilenceTimeout;
    reports.push_back(
        {SessionSilenceWatch::CheckPeriod(silenceLimit), [this, silenceLimit] { m_silenceWatch.Check(silenceLimit); }});
    if (observer)
    {
        reports.push_back({timing.observerPositionPeriod, [this] {
                               const auto [latitude, longitude] = m_parts.simulator->GetLatLon();
                               Send_ATCPosition("99999", "50", DoubleToString(latitude), DoubleToString(longitude));
                           }});
        m_reports.StartLogin(std::move(reports));
        return;
    }
    reports.push_back({timing.positionPeriod, [this] { Send_PlanePosition(); }});
    reports.push_back({timing.parametersPeriod, [this] {
                           const uint32_t current = m_parts.simulator->m_planeParams;
                           if (m_lastPlaneParams != current)
                           {
                               Send_PlaneParameters();
                               m_lastPlaneParams = current;
                           }
                       }});
    reports.push_back({timing.flightPlanPeriod, [this] {
                           // The own callsign read once: the sender and the subject are the same station.
                           const std::string own = GetCallsign();
                           SendFields("$CQ", {{own, FieldKind::Identifier},
                                              {"SERVER", FieldKind::Plain},
                                              {"FP", FieldKind::Plain},
                                              {own, FieldKind::Identifier}});
                       }});
    m_reports.StartLogin(std::move(reports));
}

void ZARNConnection::OnServerSilent(std::chrono::milliseconds silentFor)
{
    if (!IsConnected())
        return;
    const std::string seconds = SecondsText(silentFor);
    sLog->Error("The network server sent nothing for %s seconds, closing the connection", seconds.c_str());
    Ui()->Broadcast_SV_ERROR_MESSAGE("The network server stopped answering (nothing received for " + seconds +
                                         " seconds). You are disconnected.",
                                     "#!");
    Disconnect();
}

void ZARNConnection::JoinThreads()
{
    m_reports.JoinAll();
    m_router.CancelPending();
    m_loginWatch.Disarm();
}

int ZARNConnection::RunningReportThreads() const { return m_reports.Running(); }
