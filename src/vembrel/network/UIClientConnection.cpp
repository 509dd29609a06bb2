/*
 * Serves one user interface linked to the plugin over TCP, from its admission to its
 * disconnection. OnConnected asks the shared gate and registers the connection, which then has a
 * limited time to send the key. Until the key is accepted only the key and pings are handled;
 * afterwards the interface gets a snapshot of the state, and its messages become requests to the
 * simulator, voice, the settings or the network session. Message handling and the end of the last
 * interface run under the registry's handling lock. When the last interface goes, the network
 * session is closed, at once or after a grace period.
 */
#include "vembrel/network/UIClientConnection.h"

#include "common/ASIOCore.h"
#include "common/LogUtility.h"
#include "common/TCPClient.h"
#include "common/ValueRange.h"
#include "protocol/UILinkCatalogue.h"
#include "protocol/UILinkDefaults.h"
#include "vembrel/core/ATCList.h"
#include "vembrel/core/IHubNetwork.h"
#include "vembrel/core/IPreviewAircraft.h"
#include "vembrel/core/IUIBroadcaster.h"
#include "vembrel/core/IUILinkSettings.h"
#include "vembrel/core/IVoiceManager.h"
#include "vembrel/core/PilotSettings.h"
#include "vembrel/core/PushToTalkKey.h"
#include "vembrel/core/RadioSelection.h"
#include "vembrel/core/SettingsTable.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/TextMessageManager.h"
#include "vembrel/core/VoiceRequests.h"
#include "vembrel/network/ZARNConnection.h"

namespace
{
// Compares every byte of the expected key whatever the given one holds, so the time taken tells
// nothing about how much of a guess was right.
bool SameKey(const std::string& given, const std::string& expected)
{
    // The length is part of the comparison because the loop stops at the expected size: without it
    // "abcd" would match an expected "abc". The volatile keeps the compiler from leaving the loop
    // early once a difference is known.
    volatile unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        difference = difference | (g ^ static_cast<unsigned char>(expected[i]));
    }
    return difference == 0;
}

// Before the key is accepted, only the key itself and a ping get through to the handlers.
bool MayAnswerUnauthenticated(uint16_t id)
{
    return id == VembrelUIProtocol::CL_AUTHENTICATION || id == VembrelUIProtocol::CL_PING;
}
}

// Builds the first connection, which takes the registry's current generation. The registry, voice,
// ATC list, text and broadcaster services must be set, as they are used without a check; settings,
// network and preview may be null.
UIClientConnection::UIClientConnection(UILinkLimits limits, UILinkServices services, std::shared_ptr<UILinkGate> gate,
                                       std::shared_ptr<UILinkRelinkGrace> relinkGrace)
    : UIClientConnection(limits, services, std::move(gate), std::move(relinkGrace),
                         services.registry->ClosedGeneration())
{
}

UIClientConnection::UIClientConnection(UILinkLimits limits, UILinkServices services, std::shared_ptr<UILinkGate> gate,
                                       std::shared_ptr<UILinkRelinkGrace> relinkGrace, uint64_t generation)
    : m_generation(generation), m_limits(limits), m_services(services), m_registry(*services.registry),
      m_gate(gate ? std::move(gate) : std::make_shared<UILinkGate>(limits)), m_relinkGrace(std::move(relinkGrace)),
      m_authenticationTimer(ASIOCore_IOContext())
{
    SetConnection(this);
}

UIClientConnection::~UIClientConnection() = default;

std::shared_ptr<ITCPConnection> UIClientConnection::Create()
{
    // The generation is passed on, not read again, so a connection made after the registry was
    // closed still carries the old number and can be recognised as outdated.
    return std::make_shared<UIClientConnection>(m_limits, m_services, m_gate, m_relinkGrace, m_generation);
}

PilotSettings* UIClientConnection::Pilot() const
{
    return m_services.settings ? &m_services.settings->Pilot() : nullptr;
}

// Fetched anew for each use and possibly null, so handlers test it before they act.
std::shared_ptr<ZARNConnection> UIClientConnection::Session() const
{
    return m_services.network ? m_services.network->Session() : nullptr;
}

void UIClientConnection::OnStateChanged(ConnectionState) {}

void UIClientConnection::OnError(const std::string& message)
{
    // A stranger's failed connections are counted, not logged one by one.
    if (m_authenticated)
        sLog->Warn("UI Client from %s: %s", m_peerAddress.c_str(), message.c_str());
    else
        m_gate->Refuse(m_peerAddress, UILinkGate::Refusal::Lost);
}

// Admits the connection in three steps: the gate judges the address, the registry's lock covers
// the choice among the waiting connections, and the authentication timer starts only for one that
// was let in. A refused connection leaves m_open false, which tells OnDisconnected that there is
// nothing to remove.
void UIClientConnection::OnConnected()
{
    // The address is read first because every later refusal is counted under it.
    if (auto client = GetClient())
    {
        m_peerAddress = client->GetRemoteAddress();
        client->SetMaxQueuedBytes(m_limits.maxQueuedBytes);
    }
    if (!m_gate->Admit(m_peerAddress))
    {
        if (auto client = GetClient())
            client->Disconnect();
        return;
    }
    {
        // The watch must be ready before the connection enters the registry: from then on another
        // connection's OnConnected may judge this one.
        std::lock_guard<std::mutex> lock(m_keyWatchMutex);
        m_keyWatch = UILinkKeyFrameWatch(m_services.settings ? m_services.settings->GetUILinkKey() : std::string());
    }
    std::shared_ptr<UIClientConnection> makesRoom;  // closed to make room
    m_registry.WithConnections([&](std::vector<UIClientConnection*>& connections) {
        // Checked under the registry's lock, which CloseAll closes under: a connection is either
        // in the list it closes or refused here.
        if (IsShutDown())
            return;
        // Every waiting connection is judged by what it has sent, including what no read has taken
        // yet, so that the choice does not depend on how far the I/O thread has got.
        const auto now = std::chrono::steady_clock::now();
        std::vector<UIClientConnection*> waiting;  // the registry is in the order of connecting
        std::vector<UILinkGate::Waiting> judged;
        for (UIClientConnection* c : connections)
        {
            // Authenticated interfaces and those already refused do not compete for the waiting
            // places.
            if (c->m_authenticated || c->m_refused)
                continue;
            waiting.push_back(c);
            judged.push_back(c->AsWaiting(now));
        }
        // The gate answers with an index into the judged list. Both lists are filled in the same
        // pass, so the same index finds the connection in the waiting list.
        const auto admission = UILinkGate::Admit(judged, AsWaiting(now), m_limits);
        if (!admission.admitted)
            return;
        // The shared pointer keeps the chosen connection alive after the lock is released. It is
        // empty if that connection is already being destroyed, and then there is nothing left to
        // close.
        if (admission.closes)
            makesRoom = waiting[*admission.closes]->weak_from_this().lock();
        // Set before m_open, since AsWaiting reads the start time only once m_open is true.
        m_waitingSince = now;
        m_open = true;
        connections.push_back(this);
    });
    // Outside the registry's lock: a disconnection calls back into OnDisconnected.
    if (makesRoom)
    {
        m_gate->Refuse(makesRoom->m_peerAddress, UILinkGate::Refusal::MadeRoom);
        if (auto client = makesRoom->GetClient())
            client->Disconnect();
    }
    // Reached both when the gate found no room and when the plugin was shutting down under the
    // lock.
    if (!m_open)
    {
        m_gate->Refuse(m_peerAddress, UILinkGate::Refusal::Connection);
        if (auto client = GetClient())
            client->Disconnect();
        return;
    }
    StartAuthenticationTimer();
}

// Undoes what OnConnected set up, then decides what the departure means for the network session.
// The timer and the key capture are ended first, for refused connections too.
void UIClientConnection::OnDisconnected()
{
    CancelAuthenticationTimer();
    m_keyCapture.End();
    // The exchange lets a single call pass, so the removal below cannot run twice for one
    // connection.
    if (!m_open.exchange(false))
        return;  // refused at the door: never registered
    if (m_authenticated)
        sLog->Info("UI Client disconnected");
    // Outside the registry's lock: ending the session broadcasts its state.
    if (!m_registry.Remove(this))
        return;
    // Waits for a message being handled to finish, so the session is not closed in the middle of a
    // handler. The lock is recursive, so a thread that is already handling a message can come
    // through here.
    std::lock_guard<std::recursive_mutex> handling(m_registry.Handling());
    if (IsShutDown())
        return;
    // Only a link closed for reading too slowly gets the grace period, and only if there is one;
    // in the other cases the session ends now.
    if (!m_closedForSlowness || !m_relinkGrace)
    {
        RunLastInterfaceRule(m_services);
        return;
    }
    // The plugin closed it, the pilot did not leave: the interface may link again meanwhile.
    sLog->Info("UI link: the last user interface was closed for reading too slowly; the network session waits "
               "%lld s for one to link again",
               static_cast<long long>(m_relinkGrace->Length().count() / 1000));
    // Captures the services and the generation by value and not this connection, which may be
    // destroyed before the grace period ends.
    m_relinkGrace->Start([services = m_services, generation = m_generation] {
        UILinkRegistry& registry = *services.registry;
        std::lock_guard<std::recursive_mutex> handling(registry.Handling());
        // Judged again when the time is up, under the handling lock: a raised generation means the
        // plugin is closing, and a registry with any connection means the session has an interface
        // again.
        if (generation < registry.ClosedGeneration() || registry.Count() > 0)
            return;  // closing down, or an interface linked again
        RunLastInterfaceRule(services);
    });
}

// Closes the network session, then voice, and tells the pilot in the simulator, where the message
// can still be seen without an interface. A session that is not connected is left alone, so no
// message appears then. It is static because the grace timer calls it without a connection.
void UIClientConnection::RunLastInterfaceRule(const UILinkServices& services)
{
    auto session = services.network ? services.network->Session() : nullptr;
    if (!session || session->GetState() != TCPClient::Connected)
        return;
    if (auto client = session->GetClient())
        client->Disconnect();
    services.voice->Disconnect();
    services.text->DisplaySimMessage("Lost communication with UI. Closing ZARN connection.", "red");
}

// Sums up a waiting connection for the gate's choice. A newcomer judged by its own OnConnected is
// not open yet, so it never counts as having had its chance.
UILinkGate::Waiting UIClientConnection::AsWaiting(std::chrono::steady_clock::time_point now)
{
    UILinkGate::Waiting w;
    w.address = m_peerAddress;
    w.hadItsChance = m_open && now - m_waitingSince >= m_limits.keyGrace;
    w.knownAddress = m_gate->KeyGivenFrom(m_peerAddress);
    // Held until the judgement is made, so that Feed on another thread cannot move the watch
    // between the size asked for and the bytes judged.
    std::lock_guard<std::mutex> lock(m_keyWatchMutex);
    uint8_t unread[64];
    const auto client = GetClient();
    // Looks at the unread bytes without taking them, so the normal read still gets them. It asks
    // for no more than the watch still needs and at most the 64 bytes of the buffer; without a
    // client it judges what was fed so far.
    const size_t n = client ? client->PeekUnread(unread, std::min(sizeof unread, m_keyWatch.Outstanding())) : 0;
    w.progress = m_keyWatch.Judge(unread, n);
    return w;
}

void UIClientConnection::OnDataReceived(uint8_t* data, uint32_t length)
{
    // The watch sees the raw bytes before the base class cuts them into frames, so even an
    // unfinished key frame counts as progress. Once the key is accepted it is no longer fed.
    if (!m_authenticated)
    {
        std::lock_guard<std::mutex> lock(m_keyWatchMutex);
        m_keyWatch.Feed(data, length);
    }
    TCPBufferedConnection::OnDataReceived(data, length);
}

uint32_t UIClientConnection::MaxFrameLength() const
{
    // Asked again as the link goes on, so the larger limit applies as soon as the key is accepted.
    return m_authenticated ? kMaxFrameLength : m_limits.maxUnauthenticatedFrame;
}

void UIClientConnection::StartAuthenticationTimer()
{
    // A weak pointer, so that a pending timer does not keep a closed connection alive.
    std::weak_ptr<UIClientConnection> weak = weak_from_this();
    // Starting and cancelling may come from different threads, and an asio timer must not be used
    // by two at once.
    std::lock_guard<std::mutex> lock(m_timerMutex);
    m_authenticationTimer.expires_after(m_limits.authenticationTimeout);
    m_authenticationTimer.async_wait([weak](const std::error_code& error) {
        if (error)
            return;  // cancelled: authenticated or gone
        // Checked again here because cancel cannot stop a handler that is already queued: the key
        // may have been accepted just as the time ran out.
        if (auto self = weak.lock(); self && !self->m_authenticated && self->m_open)
        {
            self->m_gate->Refuse(self->m_peerAddress, UILinkGate::Refusal::TimedOut);
            if (auto client = self->GetClient())
                client->Disconnect();
        }
    });
}

void UIClientConnection::CancelAuthenticationTimer()
{
    std::lock_guard<std::mutex> lock(m_timerMutex);
    m_authenticationTimer.cancel();
}

void UIClientConnection::OnFrameTooLong(uint32_t length, uint32_t limit)
{
    if (m_authenticated)
        TCPBufferedConnection::OnFrameTooLong(length, limit);
    else
        m_gate->Refuse(m_peerAddress, UILinkGate::Refusal::LongFrame);
}

void UIClientConnection::OnSendQueueOverflow(const std::string& peer, size_t queued, size_t limit)
{
    // A stranger that asks and never reads is counted with the other strangers, not logged.
    if (!m_authenticated)
    {
        m_gate->Refuse(m_peerAddress, UILinkGate::Refusal::Lost);
        return;
    }
    // Read by OnDisconnected, which then gives the interface time to link again instead of ending
    // the network session at once. It must be set before the link closes.
    m_closedForSlowness = true;
    sLog->Warn("UI Client from %s reads too slowly: %zu bytes would wait to be sent to it, more than the %zu allowed "
               "(setting %s); closing the link",
               peer.c_str(), queued, limit, Settings::kUILinkMaxQueuedBytes.key);
}

void UIClientConnection::CloseAfterAnswer()
{
    // Set before the close is posted: messages arriving meanwhile are dropped by OnBufferReceived,
    // and OnConnected no longer counts this connection as waiting.
    m_refused = true;
    // The answer waits on the client's strand, which the I/O context runs after this handler; the
    // close goes round the context's queue twice, so that it comes after the answer's write.
    std::weak_ptr<TCPClient> weak = GetClient();
    asio::post(ASIOCore_IOContext(), [weak] {
        asio::post(ASIOCore_IOContext(), [weak] {
            if (auto client = weak.lock())
                client->Disconnect();
        });
    });
}

// Filters each complete frame before it is dispatched. The handling lock is taken first, so the
// checks and the handler see one state and messages of different interfaces do not run side by
// side.
void UIClientConnection::OnBufferReceived(uint8_t* payload, uint32_t length)
{
    std::lock_guard<std::recursive_mutex> handling(m_registry.Handling());
    if (m_refused || IsShutDown())
        return;  // after a wrong key, or the plugin is closing the link
    // Too short for a message number; reading it would go past the payload.
    if (length < 2)
        return;
    // The number is little-endian: the bytes 0x34 0x12 give 0x1234.
    const uint16_t id = static_cast<uint16_t>(payload[0] | (payload[1] << 8));
    if (!m_authenticated && !MayAnswerUnauthenticated(id))
    {
        // The message is counted and dropped, but the link is not closed here; the key may still
        // follow until the timer ends the wait.
        m_gate->Refuse(m_peerAddress, UILinkGate::Refusal::MessageBeforeKey);
        return;
    }
    // Messages that travel from the plugin to a user interface: a user interface sending one must
    // not change anything here.
    if (UILinkCatalogue::OnlyThePluginSends(id))
    {
        sLog->Warn("UI Client sent plugin-side message 0x%04x; dropped", id);
        return;
    }
    HandleBuffer(payload, length);
}

// ---------------------------------------------------------------- closing

void UIClientConnection::CloseAllAndJoin(UILinkRegistry& registry)
{
    std::vector<std::shared_ptr<UIClientConnection>> capturing;
    registry.ForEach([&capturing](UIClientConnection* c) {
        if (auto connection = c->weak_from_this().lock())
            capturing.push_back(connection);
    });
    registry.CloseAll();
    // Done outside ForEach, after the links are closed.
    for (auto& connection : capturing)
        connection->m_keyCapture.End();
}

// ---------------------------------------------------------------- authentication

void UIClientConnection::On_CL_AUTHENTICATION(const std::string& key)
{
    // The key is a secret: its value never reaches the log, and a wrong one is only counted (the
    // gate logs a summary per address), so that guessing cannot fill the log.
    const std::string expected = m_services.settings ? m_services.settings->GetUILinkKey() : std::string();
    // An empty expected key, from missing settings or an unset one, refuses every attempt, an
    // empty key included. An interface that is already linked and sends a wrong key is refused in
    // the same way.
    if (expected.empty() || !SameKey(key, expected))
    {
        // The answer must be queued before the close, which CloseAfterAnswer then delays until it
        // has been written.
        Send_SV_AUTHENTICATION_RESPONSE(false);
        m_gate->Refuse(m_peerAddress, UILinkGate::Refusal::WrongKey);
        CloseAfterAnswer();
        return;
    }
    m_gate->KeyAccepted(m_peerAddress);
    // An accepted key may be sent again: it is logged only the first time, but the answer and the
    // snapshot are sent each time.
    if (!m_authenticated)
        sLog->Info("Received Authentication using Key: (%zu characters) from %s", key.size(), m_peerAddress.c_str());
    // Set before the timer is cancelled, so that a timeout handler already on its way finds it and
    // leaves the link open.
    m_authenticated = true;
    CancelAuthenticationTimer();
    // The answer comes first, before any broadcast: a user interface reads it as the answer to its key. The
    // state that follows is read after the connection hears broadcasts, so no change between the two is lost.
    Send_SV_AUTHENTICATION_RESPONSE(true);
    m_hearsBroadcasts = true;
    SendSnapshot();
    // An empty notice means there is nothing to tell. A notice follows the snapshot, so it does
    // not stand between the answer and the state.
    if (const std::string notice = m_gate->LoopbackOnlyNotice(); !notice.empty())
        Send_SV_ERROR_MESSAGE(notice, std::string(UILinkDefaults::LinkNoticeSender));
    if (m_services.settings)
        m_services.settings->RequestStateResend();
}

// Sends the current state to this interface alone, datum by datum. Parts without a source get a
// default or are left out: no session reads as disconnected with an empty callsign, no settings as
// labels off, and without voice the audio datums are not sent.
void UIClientConnection::SendSnapshot()
{
    const vembrel::SimulatorData& sim = Sim();
    Send_DATUM_XPDR_CODE_A(sim.m_xpdrCodeA);
    Send_DATUM_XPDR_MODE(sim.m_xpdrMode);
    // Both frequencies are copied when the list is built, so the station looked up and the
    // frequency sent belong to the same reading even if the radio is retuned meanwhile.
    for (const auto& [radio, kHz] : {std::pair<uint8_t, uint32_t>{1, sim.m_radioCom1Freq}, {2, sim.m_radioCom2Freq}})
    {
        const auto station = m_services.atc->getAtcStationTunedTo(kHz, sim.m_radio833);
        Send_DATUM_RADIO_DATA(radio, kHz, station ? station->callsign : std::string());
    }
    Send_DATUM_RADIO_ACTIVEINDEX(sim.m_radioActive);
    Send_DATUM_RADIO_DUAL_RECEIVE(sim.m_radioDualReceive);
    Send_DATUM_RADIO_VOLUME(1, sim.m_radioCom1Volume);
    Send_DATUM_RADIO_VOLUME(2, sim.m_radioCom2Volume);
    const auto session = Session();
    Send_DATUM_ZARN_NETWORK_STATUS(WireValue(session ? session->GetState() : ConnectionState::Disconnected));
    // After the state, which a user interface may take as the start of a session.
    if (session)
        Send_DATUM_FLIGHT_PLAN(session->ToldFlightPlan());
    const auto [latitude, longitude] = sim.GetLatLon();
    Send_DATUM_POSITION_ATTITUDE(latitude, longitude, sim.m_altitude, sim.m_pitch, sim.m_bank, sim.m_heading,
                                 sim.m_onGround, sim.m_pressureAltitude);
    PilotSettings* pilot = Pilot();
    Send_DATUM_AC_LABEL(pilot ? pilot->StoredAircraftLabel() : false);
    Send_DATUM_NETWORK_CALLSIGN(session ? session->GetCallsign() : std::string());
    // May be null while voice is not running. It is fetched once, so that both blocks using it
    // talk to the same manager.
    IVoiceManager* voice = m_services.voice->Current();
    if (voice)
    {
        Send_DATUM_AUDIO_EFFECTS(voice->effects());
        Send_DATUM_RADIO_VOICE_STATUS(voice->isConnected(), voice->isTransmittingVoice(), voice->isReceivingVoice());
        for (const auto& [radio, callsigns] : voice->emittingStations())
            Send_DATUM_AUDIO_EMITTING_STATIONS(radio, callsigns);
        Send_SV_AUDIO_LOCAL_TEST(voice->audioLocalTest());
    }
    // The same datum answers a key capture: a new interface names the key before any capture.
    if (pilot)
        Send_DATUM_AUDIO_PTT(PushToTalkKey::ForUI(pilot->StoredPttKey()));
    Send_SV_ATC_LIST(m_services.atc->atcList(false));
    // Comes last, after the state that needs no voice.
    if (voice)
        Send_SV_AUDIO_DEVICES(voice->listDevices());
}

// ---------------------------------------------------------------- commands

void UIClientConnection::On_CL_NETWORK_CONTROL(bool connect)
{
    sLog->Info("Received Network Control action = %d", connect ? 1 : 0);
    auto session = Session();
    auto client = session ? session->GetClient() : nullptr;
    if (!client)
        return;
    const ConnectionState state = client->GetState();
    if (connect && state == TCPClient::Disconnected)
    {
        // One copy feeds both the connection and voice, so the two log in with the same identity.
        const SessionCredentials credentials = session->GetCredentials();
        const std::string& ip = credentials.serverIP;
        const int port = credentials.serverPort;
        try
        {
            client->ConnectTo(ip, static_cast<uint16_t>(port & 0xFFFF));
        }
        catch (const std::exception& e)
        {
            // An address that cannot be used makes ConnectTo throw. The interface that asked is
            // told, and the return leaves voice's credentials as they were.
            sLog->Error("Cannot connect to the network server address '%s': %s", ip.c_str(), e.what());
            Send_SV_ACTIVE_FREQ_TEXT_MESSAGE(
                "Cannot connect: the server address '" + ip + "' is not a valid IPv4 address", "ZARN_SERVER");
            return;
        }
        m_services.voice->SetCredentials(credentials.vid, credentials.password, credentials.callsign);
    }
    else if (!connect && state == TCPClient::Connected)
    {
        client->Disconnect();
        m_services.voice->Disconnect();
    }
}

void UIClientConnection::On_CL_TRANSPONDER_MODE_TOGGLE()
{
    // The mode is changed at once and the simulator is asked to follow, so a second toggle flips
    // back even before it has. The request carries the new mode plus one: 1 asks for mode 0, 2 for
    // mode 1. Any mode other than 1 switches to 1.
    if (Sim().m_xpdrMode == 1)
    {
        Sim().m_xpdrMode = 0;
        Sim().m_requestXpdrMode = 1;
    }
    else
    {
        Sim().m_xpdrMode = 1;
        Sim().m_requestXpdrMode = 2;
    }
}

void UIClientConnection::On_CL_TRANSPONDER_IDENT() { Sim().m_requestXpdrIdent = true; }

void UIClientConnection::On_CL_TEXT_MESSAGE(const std::string& to, const std::string& text)
{
    // Checked before the '@' is resolved: a message without a recipient or a text is dropped
    // without a log entry.
    if (to.empty() || text.empty())
        return;
    std::string address = to;
    // A lone "@" means the frequency of the active radio, which is resolved here and not in the
    // interface.
    if (to == "@")
    {
        const uint32_t kHz = Sim().m_radioActive == 1 ? Sim().m_radioCom1Freq.load() : Sim().m_radioCom2Freq.load();
        const auto station = m_services.atc->getAtcStationByFrequency(kHz);
        // The network writes frequencies without their leading 1 (22800 for 122.800 MHz), as
        // the receiving side reads them.
        std::string frequency = std::to_string(station ? station->frequency : kHz);
        // 122800 becomes "22800" and the address "@22800". Only a six-digit number starting with 1
        // is shortened.
        if (frequency.size() == 6 && frequency[0] == '1')
            frequency.erase(0, 1);
        address = "@" + frequency;
    }
    sLog->Info("SEND_TEXT_MESSAGE: To %s: %s", address.c_str(), text.c_str());
    if (auto session = Session())
        session->Send_TextMessage(address, text);
}

void UIClientConnection::On_CL_RADIO_TUNE_FREQ(uint8_t radio, uint32_t kHz)
{
    sLog->Info("Request to set Radio %d to Freq %d", radio, static_cast<int>(kHz));
    // Checked before the request is stored, so the simulator is not asked to tune a value outside
    // the COM band. The range check comes before the radio number, and a number other than 1 or 2
    // then changes nothing.
    if (!ValueRanges::kComFrequencyKHz.Holds(kHz))
    {
        sLog->Warn("Radio tuning to %u kHz ignored: not a COM frequency", kHz);
        return;
    }
    if (radio == 1)
        Sim().m_requestRadioCom1Freq = kHz;
    else if (radio == 2)
        Sim().m_requestRadioCom2Freq = kHz;
}

void UIClientConnection::On_CL_VOICE_SERVER(const std::string& address) { m_services.voice->Connect(address); }

// Defines a handler that logs its one text and passes it on to the session, or drops it when there
// is none. LogText must hold exactly one %s, and Call must name a session method that takes a
// string.
#define UI_SESSION_REQUEST(Handler, LogText, Call)             \
    void UIClientConnection::Handler(const std::string& value) \
    {                                                          \
        sLog->Info(LogText, value.c_str());                    \
        if (auto session = Session())                          \
            session->Call(value);                              \
    }
UI_SESSION_REQUEST(On_CL_REQUEST_ATIS, "Request ATIS for %s", Send_RequestAtis)
UI_SESSION_REQUEST(On_CL_REQUEST_METAR, "Request METAR for %s", Send_RequestMetar)
UI_SESSION_REQUEST(On_CL_REQUEST_TAF, "Request TAF for %s", Send_RequestTaf)
UI_SESSION_REQUEST(On_CL_REQUEST_AIRPORT_ATC, "Request Airport ATC List for %s", Send_RequestAirportATC)
UI_SESSION_REQUEST(On_CL_WALLOP, "Sending wallop: %s", Send_Wallop)
UI_SESSION_REQUEST(On_CL_BROADCAST_MESSAGE, "Sending broadcats message: %s", Send_BroadcastMessage)
UI_SESSION_REQUEST(On_CL_REQUEST_INFO, "Request info for %s", Send_RequestInfo)
#undef UI_SESSION_REQUEST

void UIClientConnection::On_CL_REQUEST_ADD_TEST_AIRCRAFT(const std::string& callsign, const std::string& model,
                                                         double longitude, double latitude, int heading)
{
    sLog->Info("Request kiv test %s", callsign.c_str());
    // The longitude comes before the latitude in the parameters, here and in the call below; both
    // are doubles, so the compiler would not notice a swap.
    if (!ValueRanges::kLatitude.Holds(latitude) || !ValueRanges::kLongitude.Holds(longitude) ||
        !ValueRanges::kHeadingDegrees.Holds(heading))
    {
        sLog->Warn("Kiv test aircraft %s ignored: position %f %f heading %d out of range", callsign.c_str(), latitude,
                   longitude, heading);
        return;
    }
    if (m_services.preview)
        m_services.preview->CreateKivTestAircraft(callsign, model, longitude, latitude, heading);
}

void UIClientConnection::On_CL_REQUEST_DEL_TEST_AIRCRAFT(const std::string& callsign)
{
    sLog->Info("Request kiv test delete %s", callsign.c_str());
    if (m_services.preview)
        m_services.preview->DeleteKivTestAircraft(callsign);
}

void UIClientConnection::On_CL_REQUEST_AUDIO_LOCAL_TEST(bool on)
{
    IVoiceManager* voice = m_services.voice->Current();
    if (!voice)
        return;
    // The state is read back from voice before it is announced, so the interfaces are told what
    // took effect and not what was asked for. It is broadcast because other interfaces may show
    // the same switch.
    voice->setAudioLocalTest(on);
    m_services.ui->Broadcast_SV_AUDIO_LOCAL_TEST(voice->audioLocalTest());
}

void UIClientConnection::On_CL_KILL(const std::string& callsign, const std::string& reason)
{
    sLog->Info("Kill %s with reason %s", callsign.c_str(), reason.c_str());
    if (auto session = Session())
        session->Send_Kill(callsign, reason);
}

// The number in the ping is not used. A ping is answered before the key too, as OnBufferReceived
// lets it through.
void UIClientConnection::On_CL_PING(uint64_t) { Send_CL_PONG(); }

// ---------------------------------------------------------------- datums

void UIClientConnection::On_DATUM_ZARN_CREDENTIALS(const std::string& callsign, const std::string& vid,
                                                   const std::string& password, const std::string& realName,
                                                   const std::string& modelCode, bool hideRating, bool observer,
                                                   bool followMe, const std::string& serverIp, int serverPort)
{
    // Neither the password nor the real name is logged.
    sLog->Info("Received ZARN Credentials: %s - %s - %s - %d - %d - %d - %s - %d", callsign.c_str(), vid.c_str(),
               modelCode.c_str(), hideRating, observer, followMe, serverIp.c_str(), serverPort);
    auto session = Session();
    if (!session)
        return;
    // Only stores the credentials; connecting is a separate message, whose handler reads them back
    // from the session. Without a session they are dropped, so the interface has to send them
    // again.
    SessionCredentials credentials;
    credentials.callsign = callsign;
    credentials.vid = vid;
    credentials.password = password;
    credentials.realName = realName;
    credentials.kivCode = modelCode;
    credentials.hideAdmSupRating = hideRating;
    credentials.connectAsObserver = observer;
    credentials.connectAsFollowMe = followMe;
    credentials.serverIP = serverIp;
    credentials.serverPort = serverPort;
    session->SetCredentials(credentials);
}

void UIClientConnection::On_DATUM_ZARN_USE_VOICE(int mode)
{
    sLog->Info("Received ZARN Use Voice: %d", mode);
    m_services.voice->SetUseVoice(mode);
}

void UIClientConnection::On_DATUM_RADIO_ACTIVEINDEX(uint8_t radio)
{
    sLog->Info("Recv Active Radio Index: %d", radio);
    // The number is used for the simulator and for voice, so one that names no radio is dropped
    // before either hears of it.
    if (!RadioSelection::IsRadio(radio))
        return;
    Sim().m_requestRadioActive = radio;
    // Voice switches at once; the simulator on its next frame.
    if (IVoiceManager* voice = m_services.voice->Current())
        RadioSelection::Select(*voice, radio, Sim().m_radioDualReceive);
}

void UIClientConnection::On_DATUM_RADIO_DUAL_RECEIVE(bool on)
{
    sLog->Info("Recv Radio Dual Receive: %d", on);
    // The request is 1 for on and 2 for off, not the plain boolean value.
    Sim().m_requestRadioReceive = on ? 1 : 2;
    // Voice keeps the simulator's state for now: the UI data thread tells it the new one once the
    // simulator has taken it.
    if (IVoiceManager* voice = m_services.voice->Current())
        RadioSelection::SetDualReceive(*voice, Sim().m_radioActive, Sim().m_radioDualReceive);
}

void UIClientConnection::On_DATUM_XPDR_CODE_A(uint16_t code)
{
    sLog->Info("Recv XPDR Code A = %d", code);
    // A number that is no transponder code is dropped with a warning, and the earlier request
    // stays as it is.
    if (!ValueRanges::IsSquawk(code))
    {
        sLog->Warn("XPDR Code A %d ignored: not a transponder code", code);
        return;
    }
    Sim().m_requestXpdrCodeA = code;
}

// The pilot's choices are applied and stored in one place; the handlers only decode.
void UIClientConnection::On_DATUM_AC_LABEL(bool on)
{
    if (PilotSettings* pilot = Pilot())
        pilot->SetAircraftLabel(on);
}

void UIClientConnection::On_DATUM_ZARN_KIV(const std::string& modelCode)
{
    sLog->Info("Recv KIV Update = %s", modelCode.c_str());
    if (auto session = Session())
    {
        // Stored before the report is sent, because Send_PlaneInfo takes the code from the
        // session's credentials; the other way round the network would be told the old one.
        session->SetKivCode(modelCode);
        session->Send_PlaneInfo();
    }
}

void UIClientConnection::On_DATUM_RADIO_VOLUME(uint8_t radio, uint8_t volume)
{
    // Without settings the choice is neither applied nor stored; the handlers below do the same.
    if (PilotSettings* pilot = Pilot())
        pilot->SetRadioVolume(radio, volume);
}

void UIClientConnection::On_DATUM_AUDIO_INPUT(const std::string& deviceId)
{
    if (PilotSettings* pilot = Pilot())
        pilot->SetAudioDevice(PilotSettings::Device::Input, deviceId);
}

void UIClientConnection::On_DATUM_AUDIO_OUTPUT(const std::string& deviceId)
{
    if (PilotSettings* pilot = Pilot())
        pilot->SetAudioDevice(PilotSettings::Device::Output, deviceId);
}

// The text sent along is ignored: the message asks for a key to be captured, and the answer comes
// back as the same datum.
void UIClientConnection::On_DATUM_AUDIO_PTT(const std::string&) { StartKeyCapture(); }

void UIClientConnection::On_DATUM_AUDIO_EFFECTS(bool on)
{
    if (PilotSettings* pilot = Pilot())
        pilot->SetEffects(on);
}

// ---------------------------------------------------------------- push-to-talk key capture

void UIClientConnection::StartKeyCapture()
{
    // The answer comes on voice's thread, and never once the connection has closed.
    std::weak_ptr<UIClientConnection> weak = weak_from_this();
    m_keyCapture.Start(m_services.voice->Current(), [weak](const std::string& key) {
        auto self = weak.lock();
        if (!self)
            return;
        // An empty key leaves the stored one unchanged. It is still sent to the interface, which
        // would otherwise go on waiting for the capture to end.
        if (!key.empty())
            if (PilotSettings* pilot = self->Pilot())
                pilot->SetPttKey(key);
        self->Send_DATUM_AUDIO_PTT(key);
    });
}
