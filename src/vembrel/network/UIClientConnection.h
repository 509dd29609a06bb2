#pragma once
// The plugin's side of one user-interface connection on the UI link; its server's registry
// (UILinkRegistry) holds it while it is open. A connection speaks only
// after the right key: until then it may send the authentication message and pings, nothing else,
// in short frames, and only for a while; and only so many such connections may be open at once.
// A wrong key closes the connection; the server's gate holds off addresses that keep trying and
// keeps the log of such strangers short.

#include "common/TCPBufferedConnection.h"
#include "protocol/VembrelUIProtocol.h"
#include "vembrel/network/PttKeyCapture.h"
#include "vembrel/network/UILinkGate.h"
#include "vembrel/network/UILinkLimits.h"
#include "vembrel/network/UILinkRegistry.h"
#include "vembrel/network/UILinkRelinkGrace.h"
#include "vembrel/network/UILinkServices.h"

#include <asio.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PilotSettings;
class ZARNConnection;

class UIClientConnection : public TCPBufferedConnection,
                           public VembrelUIProtocol,
                           public std::enable_shared_from_this<UIClientConnection>
{
public:
    // Connections made by Create (the server's prototype) inherit the limits, the services (the
    // registry among them, which must be given), the gate and the relink grace; without a gate the
    // connection makes its own, without a grace the last-interface rule never waits.
    UIClientConnection(UILinkLimits limits, UILinkServices services, std::shared_ptr<UILinkGate> gate = nullptr,
                       std::shared_ptr<UILinkRelinkGrace> relinkGrace = nullptr);
    UIClientConnection(UILinkLimits limits, UILinkServices services, std::shared_ptr<UILinkGate> gate,
                       std::shared_ptr<UILinkRelinkGrace> relinkGrace, uint64_t generation);
    ~UIClientConnection() override;

    // ITCPConnection
    std::shared_ptr<ITCPConnection> Create() override;
    void OnStateChanged(ConnectionState state) override;
    void OnConnected() override;
    void OnDisconnected() override;
    void OnError(const std::string& message) override;
    void OnDataReceived(uint8_t* data, uint32_t length) override;
    void OnBufferReceived(uint8_t* payload, uint32_t length) override;
    uint32_t MaxFrameLength() const override;
    void OnFrameTooLong(uint32_t length, uint32_t limit) override;
    void OnSendQueueOverflow(const std::string& peer, size_t queued, size_t limit) override;

    bool IsAuthenticated() const { return m_authenticated.load(); }
    // The peer's address, as the gate knows it; read from the socket when the connection opens.
    void SetPeerAddress(std::string address) { m_peerAddress = std::move(address); }

    // Handlers of every message and datum a user interface may send. The ping's answer is not one
    // of them: the plugin sends it, and a user interface sending it is refused before any handler.
#define TARVELIN_UI_SENT_MESSAGE(NAME, ID, DIRECTION, AUDIENCE, HANDLER, PARAMETERS, ...) \
    TARVELIN_UILINK_IF_ONLY_UI_SENDS_##DIRECTION(void HANDLER PARAMETERS override;)
#define TARVELIN_UI_SENT_DATUM(NAME, ID, DIRECTION, AUDIENCE, MINIMUM, PARAMETERS, ...) \
    TARVELIN_UILINK_IF_UI_SENDS_##DIRECTION(void On_##NAME PARAMETERS override;)
    TARVELIN_UILINK_MESSAGES(TARVELIN_UI_SENT_MESSAGE)
    TARVELIN_UILINK_DATUMS(TARVELIN_UI_SENT_DATUM)
#undef TARVELIN_UI_SENT_MESSAGE
#undef TARVELIN_UI_SENT_DATUM

    // Closes every connection of `registry` and the prototypes they come from: a message being
    // handled is finished, none is handled after, none of them is admitted any more (the last-UI
    // rule does not apply) and the key captures end. When it returns, no handler of these
    // connections runs or will run: what they use may go. Not on the I/O thread or in a handler.
    static void CloseAllAndJoin(UILinkRegistry& registry);

    // Broadcasts reach a connection once the answer to its key is on its way.
    bool HearsBroadcasts() const { return m_hearsBroadcasts.load(); }

private:
    void SendSnapshot();
    // Where the pilot's choices are applied and stored, or null.
    PilotSettings* Pilot() const;
    // The network session, or null.
    std::shared_ptr<ZARNConnection> Session() const;
    void StartKeyCapture();
    // The last interface has gone: the network session and voice end.
    static void RunLastInterfaceRule(const UILinkServices& services);
    vembrel::SimulatorData& Sim() const { return *m_services.simulator; }
    void StartAuthenticationTimer();
    void CancelAuthenticationTimer();
    // Closes the connection once the answer queued before has gone out.
    void CloseAfterAnswer();
    // How this connection stands before its key, from what it has sent so far, read or not.
    UILinkGate::Waiting AsWaiting(std::chrono::steady_clock::time_point now);
    // Closed by CloseAllAndJoin: nothing of this connection is handled any more.
    bool IsShutDown() const { return m_generation < m_registry.ClosedGeneration(); }

    // The registry closes every connection of an earlier generation than its own count.
    const uint64_t m_generation;
    std::atomic<bool> m_authenticated{false};
    // Set once the key's answer is on its way: broadcasts reach a connection only after that answer.
    std::atomic<bool> m_hearsBroadcasts{false};
    std::atomic<bool> m_open{false};
    const UILinkLimits m_limits;
    const UILinkServices m_services;
    UILinkRegistry& m_registry;
    const std::shared_ptr<UILinkGate> m_gate;
    const std::shared_ptr<UILinkRelinkGrace> m_relinkGrace;
    // The plugin closed this link because its interface read too slowly.
    std::atomic<bool> m_closedForSlowness{false};
    std::string m_peerAddress;                               // I/O thread, from OnConnected on
    std::chrono::steady_clock::time_point m_waitingSince{};  // I/O thread: when OnConnected let it in
    std::mutex m_keyWatchMutex;
    UILinkKeyFrameWatch m_keyWatch;  // what came before the key, against the key's frame
    bool m_refused = false;          // I/O thread: a wrong key was answered; the rest is ignored
    std::mutex m_timerMutex;         // the timer is started, cancelled and destroyed from several threads
    asio::steady_timer m_authenticationTimer;

    PttKeyCapture m_keyCapture;
};
