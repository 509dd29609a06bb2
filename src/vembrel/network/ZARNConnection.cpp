#include "vembrel/network/ZARNConnection.h"

#include "common/LogUtility.h"
#include "common/StringUtility.h"
#include "common/TCPClient.h"
#include "vembrel/core/ATCList.h"
#include "vembrel/core/IVoiceManager.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/TextMessageManager.h"
#include "vembrel/core/VoiceRequests.h"
#include "vembrel/network/HandOffPhrase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace
{
constexpr const char* kServerSender = "ZARN_SERVER";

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

bool ParseInt(const std::string& text, int32_t& out) { return StringUtility::ParseInt32(text, out); }

bool ParseU32(const std::string& text, uint32_t& out)
{
    uint64_t v = 0;
    if (!StringUtility::ParseUInt64(text, v))
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// Real numbers with '.' as decimal point; "inf" and "nan" are accepted too.
bool ParseReal(const std::string& text, double& out)
{
    std::string t = text;
    StringUtility::Trim(t);
    std::string lower = t;
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool negative = !lower.empty() && lower[0] == '-';
    const std::string body = (!lower.empty() && (lower[0] == '-' || lower[0] == '+')) ? lower.substr(1) : lower;
    if (body.rfind("nan", 0) == 0)
    {
        out = std::nan("");
        return true;
    }
    if (body.rfind("inf", 0) == 0)
    {
        out = negative ? -INFINITY : INFINITY;
        return true;
    }
    return StringUtility::ParseDouble(text, out);
}

int32_t SignExtend10(uint32_t bits)
{
    bits &= 0x3FFu;
    return (bits & 0x200u) ? static_cast<int32_t>(bits) - 1024 : static_cast<int32_t>(bits);
}

const double kAngleScale = static_cast<double>(1024.0f / 360.0f);

int64_t SteadyNow() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

// Seconds for the pilot's messages: "120", "0.4".
std::string SecondsText(std::chrono::milliseconds duration)
{
    return StringUtility::Format("%g", static_cast<double>(duration.count()) / 1000.0);
}
}

// Traffic and the user interfaces are reached through what the core's owner installs; until then
// nothing is told.
ZARNConnection::ZARNConnection(SessionParts parts) : m_parts(parts) {}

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

void ZARNConnection::SetCallsign(const std::string& callsign)
{
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        m_callsign = callsign;
    }
    m_flightPlan.setCallsign(callsign);
}

#define ZARN_SETTER(Name, Type, Field)                   \
    void ZARNConnection::Name(Type value)                \
    {                                                    \
        std::lock_guard<std::mutex> lock(m_fieldsMutex); \
        Field = value;                                   \
    }
ZARN_SETTER(SetVID, const std::string&, m_vid)
ZARN_SETTER(SetPassword, const std::string&, m_password)
ZARN_SETTER(SetRealName, const std::string&, m_realName)
ZARN_SETTER(SetServerIP, const std::string&, m_serverIP)
ZARN_SETTER(SetKivCode, const std::string&, m_kivCode)
ZARN_SETTER(SetHideAdmSupRating, bool, m_hideAdmSupRating)
ZARN_SETTER(SetConnectAsObserver, bool, m_connectAsObserver)
ZARN_SETTER(SetConnectAsFollowMe, bool, m_connectAsFollowMe)
ZARN_SETTER(SetServerPort, int, m_serverPort)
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

#define ZARN_GETTER(Name, Type, Field)                   \
    Type ZARNConnection::Name() const                    \
    {                                                    \
        std::lock_guard<std::mutex> lock(m_fieldsMutex); \
        return Field;                                    \
    }
ZARN_GETTER(GetCallsign, std::string, m_callsign)
ZARN_GETTER(GetVID, std::string, m_vid)
ZARN_GETTER(GetPassword, std::string, m_password)
ZARN_GETTER(GetServerIP, std::string, m_serverIP)
ZARN_GETTER(GetServerPort, int, m_serverPort)
ZARN_GETTER(GetKivCode, std::string, m_kivCode)
#undef ZARN_GETTER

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
    m_lastHeard = SteadyNow();
    ArmLoginWatch();
    if (auto sink = TrafficSink())
        sink->OnNetworkConnected();
    bool observer;
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        observer = m_connectAsObserver;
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
    DisarmLoginWatch();
    WakeReportThreads();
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

void ZARNConnection::ArmLoginWatch()
{
    const uint64_t watch = ++m_loginWatchSerial;
    std::chrono::milliseconds timeout;
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        timeout = m_timing.loginTimeout;
    }
    m_loginWatch.Schedule(timeout, [this, watch, timeout] { OnLoginUnanswered(watch, timeout); });
}

void ZARNConnection::DisarmLoginWatch()
{
    ++m_loginWatchSerial;
    m_loginWatch.Cancel();
}

void ZARNConnection::OnLoginUnanswered(uint64_t watch, std::chrono::milliseconds timeout)
{
    if (watch != m_loginWatchSerial.load() || !IsConnected())
        return;
    const std::string seconds = SecondsText(timeout);
    sLog->Error("The network server did not answer the login within %s seconds, closing the connection",
                seconds.c_str());
    Ui()->Broadcast_SV_ERROR_MESSAGE(
        "The network server did not answer the login within " + seconds + " seconds. You are disconnected.", "#!");
    Disconnect();
}

void ZARNConnection::Disconnect()
{
    if (auto client = GetClient())
        client->Disconnect();
}

void ZARNConnection::ResetStreamState() { m_receiveBuffer.clear(); }

void ZARNConnection::ReleaseClient()
{
    if (auto client = GetClient())
        client->Disconnect();
    SetClient(nullptr);
}

void ZARNConnection::OnDataReceived(uint8_t* data, uint32_t length)
{
    m_lastHeard = SteadyNow();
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
        HandlePacket(line, type, f);
    }
    catch (const std::exception& e)
    {
        // Nothing a server sends may end the session's thread.
        sLog->Error("Failed to handle a network packet of type %s: %s", type.c_str(), e.what());
    }
}

void ZARNConnection::HandleChallenge(const std::string&, const std::vector<std::string>& f)
{
    if (f.size() < 4)
        return;
    int32_t ignored = 0;
    if (!ParseInt(f[2], ignored))
        return;
    uint32_t seed = 0;
    if (!ParseU32(f[3], seed))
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

void ZARNConnection::HandleServerCheck(const std::string&, const std::vector<std::string>& f)
{
    if (f.size() < 5)
        return;
    int32_t rating = 0;
    if (!ParseInt(f[4], rating))
        return;
    uint32_t proof = 0;
    if (!ParseU32(f[3], proof))
        proof = 0;
    uint32_t expected;
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        expected = m_vid.empty() ? 0 : m_auth.ServerProof(m_vid, m_clientRandom, m_challengeAnswer);
    }
    if ((expected & 0x7FFFFFFFu) != proof)
    {
        sLog->Error("Server authentication failed, connected to unauthorized FSD");
        Ui()->Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE("The server you are connecting to isn't an ZARN network server",
                                                    kServerSender);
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
        observer = m_connectAsObserver;
    }
    sLog->Info("Sending Initial Data ...");
    if (!observer)
    {
        Send_PlaneInfo();
        Send_VoiceInfo();
        Send_PlaneParameters();
        m_lastPlaneParams = m_parts.simulator->m_planeParams.load();
    }
    DisarmLoginWatch();
    StartReportThreads(observer);
    if (m_parts.voice)
        m_parts.voice->SessionOnline();
    Ui()->Broadcast_DATUM_NETWORK_CALLSIGN(GetCallsign());
}

void ZARNConnection::HandlePacket(const std::string& line, const std::string& type, const std::vector<std::string>& f)
{
    // Every packet type the session reads, and the handler that reads it; a type without a
    // handler is known and carries nothing for a pilot.
    static const PacketRoute kRoutes[] = {
        {"!S", &ZARNConnection::HandleChallenge},
        {"!R", &ZARNConnection::HandleServerCheck},
        {"#AA", &ZARNConnection::HandleAtcAdd},
        {"#AP", nullptr},
        {"$PI", &ZARNConnection::HandlePing},
        {"$PO", nullptr},  // the answer to our ping: hearing it is all that counts
        {"$FP", &ZARNConnection::HandleFlightPlan},
        {"-PD", &ZARNConnection::HandlePlaneInfo},
        {"-MD", &ZARNConnection::HandlePlaneParams},
        {"@", &ZARNConnection::HandlePilotPosition},
        {"%", &ZARNConnection::HandleAtcPosition},
        {"#DA", &ZARNConnection::HandleAtcDelete},
        {"#DP", &ZARNConnection::HandlePilotDelete},
        {"#TM", &ZARNConnection::HandleTextMessage},
        {"#AT", &ZARNConnection::HandleAtisLine},
        {"&D", &ZARNConnection::HandleWeather},
        {"$!!", &ZARNConnection::HandleKick},
        {"$ER", &ZARNConnection::HandleServerError},
        {"$CQ", &ZARNConnection::HandleQuery},
        {"$CR", &ZARNConnection::HandleReply},
        {"$NV", nullptr},
        {"#AC", nullptr},
    };
    for (const PacketRoute& route : kRoutes)
        if (type == route.type)
        {
            if (route.handler)
                (this->*route.handler)(line, f);
            return;
        }
    // The server's administrative '=' lines are not for pilots either.
    if (type[0] == '=')
        return;
    sLog->Debug("Unknown Packet Type %s from %s to %s", type.c_str(), f[0].c_str(), f[1].c_str());
    sLog->Debug("%s", line.c_str());
}

void ZARNConnection::HandleAtcAdd(const std::string&, const std::vector<std::string>& f)
{
    if (f.size() < 5)
        return;
    int32_t vid = 0;
    if (!ParseInt(f[3], vid))
        return;
    sLog->Info("ADD ATC: %s (vid=%u)", f[0].c_str(), static_cast<uint32_t>(vid));
    m_parts.atc->onAtcAdd(f[0], static_cast<uint32_t>(vid), f[2]);
}

void ZARNConnection::HandlePing(const std::string&, const std::vector<std::string>& f)
{
    if (f.size() < 3)
        return;
    Send_Pong(f[0], f[2]);
}

void ZARNConnection::HandleFlightPlan(const std::string& line, const std::vector<std::string>& f)
{
    // Flight plans of other pilots are not ours to show.
    if (f[0] != GetCallsign())
        return;
    const std::string text = line.substr(3);
    m_flightPlan.parse(text);
    Ui()->Broadcast_DATUM_FLIGHT_PLAN(text);
}

void ZARNConnection::HandlePlaneInfo(const std::string&, const std::vector<std::string>& f)
{
    if (f.size() < 3)
        return;
    sLog->Debug("Recv Plane Info %s using %s", f[0].c_str(), f[2].c_str());
    if (auto sink = TrafficSink())
        sink->NetPlayerInfoReceived(f[0], f[2]);
}

void ZARNConnection::HandlePlaneParams(const std::string&, const std::vector<std::string>& f)
{
    if (f.size() < 3)
        return;
    uint32_t word = 0;
    if (!ParseU32(f[2], word))
        return;
    sLog->Debug("Recv Plane Params %s : %d", f[0].c_str(), static_cast<int>(word));
    if (auto sink = TrafficSink())
        sink->NetPlayerParamsReceived(f[0], word);
}

void ZARNConnection::HandleAtcDelete(const std::string&, const std::vector<std::string>& f)
{
    sLog->Info("DELETE ATC: %s (vid=%s)", f[0].c_str(), f[1].c_str());
    m_parts.atc->onAtcDelete(f[0]);
}

void ZARNConnection::HandlePilotDelete(const std::string&, const std::vector<std::string>& f)
{
    sLog->Info("DELETE PILOT: %s (vid=%s)", f[0].c_str(), f[1].c_str());
    if (auto sink = TrafficSink())
        sink->NetPlayerDeleteReceived(f[0]);
}

void ZARNConnection::HandleAtisLine(const std::string&, const std::vector<std::string>& f)
{
    const std::string& from = f[0];
    const std::string& to = f[1];
    if (from.empty() || to.empty() || f.size() < 3 || to != GetCallsign())
        return;
    const std::string text = UnescapeText(f[2]);
    sLog->Info("Received %s ATIS Line: %s", from.c_str(), text.c_str());
    Ui()->Broadcast_SV_ATIS_MESSAGE(text);
}

void ZARNConnection::HandleWeather(const std::string&, const std::vector<std::string>& f)
{
    const std::string& from = f[0];
    const std::string& to = f[1];
    if (from.empty() || to.empty() || f.size() < 4 || to != GetCallsign())
        return;
    const std::string& kind = f[2];
    const char* sender = kind == "0" ? "METAR" : kind == "1" ? "TAF" : kind == "2" ? "SHORTTAF" : "#!";
    Ui()->Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE(f[3], sender);
}

void ZARNConnection::HandleKick(const std::string&, const std::vector<std::string>& f)
{
    sLog->Debug("ZARN_SERVER> You have been kicked from the server");
    if (f.size() >= 3)
        Ui()->Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE(f[2], kServerSender);
    Disconnect();
}

void ZARNConnection::HandleQuery(const std::string&, const std::vector<std::string>& f)
{
    const std::string& from = f[0];
    if (f[1] != GetCallsign() || f.size() < 3)
        return;
    if (f[2] == "C?")
    {
        sLog->Info("Sending active frequency");
        Send_ActiveFrequency(from);
    }
    else if (f[2] == "INF")
    {
        sLog->Info("Sending client info");
        Send_ClientInfo(from);
    }
}

void ZARNConnection::HandlePilotPosition(const std::string& line, const std::vector<std::string>& f)
{
    if (f.size() < 9)
        return;
    int32_t squawk = 0, rating = 0, groundSpeed = 0;
    double latitude = 0, longitude = 0, altitude = 0;
    uint32_t word = 0;
    if (!ParseInt(f[2], squawk) || !ParseInt(f[3], rating) || !ParseReal(f[4], latitude) ||
        !ParseReal(f[5], longitude) || !ParseReal(f[6], altitude) || !ParseInt(f[7], groundSpeed) ||
        !ParseU32(f[8], word))
        return;
    const double pitch = SignExtend10(word >> 22) / kAngleScale;
    const double bank = SignExtend10(word >> 12) / kAngleScale;
    const double heading = ((word >> 2) & 0x3FFu) / kAngleScale;
    const bool onGround = (word & 0x2u) != 0;
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || !std::isfinite(altitude) || !std::isfinite(pitch))
    {
        sLog->Warn("Invalid pilot position received: %s", line.c_str());
        return;
    }
    const char mode = f[0].empty() ? '\0' : f[0][0];
    const bool transponderOn = mode == 'N' || mode == 'Y';
    const std::string& callsign = f[1];
    std::string own;
    bool observer;
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        own = m_callsign;
        observer = m_connectAsObserver;
    }
    if (observer && callsign.size() < own.size() && own.compare(0, callsign.size(), callsign) == 0)
        return;
    if (auto sink = TrafficSink())
        sink->NetPlayerPositionReceived(callsign, latitude, longitude, altitude, pitch, bank, heading, groundSpeed,
                                        onGround, transponderOn, squawk);
}

void ZARNConnection::HandleAtcPosition(const std::string&, const std::vector<std::string>& f)
{
    if (f.size() < 8)
        return;
    const std::string frequencyText = "1" + f[1];
    int32_t frequency = 0, facility = 0, range = 0, rating = 0;
    double latitude = 0, longitude = 0;
    if (!ParseInt(frequencyText, frequency) || !ParseInt(f[2], facility) || !ParseInt(f[3], range) ||
        !ParseInt(f[4], rating) || !ParseReal(f[5], latitude) || !ParseReal(f[6], longitude))
        return;
    m_parts.atc->onAtcPosition(f[0], static_cast<uint32_t>(frequency), static_cast<uint8_t>(rating),
                               static_cast<uint8_t>(facility), static_cast<uint32_t>(range), latitude, longitude);
    sLog->Info("ATC Position: %s on %s", f[0].c_str(), frequencyText.c_str());
}

void ZARNConnection::HandleTextMessage(const std::string&, const std::vector<std::string>& f)
{
    const std::string& from = f[0];
    const std::string& to = f[1];
    if (from.empty() || to.empty() || f.size() < 3)
        return;
    std::string joined = f[2];
    for (size_t i = 3; i < f.size(); ++i)
        joined += ":" + f[i];
    const std::string text = UnescapeText(joined);
    const std::string own = GetCallsign();

    if (!to.empty() && to[0] == '@')
    {
        const std::string frequencyText = "1" + to.substr(1);
        sLog->Info("FREQ_MSG from %s to %s: %s", from.c_str(), frequencyText.c_str(), text.c_str());
        int32_t frequency = 0;
        if (!ParseInt(frequencyText, frequency))
            return;
        const uint32_t kHz = static_cast<uint32_t>(frequency);
        const vembrel::SimulatorData& sim = *m_parts.simulator;
        const bool dual = sim.m_radioDualReceive;
        const uint8_t active = sim.m_radioActive;
        const uint32_t com1 = sim.m_radioCom1Freq, com2 = sim.m_radioCom2Freq;
        const bool forUs = ((active == 1 || dual) && (kHz == com1 || kHz == com1 + 5)) ||
                           ((active == 2 || dual) && (kHz == com2 || kHz == com2 + 5));
        if (!forUs)
            return;
        const std::string dotted = frequencyText.substr(0, 3) + "." + frequencyText.substr(3, 3);
        Ui()->Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE(text, dual ? from + " on " + dotted : from);
        const bool toMe = !own.empty() && text.rfind(own + ",", 0) == 0;
        m_parts.text->DisplaySimMessage("(" + dotted + ":" + from + ")> " + text, toMe ? "green" : "");
    }
    else if (from == "SERVER")
    {
        sLog->Info("SERVER message: %s", text.c_str());
        Ui()->Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE(text, "#!");
        m_parts.text->DisplaySimMessage("(SERVER)> " + text, "");
    }
    else if (to == "*S")
    {
        sLog->Info("WALLOP from %s: %s", from.c_str(), text.c_str());
        Ui()->Broadcast_SV_WALLOP_MESSAGE(text, from);
        m_parts.text->DisplaySimMessage("(WALLOP from " + from + ")> " + text, "gray");
    }
    else if (to == "*" || to == "*P")
    {
        sLog->Info("Broadcast from %s: %s", from.c_str(), text.c_str());
        Ui()->Broadcast_SV_BROADCAST_MESSAGE(text, from);
        m_parts.text->DisplaySimMessage("(BROADCAST from " + from + ")> " + text, "red");
    }
    else
    {
        sLog->Info("PRIV_MSG from %s to %s: %s", from.c_str(), to.c_str(), text.c_str());
        if (to != own)
            return;
        Ui()->Broadcast_SV_PRIVATE_MESSAGE(text, from);
        const bool handOff = HandOffPhrase::Contains(text, from);
        m_parts.text->DisplaySimMessage("(" + from + ")> " + text, handOff ? "yellow" : "gray");
    }
}

void ZARNConnection::HandleServerError(const std::string& line, const std::vector<std::string>& f)
{
    sLog->Debug("ZARN_SERVER> Error received from server: %s", line.c_str());
    DisarmLoginWatch();  // the server answered, if only with an error
    const size_t args = f.size() - 2;
    if (args < 1)
        return;
    const std::string& code = f[2];
    if (code == "008")
    {
        if (m_flightPlan.isLoaded() && !m_parts.simulator->m_onGround)
            Send_FlightPlan();
        Ui()->Broadcast_DATUM_FLIGHT_PLAN("");
        return;
    }
    if (code == "007" || args < 2)
        return;
    if (!f[3].empty())
        Ui()->Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE(f[3], kServerSender);
    if (args >= 3 && !f[4].empty())
        Ui()->Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE(f[4], kServerSender);
}

void ZARNConnection::HandleReply(const std::string&, const std::vector<std::string>& f)
{
    if (f[1] != GetCallsign() || f.size() < 3)
        return;
    const std::string& from = f[0];
    const std::string& kind = f[2];
    const size_t args = f.size() - 2;
    if (kind == "T2")
    {
        if (args < 2)
            return;
        sLog->Info("Receive TCAS negotiation %s from %s", f[3].c_str(), from.c_str());
        if (auto sink = TrafficSink())
            sink->TcasResolutionReceived(from, f[3]);
    }
    else if (kind == "SEL")
    {
        if (args < 2)
            return;
        const std::string& code = f[3];
        sLog->Info("Recieve SELCAL from %s with code %s", from.c_str(), code.c_str());
        const std::string planCode = m_flightPlan.selcalCode();
        // An empty code is no SELCAL code: it never matches.
        if (code.empty() || code != planCode)
        {
            sLog->Info("SELCAL not played - SELCAL received different with current plane SELCAL. Current plane "
                       "SELCAL: %s",
                       planCode.c_str());
            return;
        }
        const auto com1 = m_parts.atc->getAtcStationByFrequency(m_parts.simulator->m_radioCom1Freq);
        const auto com2 = m_parts.atc->getAtcStationByFrequency(m_parts.simulator->m_radioCom2Freq);
        const auto sender = m_parts.atc->getAtcStationbyCallsign(from);
        const bool onCom1 = sender && com1 && com1->callsign == sender->callsign;
        const bool onCom2 = sender && com2 && com2->callsign == sender->callsign;
        if (!onCom1 && !onCom2)
        {
            sLog->Info("SELCAL not played - sim freq not tuned to ATC SELCAL Sender freq");
            return;
        }
        Ui()->Broadcast_SV_SELCAL(code, sender->callsign, sender->frequency);
        const uint8_t indicator = onCom1 && onCom2 ? 3 : onCom1 ? 1 : 2;
        std::chrono::milliseconds delay;
        {
            std::lock_guard<std::mutex> lock(m_fieldsMutex);
            delay = m_timing.selcalIndicatorDelay;
        }
        m_selcalIndicator.Schedule(delay,
                                   [indicator, sim = m_parts.simulator] { sim->m_requestSelcalIndicator = indicator; });
    }
    else if (kind == "ATC")
    {
        if (args < 2)
            return;
        sLog->Info("Receive airport ATC List info %s", f[3].c_str());
        if (ATCList::isAtcStation(f[3]))
            Ui()->Broadcast_SV_AIRPORT_ATC(f[3]);
    }
    else if (kind == "VOICE")
    {
        if (args < 3)
            return;
        m_parts.atc->onAtcVoiceInfo(f[3], f[4]);
    }
    else
        sLog->Debug("Unknown CR type %s from %s", kind.c_str(), from.c_str());
}

// ---------------------------------------------------------------- sending

std::string ZARNConnection::EscapeText(const std::string& text)
{
    std::string out = text;
    StringUtility::ReplaceAll(out, "$", "$$");
    StringUtility::ReplaceAll(out, ":", "$C");
    StringUtility::ReplaceAll(out, "\n", "$N");
    StringUtility::ReplaceAll(out, "\r", "$R");
    return out;
}

std::string ZARNConnection::UnescapeText(const std::string& text)
{
    // One pass from left to right, so that an escaped '$' is never read again as the start of
    // another escape ("$$N" is "$N", not a dollar and a line feed).
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '$' || i + 1 == text.size())
        {
            out += text[i];
            continue;
        }
        switch (text[i + 1])
        {
        case 'N':
            out += '\n';
            ++i;
            break;
        case 'R':
            out += '\r';
            ++i;
            break;
        case 'C':
            out += ':';
            ++i;
            break;
        case '$':
            out += '$';
            ++i;
            break;
        default: out += '$'; break;
        }
    }
    return out;
}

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
        return static_cast<uint32_t>(static_cast<int32_t>(angle * kAngleScale)) & 0x3FFu;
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
            value = EscapeText(value);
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

bool ZARNConnection::ReadAddFields(AddFields& fields)
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    if (m_callsign.empty() || m_vid.empty() || m_password.empty() || m_realName.empty())
        return false;
    fields.callsign = m_callsign;
    fields.vid = m_vid;
    fields.password = m_password;
    fields.realName = m_realName;
    fields.hideRating = m_hideAdmSupRating;
    fields.simCode = std::to_string(m_connectAsFollowMe ? (m_simType | 64) : m_simType);
    return true;
}

void ZARNConnection::Send_PilotAdd()
{
    AddFields f;
    if (!ReadAddFields(f))
        return;
    SendFields("#AP", {{f.callsign, FieldKind::Identifier},
                       {"SERVER", FieldKind::Plain},
                       {f.vid, FieldKind::Identifier},
                       {f.password, FieldKind::Identifier},
                       {f.hideRating ? "1" : "11", FieldKind::Plain},
                       {"B", FieldKind::Plain},
                       {f.simCode, FieldKind::Plain},
                       {f.realName, FieldKind::Plain}});
}

void ZARNConnection::Send_ATCAdd()
{
    AddFields f;
    if (!ReadAddFields(f))
        return;
    SendFields("#AA", {{f.callsign, FieldKind::Identifier},
                       {"SERVER", FieldKind::Plain},
                       {f.realName, FieldKind::Plain},
                       {f.vid, FieldKind::Identifier},
                       {f.password, FieldKind::Identifier},
                       {f.hideRating ? "1" : "12", FieldKind::Plain},
                       {"B", FieldKind::Plain}});
}

void ZARNConnection::Send_ClientVerify()
{
    std::string callsign, answer, random;
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        callsign = m_callsign;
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
    SendFields(
        "-PD",
        {{GetCallsign(), FieldKind::Identifier}, {"SERVER", FieldKind::Plain}, {GetKivCode(), FieldKind::Plain}});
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
        callsign = m_callsign;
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
    std::string callsign, rating;
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        callsign = m_callsign;
        rating = m_hideAdmSupRating ? "1" : "12";
    }
    SendFields("%", {{callsign, FieldKind::Identifier},
                     {frequency, FieldKind::Plain},
                     {"0", FieldKind::Plain},
                     {range, FieldKind::Plain},
                     {rating, FieldKind::Plain},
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
        realName = m_realName;
        vid = m_vid;
        publicIP = m_publicIP;
        kiv = m_kivCode;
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
    SessionTiming timing;
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        timing = m_timing;
    }
    std::lock_guard<std::mutex> lock(m_threadsMutex);
    // Threads of an earlier login end now; those that already have are joined (without waiting).
    ++m_generation;
    m_threadsWake.notify_all();
    for (auto& w : m_workers)
        m_retired.push_back(std::move(w));
    m_workers.clear();
    for (auto it = m_retired.begin(); it != m_retired.end();)
    {
        if ((*it)->finished)
        {
            (*it)->thread.join();
            it = m_retired.erase(it);
        }
        else
            ++it;
    }
    const uint64_t generation = m_generation;
    m_lastHeard = SteadyNow();
    auto start = [&](std::chrono::milliseconds period, std::function<void()> report) {
        auto worker = std::make_unique<ReportWorker>();
        ReportWorker* raw = worker.get();
        ++m_running;
        worker->thread = std::thread([this, raw, generation, period, report = std::move(report)] {
            RunReportLoop(generation, period, report);
            --m_running;
            raw->finished = true;
        });
        m_workers.push_back(std::move(worker));
    };
    const std::chrono::milliseconds silenceLimit = timing.serverSilenceTimeout;
    start(std::max(std::chrono::milliseconds(1), silenceLimit / 4),
          [this, silenceLimit] { CheckServerAnswers(silenceLimit); });
    if (observer)
    {
        start(timing.observerPositionPeriod, [this] {
            const auto [latitude, longitude] = m_parts.simulator->GetLatLon();
            Send_ATCPosition("99999", "50", DoubleToString(latitude), DoubleToString(longitude));
        });
        return;
    }
    start(timing.positionPeriod, [this] { Send_PlanePosition(); });
    start(timing.parametersPeriod, [this] {
        const uint32_t current = m_parts.simulator->m_planeParams;
        if (m_lastPlaneParams != current)
        {
            Send_PlaneParameters();
            m_lastPlaneParams = current;
        }
    });
    start(timing.flightPlanPeriod, [this] { Send_RequestFlightPlan(GetCallsign()); });
}

void ZARNConnection::CheckServerAnswers(std::chrono::milliseconds silenceLimit)
{
    // Pinged every quarter of the limit, a server that answers is heard at least that often;
    // three pings without a word mean it is gone, which keeps the detection within the limit.
    const auto period = std::max(std::chrono::milliseconds(1), silenceLimit / 4);
    const auto giveUpAfter = silenceLimit - period;
    const auto silent = std::chrono::steady_clock::duration(SteadyNow() - m_lastHeard.load());
    if (silent < giveUpAfter)
    {
        Send_Ping(std::to_string(++m_pingSerial));
        return;
    }
    if (!IsConnected())
        return;
    const std::string seconds = SecondsText(std::chrono::duration_cast<std::chrono::milliseconds>(giveUpAfter));
    sLog->Error("The network server sent nothing for %s seconds, closing the connection", seconds.c_str());
    Ui()->Broadcast_SV_ERROR_MESSAGE("The network server stopped answering (nothing received for " + seconds +
                                         " seconds). You are disconnected.",
                                     "#!");
    Disconnect();
}

void ZARNConnection::RunReportLoop(uint64_t generation, std::chrono::milliseconds period, std::function<void()> report)
{
    std::unique_lock<std::mutex> lock(m_threadsMutex);
    while (generation == m_generation && IsConnected())
    {
        lock.unlock();
        report();
        lock.lock();
        m_threadsWake.wait_for(lock, period, [&] { return generation != m_generation; });
    }
}

void ZARNConnection::WakeReportThreads()
{
    {
        std::lock_guard<std::mutex> lock(m_threadsMutex);
        ++m_generation;
    }
    m_threadsWake.notify_all();
}

void ZARNConnection::JoinThreads()
{
    std::vector<std::unique_ptr<ReportWorker>> all;
    {
        std::lock_guard<std::mutex> lock(m_threadsMutex);
        ++m_generation;
        for (auto& w : m_workers)
            all.push_back(std::move(w));
        for (auto& w : m_retired)
            all.push_back(std::move(w));
        m_workers.clear();
        m_retired.clear();
    }
    m_threadsWake.notify_all();
    for (auto& w : all)
        if (w->thread.joinable())
            w->thread.join();
    m_selcalIndicator.Cancel();
    DisarmLoginWatch();
}

int ZARNConnection::RunningReportThreads() const { return m_running.load(); }
