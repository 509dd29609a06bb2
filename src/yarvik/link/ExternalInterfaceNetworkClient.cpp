#include "yarvik/link/ExternalInterfaceNetworkClient.h"

#include <QDateTime>
#include <QMetaEnum>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QtDebug>

#include <exception>
#include <iterator>

#include "common/TCPClient.h"
#include "protocol/UILinkCatalogue.h"
#include "protocol/UILinkDefaults.h"
#include "yarvik/services/ExternalUIConfiguration.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/link/UILinkEffects.h"
#include "yarvik/link/UiAudioDevice.h"
#include "yarvik/link/UiDatumFields.h"

namespace
{
// The COM airband in kHz, 8.33 kHz channels included: a radio reports nothing else.
constexpr quint32 LowestComKHz = 118000;
constexpr quint32 HighestComKHz = 136999;

QString readText(const std::string& text)
{
    return QString::fromStdString(text);  // the link's texts are UTF-8
}

std::string utf8(const QString& text) { return text.toStdString(); }
}

ExternalInterfaceNetworkClient::ExternalInterfaceNetworkClient(QObject* parent)
    : QObject(parent), m_port(UILinkDefaults::Port)
{
    SetConnection(this);
}

ExternalInterfaceNetworkClient::~ExternalInterfaceNetworkClient() = default;

bool ExternalInterfaceNetworkClient::onGuiThread() const { return QThread::currentThread() == thread(); }

void ExternalInterfaceNetworkClient::post(std::function<void()> effect)
{
    const quint64 generation = m_generation.load();
    QMetaObject::invokeMethod(
        this,
        [this, generation, effect = std::move(effect)] {
            if (generation == m_generation.load())
                effect();
        },
        Qt::QueuedConnection);
}

std::shared_ptr<ITCPConnection> ExternalInterfaceNetworkClient::Create()
{
    return std::make_shared<ExternalInterfaceNetworkClient>();
}

void ExternalInterfaceNetworkClient::setAuthorizationKey(const QString& key)
{
    QMutexLocker lock(&m_keyMutex);
    m_authorizationKey = key;
}

void ExternalInterfaceNetworkClient::connectToHost(const QString& ipv4)
{
    if (!GetClient())
        SetClient(std::make_shared<TCPClient>(shared_from_this()));
    if (m_state.load() != IDLE)
        return;
    m_acceptFrames = true;
    setState(CONNECTING);
    try
    {
        GetClient()->ConnectTo(utf8(ipv4), m_port);
    }
    catch (const std::exception& e)
    {
        qWarning().noquote() << "Cannot connect to" << ipv4 << ":" << e.what();
        m_acceptFrames = false;
        setState(IDLE);
        emit error(QStringLiteral("Failed to connect: ") + QString::fromUtf8(e.what()));
        return;
    }
    State expected = CONNECTING;
    if (m_state.compare_exchange_strong(expected, CONNECTED))
        announceState(CONNECTED);
}

void ExternalInterfaceNetworkClient::disconnectFromHost()
{
    const State state = m_state.load();
    if (state == IDLE)
        return;
    m_acceptFrames = false;
    if (onGuiThread())
        ++m_generation;  // what the I/O thread queued for this link is void now
    // Forgotten first, so whoever sees the link IDLE also sees no simulator type.
    setSimulatorType(SIMULATOR_UNKNOWN);
    if (auto client = GetClient())
        client->Disconnect();
    setState(IDLE);
}

void ExternalInterfaceNetworkClient::releaseTcpClient()
{
    if (auto client = GetClient())
        client->SetConnectionObject(nullptr);
    SetClient(nullptr);
}

void ExternalInterfaceNetworkClient::setState(State state)
{
    if (m_state.exchange(state) == state)
        return;
    if (onGuiThread())
        announceState(state);
    else
        post([this, state] { announceState(state); });
}

void ExternalInterfaceNetworkClient::advanceState(State state)
{
    State current = m_state.load();
    do
    {
        if (current == IDLE || current == state)
            return;
    } while (!m_state.compare_exchange_weak(current, state));
    post([this, state] { announceState(state); });
}

void ExternalInterfaceNetworkClient::announceState(State state)
{
    const char* name = QMetaEnum::fromType<State>().valueToKey(state);
    qDebug().noquote() << "Vembrel / UI connection state:" << name;
    if (state == IDLE)
        On_DATUM_ZARN_NETWORK_STATUS(WireValue(ConnectionState::Disconnected));
    emit stateChanged();
}

void ExternalInterfaceNetworkClient::OnStateChanged(ConnectionState state)
{
    switch (state)
    {
    case TCPClient::Disconnected: setState(IDLE); break;
    case TCPClient::Connecting: setState(CONNECTING); break;
    case TCPClient::Connected: setState(CONNECTED); break;
    default: break;
    }
}

void ExternalInterfaceNetworkClient::OnConnected()
{
    post([] { qDebug("Connected"); });
    setState(AUTHENTICATING);
    QString key;
    {
        QMutexLocker lock(&m_keyMutex);
        key = m_authorizationKey;
    }
    VembrelUIProtocol::Send_CL_AUTHENTICATION(utf8(key));
}

void ExternalInterfaceNetworkClient::OnDisconnected() { setState(IDLE); }

void ExternalInterfaceNetworkClient::OnError(const std::string& message)
{
    const QString text = QString::fromStdString(message);
    if (onGuiThread())
        emit error(text);
    else
        post([this, text] { emit error(text); });
}

void ExternalInterfaceNetworkClient::OnBufferReceived(uint8_t* payload, uint32_t length)
{
    HandleBuffer(payload, length);
}

void ExternalInterfaceNetworkClient::HandleBuffer(const uint8_t* payload, uint32_t length)
{
    if (!m_acceptFrames.load())
        return;
    VembrelUIProtocol::HandleBuffer(payload, length);
}

// ---- decoded messages (I/O thread): each is carried over to the GUI thread -------------------

void ExternalInterfaceNetworkClient::On_SV_AUTHENTICATION_RESPONSE(bool accepted, const std::string& version,
                                                                   SimulatorType type)
{
    // The web client asks for the simulator type whatever the outcome.
    VembrelUIProtocol::On_SV_AUTHENTICATION_RESPONSE(accepted, version, type);
    const QString text = QString::fromStdString(version);
    if (accepted && text == QLatin1String(RequiredPluginVersion))
    {
        advanceState(ESTABLISHED);
        return;
    }
    post([this, accepted, text] { On_SV_AUTHENTICATION_RESPONSE(accepted, text); });
    // Nothing more of this plugin is read.
    disconnectFromHost();
}

void ExternalInterfaceNetworkClient::On_CL_PONG(uint64_t seconds)
{
    post([seconds] {
        const QDateTime time = QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
        qInfo().noquote() << "Pong received at" << time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    });
}

// The fields go over to the GUI thread as values: texts as QString.
#define YARVIK_GUI_THREAD_MESSAGE(HANDLER, PARAMETERS, ARGUMENTS)                    \
    void ExternalInterfaceNetworkClient::HANDLER PARAMETERS                          \
    {                                                                                \
        post([this, fields = guiFields ARGUMENTS] {                                  \
            std::apply([this](const auto&... field) { HANDLER(field...); }, fields); \
        });                                                                          \
    }
YARVIK_GUI_THREAD_MESSAGES(YARVIK_GUI_THREAD_MESSAGE)
#undef YARVIK_GUI_THREAD_MESSAGE

void ExternalInterfaceNetworkClient::On_SV_ATC_LIST(ATCStationList& stations)
{
    QList<SATCListEntry> list(std::make_move_iterator(stations.begin()), std::make_move_iterator(stations.end()));
    post([this, list = std::move(list)] {
        qDebug().noquote() << "Received" << list.size() << "ATCs";
        On_SV_ATC_LIST(list);
    });
}


void ExternalInterfaceNetworkClient::On_SV_AUDIO_DEVICES(const AudioDeviceList& inputs, const AudioDeviceList& outputs)
{
    struct Entry
    {
        QString id, name;
        bool input, output, selected;
    };
    const auto entries = [](const AudioDeviceList& devices) {
        QList<Entry> list;
        for (const auto& device : devices)
            list.append(
                {readText(device->id), readText(device->name), device->input, device->output, device->selected});
        return list;
    };
    post([this, inputEntries = entries(inputs), outputEntries = entries(outputs)] {
        // The device objects are made here, on the GUI thread, where their receivers live.
        const auto devices = [this](const QList<Entry>& list) {
            QList<UiAudioDevice*> made;
            for (const Entry& e : list)
                made.append(new UiAudioDevice(e.id, e.name, e.input, e.output, e.selected, this));
            return made;
        };
        On_SV_AUDIO_DEVICES(devices(inputEntries), devices(outputEntries));
    });
}

void ExternalInterfaceNetworkClient::On_SV_AUDIO_LOCAL_TEST(bool on)
{
    post([this, on] {
        if (m_effects)
            m_effects->setAudioLocalTest(on);
    });
}

void ExternalInterfaceNetworkClient::On_DATUM(uint16_t datum, const std::string& value)
{
    // The plugin sends its position when it changed, and again to everyone when a user interface
    // authenticates; the same text again on the same link changes nothing in the mirror, so it
    // does not wake the GUI thread.
    if (datum == DATUM_POSITION_ATTITUDE)
    {
        const quint64 generation = m_generation.load();
        if (generation == m_lastPositionGeneration && value == m_lastPosition)
            return;
        m_lastPosition = value;
        m_lastPositionGeneration = generation;
    }
    // The value is read by the user interface's own field rules, on the GUI thread.
    post([this, datum, value = readText(value)] { On_DATUM(datum, value); });
}

// ---- what the messages do (GUI thread) --------------------------------------------------------

void ExternalInterfaceNetworkClient::On_SV_AUTHENTICATION_RESPONSE(bool accepted, const QString& /*version*/)
{
    if (!m_effects)
        return;
    m_effects->showAlert(accepted ? QStringLiteral("Plugin and client software versions do not match.")
                                  : QStringLiteral("Invalid authorisation key."));
}

void ExternalInterfaceNetworkClient::On_SV_ACTIVE_FREQ_TEXT_MESSAGE(const QString& message, const QString& sender)
{
    qDebug().noquote() << "Recv Active Freq Message: " + message;
    QString color = QStringLiteral("white");
    if (sender == QLatin1String("METAR") || sender == QLatin1String("TAF") || sender == QLatin1String("SHORTTAF"))
        color = QStringLiteral("cyan");
    const QString callsign = m_configuration ? m_configuration->lastCallsign() : QString();
    const bool toMe = message.startsWith(callsign + QLatin1Char(','));
    if (toMe)
        color = QStringLiteral("#00ff00");
    if (!m_effects)
        return;
    m_effects->appendActiveFrequencyMessageFormatted(sender, message, color);
    if (toMe)
    {
        m_effects->playSound(LinkSound::FrequencyToMe);
        m_effects->flashTaskbarIcon();
    }
    else
    {
        m_effects->playSound(LinkSound::Frequency);
    }
}

void ExternalInterfaceNetworkClient::On_SV_PRIVATE_MESSAGE(const QString& message, const QString& sender)
{
    qDebug().noquote() << "Recv Private Message from " + sender + ": " + message;
    if (!m_effects)
        return;
    const QString networkCallsign = m_simulatorData ? m_simulatorData->networkCallsign() : QString();
    m_effects->processInboundTextMessage(sender, networkCallsign, message);
    // The sender's callsign goes into the patterns as it stands.
    const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("Good day, please contact ") + sender + QStringLiteral(" on \\d{3}.\\d{3}")),
        QRegularExpression(QStringLiteral("CPDLC> CONTACT .* \\d{3}.\\d{3}")),
        QRegularExpression(QStringLiteral("Contact ") + sender + QStringLiteral(", \\d{3}.\\d{3}")),
    };
    bool contactRequest = false;
    for (const QRegularExpression& pattern : patterns)
        contactRequest = contactRequest || (pattern.isValid() && pattern.match(message).hasMatch());
    if (contactRequest)
    {
        logWithSound(sender, message, QStringLiteral("orange"), LinkSound::ForceActive);
    }
    else
    {
        if (!m_effects->messagesPopupVisible())
            m_effects->appendActiveFrequencyMessageFormatted(sender, QStringLiteral("[MSG] ") + message,
                                                             QStringLiteral("gray"));
        m_effects->playSound(LinkSound::Private);
    }
    m_effects->flashTaskbarIcon();
}

void ExternalInterfaceNetworkClient::On_SV_WALLOP_MESSAGE(const QString& message, const QString& sender)
{
    qDebug().noquote() << "Recv Wallop from " + sender + ": " + message;
    if (!m_effects)
        return;
    m_effects->processInboundTextMessage(sender, QStringLiteral("*S"), message);
    m_effects->playSound(LinkSound::Wallop);
}

void ExternalInterfaceNetworkClient::On_SV_BROADCAST_MESSAGE(const QString& message, const QString& sender)
{
    qDebug().noquote() << "Recv Broadcast from " + sender + ": " + message;
    logWithSound(sender, QStringLiteral(" [BROADCAST] ") + message, QStringLiteral("red"), LinkSound::Broadcast);
}

void ExternalInterfaceNetworkClient::On_SV_ATIS_MESSAGE(const QString& text)
{
    qDebug().noquote() << "Recv ATIS " + text;
    if (!m_effects)
        return;
    m_effects->appendATISMessage(text);
    m_effects->playSound(LinkSound::Frequency);
}

void ExternalInterfaceNetworkClient::On_SV_ERROR_MESSAGE(const QString& message, const QString& sender)
{
    qDebug().noquote() << "Recv Error Msg from " + sender + ": " + message;
    if (sender ==
        QLatin1String(UILinkDefaults::LinkNoticeSender.data(), qsizetype(UILinkDefaults::LinkNoticeSender.size())))
        emit linkNotice(message);
    else
        emit networkErrorReported(message);
    logWithSound(sender, message, QStringLiteral("red"), LinkSound::Error);
}

void ExternalInterfaceNetworkClient::logWithSound(const QString& source, const QString& text, const QString& color,
                                                  LinkSound sound)
{
    if (!m_effects)
        return;
    m_effects->appendActiveFrequencyMessageFormatted(source, text, color);
    m_effects->playSound(sound);
}

void ExternalInterfaceNetworkClient::On_SV_ATC_LIST(const QList<SATCListEntry>& stations)
{
    // The plugin names a radio's station only when the radio is tuned: a station that has left the
    // list since (it logged off, or the session ended) is no longer on that frequency.
    if (m_simulatorData)
    {
        QSet<QString> listed;
        for (const SATCListEntry& station : stations)
            listed.insert(readText(station.callsign));
        if (!m_simulatorData->radioCom1Name().isEmpty() && !listed.contains(m_simulatorData->radioCom1Name()))
            m_simulatorData->setRadioCom1Name(QString());
        if (!m_simulatorData->radioCom2Name().isEmpty() && !listed.contains(m_simulatorData->radioCom2Name()))
            m_simulatorData->setRadioCom2Name(QString());
    }
    emit atcListReceived(stations);
}

void ExternalInterfaceNetworkClient::On_SV_SELCAL(const QString& code, const QString& station, quint32 kHz)
{
    qDebug().noquote() << "Receive SELCAL" << code << "from" << station;
    if (!m_effects)
        return;
    if (m_simulatorData && m_simulatorData->isSELCALTonePlayed(kHz))
        m_effects->playSELCAL(code);
    else
        m_effects->playSound(LinkSound::SelcalBuzzer);
    m_effects->appendActiveFrequencyMessageFormatted(
        QStringLiteral("SELCAL"), QStringLiteral("ATC Call On ") + QString::number(kHz / 1000.0, 'f', 3),
        QStringLiteral("orange"));
}

void ExternalInterfaceNetworkClient::On_SV_AIRPORT_ATC(const QString& callsign)
{
    qDebug().noquote() << "Received Airport ATC" << callsign;
    if (m_effects)
        m_effects->appendATISATCList(callsign);
}

void ExternalInterfaceNetworkClient::On_SV_AUDIO_DEVICES(const QList<UiAudioDevice*>& inputs,
                                                         const QList<UiAudioDevice*>& outputs)
{
    emit inputAudioDevicesReceived(inputs);
    emit outputAudioDevicesReceived(outputs);
    if (m_effects)
        m_effects->audioDeviceChanged();
}

void ExternalInterfaceNetworkClient::On_DATUM_ZARN_NETWORK_STATUS(uint8_t status)
{
    const uint8_t previous = m_networkStatus;
    m_networkStatus = status;
    if (previous == yarvik::SimulatorData::CONNECTING && status != yarvik::SimulatorData::CONNECTING)
        emit networkConnectOutcome(status == yarvik::SimulatorData::CONNECTED);
    if (previous != yarvik::SimulatorData::DISCONNECTED && status == yarvik::SimulatorData::DISCONNECTED)
        emit networkEnded();
    if (m_effects)
    {
        if (status == yarvik::SimulatorData::CONNECTED)
        {
            m_effects->playSound(LinkSound::Connect);
            m_effects->setConnected();
            // The log's newest line says so, not the failure of an attempt before.
            if (previous != yarvik::SimulatorData::CONNECTED)
                m_effects->appendActiveFrequencyMessageFormatted(
                    QStringLiteral("NETWORK"), QStringLiteral("Connected to the network"), QStringLiteral("green"));
        }
        else if (status == yarvik::SimulatorData::DISCONNECTED && m_simulatorData &&
                 m_simulatorData->networkStatus() == yarvik::SimulatorData::CONNECTED)
        {
            m_effects->playSound(LinkSound::Disconnect);
            m_effects->appendActiveFrequencyMessageFormatted(
                QStringLiteral("NETWORK"), QStringLiteral("Disconnected from the network"), QStringLiteral("orange"));
        }
        m_effects->clearFlightPlan();
        // Offline, no target is reported any more: none is shown until it would have aged out.
        if (status == yarvik::SimulatorData::DISCONNECTED)
            m_effects->clearTraffic();
    }
    if (m_simulatorData)
        m_simulatorData->setNetworkStatus(int(status));
}

// The switch names every datum of the catalogue and has no default: a datum added to the table
// without a decision here fails to build.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
void ExternalInterfaceNetworkClient::On_DATUM(quint16 datum, const QString& value)
{
    if (!UILinkCatalogue::FindDatum(datum))
        return;
    using namespace UiDatumFields;
    const QStringList fields = split(value);
    yarvik::SimulatorData* mirror = m_simulatorData;
    UILinkEffects* effects = m_effects;
    switch (static_cast<DatumId>(datum))
    {
    case DATUM_XPDR_CODE_A:
    {
        // Four octal digits, or nothing: a code of other digits is no transponder code.
        static const QRegularExpression squawk(QRegularExpression::anchoredPattern(QStringLiteral("[0-7]{1,4}")));
        if (!squawk.match(fields[0]).hasMatch())
        {
            qWarning().noquote() << "Ignored a transponder code from the plugin that is no code:" << fields[0].left(16);
            break;
        }
        const quint16 code = toUnsigned16(fields[0]);
        qDebug().noquote() << "Received XPDR Mode A" << code;
        if (mirror)
            mirror->setXpdrCodeA(code);
        break;
    }
    case DATUM_XPDR_MODE:
        if (mirror)
            mirror->setXpdrMode(int(toUnsigned(fields[0], 8)));
        break;
    case DATUM_XPDR_IDENT:
        if (effects)
            effects->transponderIdentAck();
        break;
    case DATUM_RADIO_DATA:
    {
        if (fields.size() < 2)
            break;
        const int radio = int(toUnsigned(fields[0], 8));
        const quint32 kHz = quint32(toUnsigned(fields[1], 32));
        const QString name = fields.size() > 2 ? fields[2] : QString();
        qDebug().noquote() << "Received COM" << radio << "Freq" << kHz;
        if (kHz < LowestComKHz || kHz > HighestComKHz)
        {
            qWarning().noquote() << "Ignored a COM" << radio
                                 << "frequency from the plugin outside the airband:" << fields[1].left(16);
            break;
        }
        if (!mirror)
            break;
        if (radio == 1)
        {
            mirror->setRadioCom1Freq(int(kHz));
            mirror->setRadioCom1Name(name);
        }
        else if (radio == 2)
        {
            mirror->setRadioCom2Freq(int(kHz));
            mirror->setRadioCom2Name(name);
        }
        break;
    }
    case DATUM_RADIO_ACTIVEINDEX:
        if (mirror)
            mirror->setRadioActive(int(toUnsigned(fields[0], 8)));
        break;
    case DATUM_RADIO_DUAL_RECEIVE:
        if (mirror)
            mirror->setRadioDualReceive(toFlag(fields[0]));
        break;
    case DATUM_POSITION_ATTITUDE:
        if (fields.size() < 8 || !mirror)
            break;
        mirror->setPosition(toReal(fields[0]), toReal(fields[1]), toReal(fields[2]), toFlag(fields[6]),
                            toReal(fields[7]));
        mirror->setAttitude(toReal(fields[3]), toReal(fields[4]), toReal(fields[5]));
        break;
    case DATUM_ZARN_NETWORK_STATUS:
    {
        const uint8_t status = uint8_t(toUnsigned(fields[0], 8));
        if (status > WireValue(ConnectionState::Connected))
        {
            qWarning().noquote() << "Ignored a network state from the plugin that is no state:" << fields[0].left(16);
            break;
        }
        On_DATUM_ZARN_NETWORK_STATUS(status);
        break;
    }
    case DATUM_FLIGHT_PLAN:
        qDebug().noquote() << "Received FP" << value;
        if (!effects)
            break;
        if (value.isEmpty())
            effects->clearFlightPlan();
        else
            effects->onFlightPlanReceived(value);
        break;
    case DATUM_AC_LABEL:
        if (mirror)
            mirror->setTagging(toFlag(fields[0]));
        break;
    case DATUM_NETWORK_CALLSIGN:
        if (mirror)
            mirror->setNetworkCallsign(value);
        if (!value.isEmpty())
            emit networkLoggedIn();
        break;
    case DATUM_TCAS_TRAFFIC:
        if (fields.size() < 9 || !effects)
            break;
        effects->updateTraffic(fields[0], toReal(fields[1]), toReal(fields[2]), toSigned(fields[3]),
                               toSigned(fields[4]), toSigned(fields[5]), toSigned(fields[6]), fields[7], fields[8]);
        break;
    case DATUM_TCAS_ALERT:
        if (effects)
            effects->playAlertSound(toSigned(fields[0]));
        break;
    case DATUM_RADIO_VOICE_STATUS:
    {
        if (fields.size() < 3)
            break;
        QList<bool> receiving;
        for (qsizetype i = 2; i < fields.size(); ++i)
            receiving.append(toFlag(fields[i]));
        const bool connected = toFlag(fields[0]);
        const bool transmitting = toFlag(fields[1]);
        qDebug().noquote() << "Received Voice Status: connected" << connected << "transmitting" << transmitting
                           << "receiving" << receiving;
        if (effects)
            effects->setRadioVoiceStatus(connected, transmitting, receiving);
        break;
    }
    case DATUM_RADIO_VOLUME:
    {
        if (fields.size() < 2)
            break;
        const int radio = int(toUnsigned(fields[0], 8));
        const int volume = int(toUnsigned(fields[1], 8));
        qDebug().noquote() << "Received COM" << radio << "Volume" << volume;
        if (effects)
            effects->updateRadioVolume(radio, volume);
        break;
    }
    case DATUM_AUDIO_PTT:
        if (effects)
            effects->pttKeyUpdated(value);
        break;
    case DATUM_AUDIO_EFFECTS:
        if (effects)
            effects->setAudioEffects(value == QLatin1String("1"));
        break;
    case DATUM_AUDIO_EMITTING_STATIONS:
    {
        const int radio = int(toUnsigned(fields[0], 8));
        QStringList stations = fields.mid(1);
        if (!mirror)
            break;
        if (radio == 1)
            mirror->setRadioCom1EmittingStations(std::move(stations));
        else if (radio == 2)
            mirror->setRadioCom2EmittingStations(std::move(stations));
        break;
    }
    case DATUM_ZARN_CREDENTIALS:
    case DATUM_ZARN_USE_VOICE:
    case DATUM_ZARN_KIV:
    case DATUM_AUDIO_INPUT:
    case DATUM_AUDIO_OUTPUT: break;  // datums the user interface only sends
    }
}
#pragma GCC diagnostic pop
