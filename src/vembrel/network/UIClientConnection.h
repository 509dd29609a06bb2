#pragma once
// The plugin's side of one user-interface connection on the UI link, plus the registry of open
// connections (UILinkBroadcaster reaches every authenticated one through it). A connection speaks only
// after the right key: until then it may send the authentication message and pings, nothing else,
// in short frames, and only for a while; and only so many such connections may be open at once.
// A wrong key closes the connection; the server's gate holds off addresses that keep trying and
// keeps the log of such strangers short.

#include "common/TCPBufferedConnection.h"
#include "protocol/VembrelUIProtocol.h"
#include "vembrel/network/UILinkGate.h"
#include "vembrel/network/UILinkLimits.h"
#include "vembrel/network/UILinkServices.h"

#include <asio.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ConfigFile;
class ZARNConnection;

class UIClientConnection : public TCPBufferedConnection,
                           public VembrelUIProtocol,
                           public std::enable_shared_from_this<UIClientConnection>
{
public:
    // Connections made by Create (the server's prototype) inherit the limits, the services and the
    // gate; without a gate the connection makes its own.
    explicit UIClientConnection(UILinkLimits limits = {}, UILinkServices services = {},
                                std::shared_ptr<UILinkGate> gate = nullptr);
    ~UIClientConnection() override;

    // ITCPConnection
    std::shared_ptr<ITCPConnection> Create() override;
    void OnStateChanged(ConnectionState state) override;
    void OnConnected() override;
    void OnDisconnected() override;
    void OnError(const std::string& message) override;
    void OnBufferReceived(uint8_t* payload, uint32_t length) override;
    uint32_t MaxFrameLength() const override;
    void OnFrameTooLong(uint32_t length, uint32_t limit) override;

    bool IsAuthenticated() const { return m_authenticated.load(); }
    // The peer's address, as the gate knows it; read from the socket when the connection opens.
    void SetPeerAddress(std::string address) { m_peerAddress = std::move(address); }

    // Messages from the user interface.
    void On_CL_AUTHENTICATION(const std::string& key) override;
    void On_CL_NETWORK_CONTROL(bool connect) override;
    void On_CL_TRANSPONDER_MODE_TOGGLE() override;
    void On_CL_TRANSPONDER_IDENT() override;
    void On_CL_TEXT_MESSAGE(const std::string& to, const std::string& text) override;
    void On_CL_RADIO_TUNE_FREQ(uint8_t radio, uint32_t kHz) override;
    void On_CL_VOICE_SERVER(const std::string& address) override;
    void On_CL_REQUEST_ATIS(const std::string& station) override;
    void On_CL_REQUEST_METAR(const std::string& station) override;
    void On_CL_REQUEST_TAF(const std::string& station) override;
    void On_CL_REQUEST_AIRPORT_ATC(const std::string& airport) override;
    void On_CL_REQUEST_ADD_TEST_AIRCRAFT(const std::string& callsign, const std::string& model, double longitude,
                                         double latitude, int heading) override;
    void On_CL_REQUEST_DEL_TEST_AIRCRAFT(const std::string& callsign) override;
    void On_CL_REQUEST_AUDIO_LOCAL_TEST(bool on) override;
    void On_CL_WALLOP(const std::string& text) override;
    void On_CL_BROADCAST_MESSAGE(const std::string& text) override;
    void On_CL_KILL(const std::string& callsign, const std::string& reason) override;
    void On_CL_REQUEST_INFO(const std::string& callsign) override;
    void On_CL_PING(uint64_t time) override;
    void On_CL_PONG(uint64_t time) override;

    void On_DATUM_ZARN_CREDENTIALS(const std::string& callsign, const std::string& vid, const std::string& password,
                                   const std::string& realName, const std::string& modelCode, bool hideRating,
                                   bool observer, bool followMe, const std::string& serverIp, int serverPort) override;
    void On_DATUM_ZARN_USE_VOICE(int mode) override;
    void On_DATUM_RADIO_ACTIVEINDEX(uint8_t radio) override;
    void On_DATUM_RADIO_DUAL_RECEIVE(bool on) override;
    void On_DATUM_XPDR_CODE_A(uint16_t code) override;
    void On_DATUM_AC_LABEL(bool on) override;
    void On_DATUM_ZARN_KIV(const std::string& modelCode) override;
    void On_DATUM_RADIO_VOLUME(uint8_t radio, uint8_t volume) override;
    void On_DATUM_AUDIO_INPUT(const std::string& deviceId) override;
    void On_DATUM_AUDIO_OUTPUT(const std::string& deviceId) override;
    void On_DATUM_AUDIO_PTT(const std::string& keyName) override;
    void On_DATUM_AUDIO_EFFECTS(bool on) override;

    // Registry.
    static void ForEachConnection(const std::function<void(UIClientConnection*)>& action);
    static size_t ConnectionCount();
    // Closes every open connection (the last-UI rule does not apply) and ends the key captures.
    // Not on the I/O thread.
    static void CloseAllAndJoin();

    // Runs `action` for every authenticated connection, under the registry's lock (the broadcasts).
    static void ForEachAuthenticated(const std::function<void(UIClientConnection*)>& action);

private:
    void SendSnapshot();
    ConfigFile* Config() const;
    // The network session, or null.
    std::shared_ptr<ZARNConnection> Session() const;
    void StartKeyCapture();
    void RunLastInterfaceRule();
    SimulatorData& Sim() const { return *m_services.simulator; }
    static void ReapFinishedCaptures();
    void StartAuthenticationTimer();
    void CancelAuthenticationTimer();
    // Closes the connection once the answer queued before has gone out.
    void CloseAfterAnswer();

    std::atomic<bool> m_authenticated{false};
    std::atomic<bool> m_open{false};
    const UILinkLimits m_limits;
    const UILinkServices m_services;
    const std::shared_ptr<UILinkGate> m_gate;
    std::string m_peerAddress;  // I/O thread, from OnConnected on
    bool m_refused = false;     // I/O thread: a wrong key was answered; the rest is ignored
    std::mutex m_timerMutex;    // the timer is started, cancelled and destroyed from several threads
    asio::steady_timer m_authenticationTimer;

    static std::vector<UIClientConnection*> m_connections;
    static std::mutex m_connectionsMutex;

    struct KeyCapture
    {
        std::thread thread;
        std::atomic<bool> finished{false};
    };
    static std::vector<std::unique_ptr<KeyCapture>> m_captures;
    static std::mutex m_capturesMutex;
    static std::atomic<bool> m_cancelCaptures;
    static std::atomic<bool> m_closingAll;
};
