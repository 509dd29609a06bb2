#pragma once
// The user interface's end of the UI link: one TCP connection to the plugin, the authentication
// with the version check, the decoding of everything the plugin sends, and QString writers for
// what the view models send.
//
// Threads: frames arrive on the runtime's I/O thread and are carried over whole to this object's
// thread, the GUI thread, in arrival order; there the shared decoder reads each one and calls the
// handler, which acts on the view models, the mirror and its own signals. Nothing on the I/O thread
// touches a QObject. Frames that were still on their way when the GUI thread closed the link
// belong to the closed link and are dropped.

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/TarvelinVersion.h"
#include "common/TCPBufferedConnection.h"
#include "protocol/SATCListEntry.h"
#include "protocol/VembrelUIProtocol.h"

namespace yarvik
{
class SimulatorData;
}
class ExternalUIConfiguration;
class UILinkEffects;
enum class LinkSound;
#include "yarvik/link/UiAudioDevice.h"

class ExternalInterfaceNetworkClient : public QObject,
                                       public TCPBufferedConnection,
                                       public VembrelUIProtocol,
                                       public std::enable_shared_from_this<ExternalInterfaceNetworkClient>
{
    Q_OBJECT
public:
    enum State
    {
        IDLE = 0,
        CONNECTING = 1,
        CONNECTED = 2,
        AUTHENTICATING = 3,
        ESTABLISHED = 4
    };
    Q_ENUM(State)
    Q_PROPERTY(State state READ state WRITE setState)

    // The only plugin version this program talks to.
    static constexpr const char* RequiredPluginVersion = TarvelinVersion;

    explicit ExternalInterfaceNetworkClient(QObject* parent = nullptr);
    ~ExternalInterfaceNetworkClient() override;

    // Whom the decoded messages go to. Any of them may be missing; their part is then skipped.
    void setEffects(UILinkEffects* effects) { m_effects = effects; }
    void setSimulatorData(yarvik::SimulatorData* simulatorData) { m_simulatorData = simulatorData; }
    void setConfiguration(ExternalUIConfiguration* configuration) { m_configuration = configuration; }
    // The plugin's port (4827 unless the settings say otherwise).
    void setPort(quint16 port) { m_port = port; }

    // Only in IDLE: starts connecting to the IPv4 literal and reports CONNECTED at once, unless the
    // I/O thread has already reported the outcome. Anything that is not an IPv4 literal is
    // reported through error() and leaves the link IDLE.
    Q_INVOKABLE void connectToHost(const QString& ipv4);
    // In CONNECTING to ESTABLISHED: closes the link (IDLE) and forgets the simulator type.
    Q_INVOKABLE void disconnectFromHost();
    // The key sent in the next authentication. A secret: never logged.
    void setAuthorizationKey(const QString& key);
    State state() const { return m_state.load(); }
    void setState(State state);

    // Breaks the link between this object and its TCP client at program end (after the I/O
    // thread stopped), so both are freed.
    void releaseTcpClient();

    // Writers: one for every message and datum a user interface sends, named as in the catalogue
    // (UILinkCatalogueTable.h). Text arguments may be QString, sent as UTF-8; the others pass on
    // unchanged. Dropped while no connection is up.
#define YARVIK_LINK_WRITER(NAME, ID, DIRECTION, ...)                                           \
    TARVELIN_UILINK_IF_UI_SENDS_##DIRECTION(template <typename... Arguments> void Send_##NAME( \
        const Arguments&... arguments) const { VembrelUIProtocol::Send_##NAME(toWire(arguments)...); })
    TARVELIN_UILINK_MESSAGES(YARVIK_LINK_WRITER)
    TARVELIN_UILINK_DATUMS(YARVIK_LINK_WRITER)
#undef YARVIK_LINK_WRITER

    // ITCPConnection / TCPBufferedConnection.
    std::shared_ptr<ITCPConnection> Create() override;
    void OnStateChanged(ConnectionState state) override;
    void OnConnected() override;
    void OnDisconnected() override;
    void OnError(const std::string& message) override;
    void OnBufferReceived(uint8_t* payload, uint32_t length) override;

    // Carries one payload over to the GUI thread (I/O thread), unless this program closed the
    // link; the shared decoder reads it there and calls the handlers below.
    void HandleBuffer(const uint8_t* payload, uint32_t length) override;

    // The handlers of what the plugin sends, called by the shared decoder on the GUI thread with
    // fields it has read and checked; texts become QString here.
    void On_SV_AUTHENTICATION_RESPONSE(bool accepted, const std::string& version, SimulatorType type) override;
    void On_CL_PONG(uint64_t seconds) override;
    void On_SV_ACTIVE_FREQ_TEXT_MESSAGE(const std::string& message, const std::string& sender) override;
    void On_SV_PRIVATE_MESSAGE(const std::string& message, const std::string& sender) override;
    void On_SV_WALLOP_MESSAGE(const std::string& message, const std::string& sender) override;
    void On_SV_BROADCAST_MESSAGE(const std::string& message, const std::string& sender) override;
    void On_SV_ATIS_MESSAGE(const std::string& text) override;
    void On_SV_ERROR_MESSAGE(const std::string& message, const std::string& sender) override;
    void On_SV_ATC_LIST(ATCStationList& stations) override;
    void On_SV_SELCAL(const std::string& code, const std::string& station, uint32_t kHz) override;
    void On_SV_AIRPORT_ATC(const std::string& callsign) override;
    void On_SV_AUDIO_DEVICES(const AudioDeviceList& inputs, const AudioDeviceList& outputs) override;
    void On_SV_AUDIO_LOCAL_TEST(bool on) override;

    // One handler for every datum the plugin sends (UILinkCatalogueTable.h).
#define YARVIK_PLUGIN_SENT_DATUM(NAME, ID, DIRECTION, AUDIENCE, MINIMUM, PARAMETERS, ...) \
    TARVELIN_UILINK_IF_PLUGIN_SENDS_##DIRECTION(void On_##NAME PARAMETERS override;)
    TARVELIN_UILINK_DATUMS(YARVIK_PLUGIN_SENT_DATUM)
#undef YARVIK_PLUGIN_SENT_DATUM

signals:
    void atcListReceived(QList<SATCListEntry> atcList);
    // The devices are children of this object until a receiver takes them (setParent).
    void inputAudioDevicesReceived(QList<UiAudioDevice*> devices);
    void outputAudioDevicesReceived(QList<UiAudioDevice*> devices);
    void stateChanged();
    void error(QString errorMessage);
    // The plugin's connect to the network ended: opened (true) or failed (false). The plugin
    // tells the pilot why a connect failed in the frequency window.
    void networkConnectOutcome(bool connected);
    // The plugin's session logged in to the network (it names the callsign it flies as).
    void networkLoggedIn();
    // The plugin's session ended (or the link to the plugin did): the status is disconnected.
    void networkEnded();
    // A line the plugin reports as an error (a failed connect, a broken session); GUI thread.
    void networkErrorReported(QString message);
    // The plugin's notice about the link itself (it listens on this computer only, and why); GUI
    // thread.
    void linkNotice(QString message);

private:
    // A line in the frequency log and a sound: what several of the plugin's messages do.
    void logWithSound(const QString& source, const QString& text, const QString& color, LinkSound sound);
    // A writer's argument as the link takes it: QString as UTF-8, anything else unchanged.
    static std::string toWire(const QString& text) { return text.toStdString(); }
    template <typename T>
    static const T& toWire(const T& value)
    {
        return value;
    }
    // Runs `effect` on the GUI thread after everything queued before it; dropped when the GUI
    // thread closed the link meanwhile (or, given the link's generation, had closed it before).
    void post(std::function<void()> effect);
    void post(quint64 generation, std::function<void()> effect);
    // The part of a state change that touches QObjects; GUI thread.
    void announceState(State state);
    // Moves to `state` unless the link is IDLE (a late reply of a closed link changes nothing);
    // GUI thread.
    void advanceState(State state);
    // Whether a payload is the position datum's, which the plugin repeats unchanged.
    static bool isPositionFrame(const std::string& frame);
    bool onGuiThread() const;

    std::atomic<State> m_state{IDLE};
    mutable QMutex m_keyMutex;
    QString m_authorizationKey;  // guarded by m_keyMutex: read on the I/O thread
    quint16 m_port;
    // Counts links the GUI thread closed: frames and effects the I/O thread queued before are dropped.
    std::atomic<quint64> m_generation{0};
    // The position frame last queued to the GUI thread, and the link it came on (I/O thread).
    std::string m_lastPosition;
    quint64 m_lastPositionGeneration = ~quint64(0);
    // False once this program closed the link: the rest of its frames are ignored.
    std::atomic<bool> m_acceptFrames{false};
    UILinkEffects* m_effects = nullptr;
    yarvik::SimulatorData* m_simulatorData = nullptr;
    ExternalUIConfiguration* m_configuration = nullptr;
    // The network status last reported by the plugin (GUI thread).
    uint8_t m_networkStatus = WireValue(ConnectionState::Disconnected);
};

Q_DECLARE_METATYPE(SATCListEntry)
