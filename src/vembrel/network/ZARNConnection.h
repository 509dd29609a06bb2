#pragma once
// The session with the flight network's server: one TCP connection of text lines
// ("type" + fields separated by ':'). Logs in when the connection opens, answers the server's
// challenge, checks the server's proof, reports the own aircraft from its report threads, routes
// what the server sends (traffic, ATC, messages, weather, flight plan, SELCAL, TCAS
// coordination), and writes the requests and messages other parts of the plugin ask for.
// Its own parts: the report threads, the login and silence watches, the packet router that reads
// what the server sends, and the packet writer that writes every line the session sends.

#include "common/ITCPConnection.h"
#include "vembrel/core/IUIBroadcaster.h"
#include "vembrel/network/FsdAuthSettings.h"
#include "vembrel/network/FsdFlightPlan.h"
#include "vembrel/network/INetworkTrafficSink.h"
#include "vembrel/network/IRoutedSession.h"
#include "vembrel/network/IWritingSession.h"
#include "vembrel/network/SessionCredentials.h"
#include "vembrel/network/SessionLoginWatch.h"
#include "vembrel/network/SessionPacketRouter.h"
#include "vembrel/network/SessionPacketWriter.h"
#include "vembrel/network/SessionReportThreads.h"
#include "vembrel/network/SessionSilenceWatch.h"
#include "vembrel/network/SessionParts.h"
#include "vembrel/network/SessionTiming.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TCPClient;

class ZARNConnection : public ITCPConnection,
                       public std::enable_shared_from_this<ZARNConnection>,
                       private IRoutedSession,
                       private IWritingSession
{
public:
    // A peer that sends this much without a line end is not speaking the protocol.
    static constexpr size_t kMaxReceiveBuffer = 64 * 1024;

    explicit ZARNConnection(SessionParts parts);
    ~ZARNConnection();

    // Makes the session with its TCP client (the pair keep each other alive).
    static std::shared_ptr<ZARNConnection> CreateWithClient(SessionParts parts);

    // ITCPConnection
    std::shared_ptr<ITCPConnection> Create() override;
    void OnStateChanged(ConnectionState state) override;
    void OnConnected() override;
    void OnDisconnected() override;
    void OnError(const std::string& message) override;
    void OnDataReceived(uint8_t* data, uint32_t length) override;
    void ResetStreamState() override;

    // Handles one received line (already without its line end).
    void OnMessage(const std::string& line);
    // Sends one line; the line end is added here.
    void SendFSDMessage(const std::string& line) override;

    // Credentials and options (from the UI link): the whole set at once, read back as one copy.
    void SetCredentials(const SessionCredentials& credentials);
    SessionCredentials GetCredentials() const override;
    void SetCallsign(const std::string& callsign);
    // The model string alone, when the pilot changes the aircraft.
    void SetKivCode(const std::string& code);
    void SetSimType(int simType);
    std::string GetCallsign() const override;

    // Seams.
    void SetAuthSettings(const FsdAuthSettings& auth);
    void SetTiming(const SessionTiming& timing);
    void SetLoginTimeout(std::chrono::milliseconds timeout);
    void SetServerSilenceTimeout(std::chrono::milliseconds timeout);
    void SetTrafficSink(std::shared_ptr<INetworkTrafficSink> sink);
    // The user interfaces the session's news go to (state, callsign, messages, flight plan, SELCAL).
    void SetUIBroadcaster(std::shared_ptr<IUIBroadcaster> ui);
    ConnectionState GetState() const;  // the client's state
    FsdFlightPlan& GetFlightPlan() { return m_flightPlan; }
    // The flight plan the user interfaces were last told in this session (empty: none).
    std::string ToldFlightPlan() const;

    // What other parts of the plugin ask the session to send: the own model after a change, the
    // user's messages and requests (UI link), a station's voice address (ATC list), and the
    // traffic's requests and TCAS coordination. The session's packet writer writes them.
    void Send_PlaneInfo() { m_writer.Send_PlaneInfo(); }
    void Send_TextMessage(const std::string& to, const std::string& text) { m_writer.Send_TextMessage(to, text); }
    void Send_Wallop(const std::string& text) { m_writer.Send_Wallop(text); }
    void Send_BroadcastMessage(const std::string& text) { m_writer.Send_BroadcastMessage(text); }
    void Send_Kill(const std::string& callsign, const std::string& reason) { m_writer.Send_Kill(callsign, reason); }
    void Send_RequestAtis(const std::string& station) { m_writer.Send_RequestAtis(station); }
    void Send_RequestMetar(const std::string& station) { m_writer.Send_RequestMetar(station); }
    void Send_RequestTaf(const std::string& station) { m_writer.Send_RequestTaf(station); }
    void Send_RequestAirportATC(const std::string& airport) { m_writer.Send_RequestAirportATC(airport); }
    void Send_RequestInfo(const std::string& callsign) { m_writer.Send_RequestInfo(callsign); }
    void Send_RequestVoiceAddress(const std::string& station) { m_writer.Send_RequestVoiceAddress(station); }
    void Send_PlaneInfoRequest(const std::string& callsign) { m_writer.Send_PlaneInfoRequest(callsign); }
    void Send_PlaneParamsRequest(const std::string& callsign) { m_writer.Send_PlaneParamsRequest(callsign); }
    void Send_TcasResolution(const std::string& callsign, const std::string& code)
    {
        m_writer.Send_TcasResolution(callsign, code);
    }

    // Wakes the report threads and joins every thread the session owns. Never call it on the
    // network I/O thread.
    void JoinThreads();
    // How many report threads are running now (for tests).
    int RunningReportThreads() const;

private:
    // The login handshake: the server's challenge, and its proof with the login's result.
    void HandleChallenge(const std::vector<std::string>& f);
    void HandleServerCheck(const std::vector<std::string>& f);
    // What its packet router asks of the session (IRoutedSession): the server's first answer, the end.
    void ServerAnswered() override;
    void Disconnect() override;
    void TellFlightPlan(const std::string& text) override;

    // The server left the login unanswered, or stopped answering once logged in: the session ends.
    void OnLoginUnanswered(std::chrono::milliseconds timeout);
    void OnServerSilent(std::chrono::milliseconds silentFor);

    // The reports of a login: the own aircraft's and the watch on the server's answers.
    void StartReportThreads(bool observer);
    bool IsConnected() const;
    SessionTiming Timing() const override;

    std::shared_ptr<INetworkTrafficSink> TrafficSink() const override;
    std::shared_ptr<IUIBroadcaster> Ui() const override;
    // What its packet writer reads of the session beside the credentials (IWritingSession).
    int SimType() const override;
    int32_t Rating() const override;
    std::string PublicIP() const override;

    mutable std::mutex m_fieldsMutex;  // credentials, options and login results
    uint64_t m_clientRandom = 0;
    uint32_t m_challengeAnswer = 0;
    SessionCredentials m_credentials;
    int32_t m_rating = 0;
    FsdFlightPlan m_flightPlan;
    std::string m_toldFlightPlan;
    std::atomic<uint32_t> m_lastPlaneParams{0};
    std::string m_publicIP;
    int m_simType = 0;
    FsdAuthSettings m_auth;
    SessionTiming m_timing;
    const SessionParts m_parts;
    std::shared_ptr<INetworkTrafficSink> m_trafficSink;
    std::shared_ptr<IUIBroadcaster> m_ui;

    std::string m_receiveBuffer;  // I/O thread only

    SessionReportThreads m_reports;
    SessionSilenceWatch m_silenceWatch;
    SessionPacketWriter m_writer;
    SessionPacketRouter m_router;  // answers through the writer
    // Set while a connect is under way: its failure is the pilot's to hear of, once.
    std::atomic<bool> m_connectPending{false};
    // Last member: destroyed (its thread joined) first, while everything its action touches lives.
    SessionLoginWatch m_loginWatch;
};
