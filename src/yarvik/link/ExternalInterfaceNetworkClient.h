#pragma once
// The user interface's end of the UI link: one TCP connection to the plugin, the authentication
// with the version check, the decoding of everything the plugin sends, and QString writers for
// what the view models send.
//
// Threads: frames are decoded on the runtime's I/O thread; what each one does (view-model calls,
// mirror updates, signals) is carried over to this object's thread, the GUI thread, in arrival
// order. Nothing on the I/O thread touches a QObject. Effects that were still on their way when
// the GUI thread closed the link belong to the closed link and are dropped.

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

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

    // Decodes one payload with the shared decoder (I/O thread), unless this program closed the link.
    void HandleBuffer(const uint8_t* payload, uint32_t length) override;

    // The decoded messages (I/O thread): each queues what it does to the GUI thread. Those of
    // YARVIK_GUI_THREAD_MESSAGES only carry their fields over, texts as QString, to the member of
    // the same name below.
#define YARVIK_GUI_THREAD_MESSAGES(X)                                                                             \
    X(On_SV_ACTIVE_FREQ_TEXT_MESSAGE, (const std::string& message, const std::string& sender), (message, sender)) \
    X(On_SV_PRIVATE_MESSAGE, (const std::string& message, const std::string& sender), (message, sender))          \
    X(On_SV_WALLOP_MESSAGE, (const std::string& message, const std::string& sender), (message, sender))           \
    X(On_SV_BROADCAST_MESSAGE, (const std::string& message, const std::string& sender), (message, sender))        \
    X(On_SV_ATIS_MESSAGE, (const std::string& text), (text))                                                      \
    X(On_SV_ERROR_MESSAGE, (const std::string& message, const std::string& sender), (message, sender))            \
    X(On_SV_SELCAL, (const std::string& code, const std::string& station, uint32_t kHz), (code, station, kHz))    \
    X(On_SV_AIRPORT_ATC, (const std::string& callsign), (callsign))
#define YARVIK_GUI_THREAD_MESSAGE(HANDLER, PARAMETERS, ARGUMENTS) void HANDLER PARAMETERS override;
    YARVIK_GUI_THREAD_MESSAGES(YARVIK_GUI_THREAD_MESSAGE)
#undef YARVIK_GUI_THREAD_MESSAGE
    void On_SV_AUTHENTICATION_RESPONSE(bool accepted, const std::string& version, SimulatorType type) override;
    void On_CL_PONG(uint64_t seconds) override;
    void On_SV_ATC_LIST(ATCStationList& stations) override;
    void On_SV_AUDIO_DEVICES(const AudioDeviceList& inputs, const AudioDeviceList& outputs) override;
    void On_SV_AUDIO_LOCAL_TEST(bool on) override;
    // The value goes to the GUI thread whole; On_DATUM(quint16, QString) reads its fields there.
    void On_DATUM(uint16_t datum, const std::string& value) override;

    // What the messages do; GUI thread.
    void On_SV_AUTHENTICATION_RESPONSE(bool accepted, const QString& version);
    void On_SV_ACTIVE_FREQ_TEXT_MESSAGE(const QString& message, const QString& sender);
    void On_SV_PRIVATE_MESSAGE(const QString& message, const QString& sender);
    void On_SV_WALLOP_MESSAGE(const QString& message, const QString& sender);
    void On_SV_BROADCAST_MESSAGE(const QString& message, const QString& sender);
    void On_SV_ATIS_MESSAGE(const QString& text);
    void On_SV_ERROR_MESSAGE(const QString& message, const QString& sender);
    void On_SV_ATC_LIST(const QList<SATCListEntry>& stations);
    void On_SV_SELCAL(const QString& code, const QString& station, quint32 kHz);
    void On_SV_AIRPORT_ATC(const QString& callsign);
    void On_SV_AUDIO_DEVICES(const QList<UiAudioDevice*>& inputs, const QList<UiAudioDevice*>& outputs);
    void On_DATUM_ZARN_NETWORK_STATUS(uint8_t status) override;
    // Reads a datum value by the user interface's field rules and acts on it.
    virtual void On_DATUM(quint16 datum, const QString& value);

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
    // A decoded field as the GUI thread takes it: texts as QString, anything else unchanged.
    static QString toGui(const std::string& text) { return QString::fromStdString(text); }
    template <typename T>
    static T toGui(const T& value)
    {
        return value;
    }
    template <typename... T>
    static auto guiFields(const T&... values)
    {
        return std::make_tuple(toGui(values)...);
    }

    // Runs `effect` on the GUI thread after everything queued before it; dropped when the GUI
    // thread closed the link meanwhile.
    void post(std::function<void()> effect);
    // The part of a state change that touches QObjects; GUI thread.
    void announceState(State state);
    // Moves to `state` unless the link is IDLE (a late reply of a closed link changes nothing).
    void advanceState(State state);
    bool onGuiThread() const;

    std::atomic<State> m_state{IDLE};
    mutable QMutex m_keyMutex;
    QString m_authorizationKey;  // guarded by m_keyMutex: read on the I/O thread
    quint16 m_port;
    // Counts links the GUI thread closed: effects the I/O thread queued before are dropped.
    std::atomic<quint64> m_generation{0};
    // The position text last queued to the GUI thread, and the link it came on (I/O thread).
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
