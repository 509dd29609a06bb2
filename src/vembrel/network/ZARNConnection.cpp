/*
 * Runs a login session over TCP and turns the byte stream into packets. OnDataReceived gathers
 * bytes into lines, and OnMessage splits each line, handles the challenge and server check here
 * and hands other types to the router. OnConnected sends the add line, HandleChallenge answers the
 * seed, and HandleServerCheck compares the proof before it sends the initial data and starts the
 * report threads. m_fieldsMutex guards credentials, options and login results. It is not recursive
 * and the getters lock it, so it is released before the writer or a user interface is called.
 */
#include "vembrel/network/ZARNConnection.h"

#include "common/LogUtility.h"
#include "common/StringUtility.h"
#include "common/TCPClient.h"
#include "vembrel/core/ATCList.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/VoiceRequests.h"
#include "vembrel/network/SessionFields.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace
{
// Tells how many leading characters form the packet type; the fields start right after them. A
// first character not listed here means three.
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
    // %g drops trailing zeros and keeps six significant digits, so 1234567 ms reads "1234.57".
    return StringUtility::Format("%g", static_cast<double>(duration.count()) / 1000.0);
}
}

// Traffic and the user interfaces are reached through what the core's owner installs; until then
// nothing is told.
ZARNConnection::ZARNConnection(SessionParts parts)
    : m_parts(parts), m_reports([this] { return IsConnected(); }),
      m_silenceWatch([this](const std::string& token) { m_writer.Send_Ping(token); },
                     [this](std::chrono::milliseconds silentFor) { OnServerSilent(silentFor); }),
      m_writer(*this, parts, m_flightPlan), m_router(*this, parts, m_flightPlan, m_writer),
      m_loginWatch([this](std::chrono::milliseconds timeout) { OnLoginUnanswered(timeout); })
{
}

// The reports use m_writer, which is destroyed before m_reports because it is declared later.
// Joining here stops them while every member still lives.
ZARNConnection::~ZARNConnection() { JoinThreads(); }

std::shared_ptr<ZARNConnection> ZARNConnection::CreateWithClient(SessionParts parts)
{
    // The client needs a shared pointer to the session, which does not exist until the constructor
    // has finished, so the client is made and set in a second step.
    auto session = std::make_shared<ZARNConnection>(parts);
    session->SetClient(std::make_shared<TCPClient>(session));
    return session;
}

// Hands out this same session, not a new one. The object must already be owned by a shared_ptr, or
// shared_from_this throws.
std::shared_ptr<ITCPConnection> ZARNConnection::Create() { return shared_from_this(); }

ConnectionState ZARNConnection::GetState() const
{
    auto client = GetClient();
    // A session without a client counts as disconnected, so the callers need no null check of
    // their own.
    return client ? client->GetState() : ConnectionState::Disconnected;
}

bool ZARNConnection::IsConnected() const { return GetState() == ConnectionState::Connected; }

// Returns a copy of the pointer, so the caller can use the sink outside the lock and it stays
// alive even if SetTrafficSink replaces it meanwhile.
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
    // The flight plan keeps its own callsign, so both must change together; SetCallsign does the
    // same.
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

void ZARNConnection::SetKivCode(const std::string& code)
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    m_credentials.kivCode = code;
}

void ZARNConnection::SetSimType(int simType)
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    m_simType = simType;
}

int ZARNConnection::SimType() const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_simType;
}

void ZARNConnection::SetAuthSettings(const FsdAuthSettings& auth)
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    m_auth = auth;
}

// Reports already running keep their old periods, because StartReportThreads copies the timing
// once at login.
void ZARNConnection::SetTiming(const SessionTiming& timing)
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    m_timing = timing;
}

// Read when a connection opens, so a change does not move a deadline that is already armed.
void ZARNConnection::SetLoginTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    m_timing.loginTimeout = timeout;
}

void ZARNConnection::SetServerSilenceTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    m_timing.serverSilenceTimeout = timeout;
}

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
            // The lambda owns a reference to the user interface, which keeps it alive until
            // another sink or null is installed.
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

int32_t ZARNConnection::Rating() const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_rating;
}

std::string ZARNConnection::PublicIP() const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_publicIP;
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
    // The server's time to answer the login starts here. The router's ServerAnswered, a completed
    // login, a disconnect or JoinThreads disarms the watch.
    m_loginWatch.Arm(Timing().loginTimeout);
    if (auto sink = TrafficSink())
        sink->OnNetworkConnected();
    bool observer;
    {
        // The flag is copied out because the writer's reads of the credentials lock the same
        // mutex.
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        observer = m_credentials.connectAsObserver;
    }
    if (observer)
    {
        m_writer.Send_ATCAdd();
        return;
    }
    m_writer.Send_PilotAdd();
    // A loaded flight plan leaves the radio and transponder requests as they are. An observer has
    // already returned above and never gets these values.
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
    // Wakes the report threads without joining them; joining is left to JoinThreads, which must
    // stay off the network I/O thread.
    m_reports.Wake();
    if (m_parts.voice)
        m_parts.voice->SessionEnded();
    if (auto sink = TrafficSink())
        sink->OnNetworkDisconnected();
    m_parts.atc->clear();
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    m_toldFlightPlan.clear();  // the plan was this session's
}

void ZARNConnection::OnError(const std::string& message)
{
    // The client reports only what it did not cause itself: a connect that failed, or an open
    // connection that broke (the server closed it, the network dropped it). Either way the pilot
    // is told why, once, with the system's reason after the client's prefix. The session's own
    // endings (silent server, login time-out, kick, disconnect) have their own line or none.
    const size_t colon = message.find(": ");
    // "Connection failed: End of file" has its colon at index 17, so the reason starts at 19: "End
    // of file". A message without ": " is used whole.
    std::string reason = colon == std::string::npos ? message : message.substr(colon + 2);
    // The exchange reads and clears the flag in one step, so a second report of the same failed
    // connect does not reach the pilot again.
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
    // The time-out can fire just as the connection ends by itself; the pilot then needs no second
    // message.
    if (!IsConnected())
        return;
    const std::string seconds = SecondsText(timeout);
    sLog->Error("The network server did not answer the login within %s seconds, closing the connection",
                seconds.c_str());
    Ui()->Broadcast_SV_ERROR_MESSAGE(
        "The network server did not answer the login within " + seconds + " seconds. You are disconnected.", "#!");
    Disconnect();
}

// The deadline covers only an unanswered login, so the first answer the router reports ends it,
// even before the server check is complete.
void ZARNConnection::ServerAnswered() { m_loginWatch.Disarm(); }

void ZARNConnection::TellFlightPlan(const std::string& text)
{
    {
        // Stored before the broadcast, so a user interface that reads ToldFlightPlan in response
        // gets this text and not the previous one.
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        m_toldFlightPlan = text;
    }
    Ui()->Broadcast_DATUM_FLIGHT_PLAN(text);
}

std::string ZARNConnection::ToldFlightPlan() const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_toldFlightPlan;
}

void ZARNConnection::Disconnect()
{
    if (auto client = GetClient())
        client->Disconnect();
}

void ZARNConnection::ResetStreamState() { m_receiveBuffer.clear(); }

// Chunks need not match lines: "AB\r\nCD" handles "AB" now and keeps "CD" in the buffer until its
// line end arrives.
void ZARNConnection::OnDataReceived(uint8_t* data, uint32_t length)
{
    // Any bytes count as a sign of life, even a part of a line.
    m_silenceWatch.Heard();
    std::string chunk(reinterpret_cast<const char*>(data), length);
    chunk.erase(std::remove(chunk.begin(), chunk.end(), '\r'), chunk.end());
    m_receiveBuffer += chunk;
    size_t lf;
    while ((lf = m_receiveBuffer.find('\n')) != std::string::npos)
    {
        // The position of the line end equals the line's length, so 65536 characters pass and
        // 65537 do not. The line stays in the buffer for the check after the loop.
        if (lf > kMaxReceiveBuffer)
            break;  // an overlong line is refused like an endless one
        std::string line = m_receiveBuffer.substr(0, lf);
        m_receiveBuffer.erase(0, lf + 1);
        StringUtility::Trim(line);
        if (!line.empty())
            OnMessage(line);
        // Without a client there is no connection to lose, and the remaining lines are still
        // handled.
        if (GetClient() && !IsConnected())
        {
            // The line ended the connection (kick, failed server check): the rest is not ours.
            m_receiveBuffer.clear();
            return;
        }
    }
    lf = m_receiveBuffer.find('\n');
    // Measures only the first line: up to its line end if there is one, otherwise the whole
    // remainder. A buffer of 65536 bytes without a line end still waits for more.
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
    // A lone "!" has one character but a type length of two. The substr for the fields would
    // throw, and it stands outside the try block.
    if (line.size() < typeLength)
        return;
    const std::string type = line.substr(0, typeLength);
    // The fields exclude the type: "!SA:B:0:7" gives type "!S" and f = "A", "B", "0", "7". The
    // indexes in the handlers count from there.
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

// Answers the server's seed. The answer and the client's random number are also stored, because
// HandleServerCheck computes the expected proof from both.
void ZARNConnection::HandleChallenge(const std::vector<std::string>& f)
{
    if (f.size() < 4)
        return;
    int32_t ignored = 0;
    // The value is not used, but a packet whose third field is no integer is ignored without an
    // answer.
    if (!SessionFields::ParseInt(f[2], ignored))
        return;
    uint32_t seed = 0;
    // An unreadable seed does not stop the login; the answer is then computed from 0.
    if (!SessionFields::ParseU32(f[3], seed))
        seed = 0;
    uint32_t answer;
    uint64_t clientRandom;
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        // Each term is widened to 64 bits before the addition, so the sum cannot overflow a
        // narrower type.
        const int64_t sum =
            static_cast<int64_t>(std::time(nullptr)) + static_cast<int64_t>(seed) + static_cast<int64_t>(std::rand());
        const int64_t modulus = static_cast<int64_t>(m_auth.clientRandomModulus);
        // The second modulo keeps the result between 0 and modulus - 1 even for a negative sum:
        // with modulus 5, a sum of -3 gives -3 + 5 = 2. The modulus must not be zero.
        m_clientRandom = clientRandom = static_cast<uint64_t>(((sum % modulus) + modulus) % modulus);
        m_challengeAnswer = answer = m_auth.ChallengeAnswer(seed);
    }
    m_writer.Send_ClientVerify(answer, clientRandom);
}

// Completes the login. The order matters: the proof is compared first, then the results are
// stored, the initial data is sent and the reports start.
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
    // The top bit of the expected value is dropped before the comparison: 0x80000005 becomes 5 and
    // matches a received 5. A received value with the top bit set never matches.
    if ((expected & 0x7FFFFFFFu) != proof)
    {
        sLog->Error("Server authentication failed, connected to unauthorized FSD");
        Ui()->Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE("The server you are connecting to isn't an ZARN network server",
                                                    IUIBroadcaster::kServerSender);
        Disconnect();
        return;
    }
    // Five fields are enough for the comparison above, but the public IP is read from the seventh.
    if (f.size() < 7)
        return;
    bool observer;
    {
        std::lock_guard<std::mutex> lock(m_fieldsMutex);
        // Stored before anything is sent, since the writer reads both through Rating() and
        // PublicIP().
        m_rating = rating;
        m_publicIP = f[6];
        observer = m_credentials.connectAsObserver;
    }
    sLog->Info("Sending Initial Data ...");
    if (!observer)
    {
        m_writer.Send_PlaneInfo();
        m_writer.Send_VoiceInfo();
        m_writer.Send_PlaneParameters();
        // Remembers what was just reported, so the parameters report started below sends again
        // only after a change.
        m_lastPlaneParams = m_parts.simulator->m_planeParams.load();
    }
    m_loginWatch.Disarm();
    StartReportThreads(observer);
    if (m_parts.voice)
        m_parts.voice->SessionOnline();
    // Told last, when the reports run and the voice part knows the session is online.
    Ui()->Broadcast_DATUM_NETWORK_CALLSIGN(GetCallsign());
}

// ---------------------------------------------------------------- sending

void ZARNConnection::SendFSDMessage(const std::string& line)
{
    const std::string out = line + "\n";
    Send(reinterpret_cast<const uint8_t*>(out.data()), static_cast<uint32_t>(out.size()));
}

// ---------------------------------------------------------------- report threads

void ZARNConnection::StartReportThreads(bool observer)
{
    const SessionTiming timing = Timing();
    // Silence is measured from the login on, since the check that judges it starts with these
    // reports.
    m_silenceWatch.Heard();
    std::vector<SessionReportThreads::Report> reports;
    const std::chrono::milliseconds silenceLimit = timing.serverSilenceTimeout;
    // Pilot and observer sessions both watch for silence. The check's period is derived from the
    // limit, and the limit is captured by value, so a later SetServerSilenceTimeout does not
    // affect this login.
    reports.push_back(
        {SessionSilenceWatch::CheckPeriod(silenceLimit), [this, silenceLimit] { m_silenceWatch.Check(silenceLimit); }});
    if (observer)
    {
        reports.push_back({timing.observerPositionPeriod, [this] {
                               // The position is read anew at each run, so an observer's reports
                               // follow the simulator.
                               const auto [latitude, longitude] = m_parts.simulator->GetLatLon();
                               m_writer.Send_ATCPosition("99999", "50", SessionPacketWriter::DoubleToString(latitude),
                                                         SessionPacketWriter::DoubleToString(longitude));
                           }});
        m_reports.StartLogin(std::move(reports));
        return;
    }
    reports.push_back({timing.positionPeriod, [this] { m_writer.Send_PlanePosition(); }});
    reports.push_back({timing.parametersPeriod, [this] {
                           // Read once before sending: a change during the send differs from the
                           // remembered value and goes out next period. With 5 remembered and 7
                           // read, it sends and remembers 7; the next run finds 7 again and sends
                           // nothing.
                           const uint32_t current = m_parts.simulator->m_planeParams;
                           if (m_lastPlaneParams != current)
                           {
                               m_writer.Send_PlaneParameters();
                               m_lastPlaneParams = current;
                           }
                       }});
    reports.push_back({timing.flightPlanPeriod, [this] { m_writer.Send_RequestOwnFlightPlan(); }});
    m_reports.StartLogin(std::move(reports));
}

// Reached from the silence check, which is itself a report, so it only disconnects: a report
// thread cannot join itself.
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

// The destructor calls this too, so every step must tolerate a second run.
void ZARNConnection::JoinThreads()
{
    m_reports.JoinAll();
    m_router.CancelPending();
    m_loginWatch.Disarm();
}

int ZARNConnection::RunningReportThreads() const { return m_reports.Running(); }
