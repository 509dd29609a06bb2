/*
 * Keeps the user interface's link to the plugin: it opens the connection, authenticates and turns
 * what arrives into simulator data, effects and signals. Received frames are copied in
 * HandleBuffer and queued to the thread this object lives in, where the base decoder calls the On_
 * handlers. The link state is atomic, because the I/O thread and the GUI thread both change it. A
 * generation counter, raised when the GUI thread closes the link, voids whatever was queued
 * before. Key and port must be set before connecting, while simulator data and effects may be
 * missing and are tested before use.
 */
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
#include "common/ValueRange.h"
#include "protocol/UILinkCatalogue.h"
#include "protocol/UILinkDefaults.h"
#include "yarvik/services/ExternalUIConfiguration.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/link/UILinkEffects.h"
#include "yarvik/link/UiAudioDevice.h"

namespace
{
// The COM airband in kHz, 8.33 kHz channels included: a radio reports nothing else.
constexpr quint32 LowestComKHz = 118000;
constexpr quint32 HighestComKHz = 136999;

QString readText(const std::string& text)
{
    return QString::fromStdString(text);  // the link's texts are UTF-8
}

// The reverse of readText: toStdString() writes UTF-8 too, so text survives the round trip.
std::string utf8(const QString& text) { return text.toStdString(); }
}

ExternalInterfaceNetworkClient::ExternalInterfaceNetworkClient(QObject* parent)
    : QObject(parent), m_port(UILinkDefaults::Port)
{
    // The object is the protocol's connection as well as its decoder, so it hands itself to the
    // base.
    SetConnection(this);
}

ExternalInterfaceNetworkClient::~ExternalInterfaceNetworkClient() = default;

// Compares with the thread the QObject lives in, which is the thread that created it unless it is
// moved.
bool ExternalInterfaceNetworkClient::onGuiThread() const { return QThread::currentThread() == thread(); }

void ExternalInterfaceNetworkClient::post(std::function<void()> effect)
{
    // Takes the generation at the moment of the call. HandleBuffer uses the other overload,
    // because it must have read the generation before it tests its flag.
    post(m_generation.load(), std::move(effect));
}

// The generation is compared when the effect runs, not when it is queued. An effect queued under
// generation 4 is dropped if disconnectFromHost has raised the counter to 5 meanwhile. The
// connection is queued even for a caller on the GUI thread, so effects run in the order they were
// posted and never inside the caller.
void ExternalInterfaceNetworkClient::post(quint64 generation, std::function<void()> effect)
{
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
    // The new object starts with the default port and takes over nothing that was set on this one.
    return std::make_shared<ExternalInterfaceNetworkClient>();
}

void ExternalInterfaceNetworkClient::setAuthorizationKey(const QString& key)
{
    // The GUI thread writes the key while OnConnected may be copying it on the I/O thread. A new
    // key does not affect a link that has already authenticated, as it is read once per
    // connection.
    QMutexLocker lock(&m_keyMutex);
    m_authorizationKey = key;
}

void ExternalInterfaceNetworkClient::connectToHost(const QString& ipv4)
{
    // Made on the first connect and not in the constructor, where shared_from_this() cannot work
    // yet. Later connects use the same client again.
    if (!GetClient())
        SetClient(std::make_shared<TCPClient>(shared_from_this()));
    // Only an idle link can be opened; a call during an attempt or on a live link does nothing.
    if (m_state.load() != IDLE)
        return;
    // Raised before ConnectTo, because the I/O thread may deliver the first frame before that call
    // returns.
    m_acceptFrames = true;
    setState(CONNECTING);
    try
    {
        GetClient()->ConnectTo(utf8(ipv4), m_port);
    }
    catch (const std::exception& e)
    {
        qWarning().noquote() << "Cannot connect to" << ipv4 << ":" << e.what();
        // Everything set above is taken back, so the next call finds the link IDLE and can try
        // again.
        m_acceptFrames = false;
        setState(IDLE);
        emit error(QStringLiteral("Failed to connect: ") + QString::fromUtf8(e.what()));
        return;
    }
    // The link may already be further on by now: if OnConnected has set AUTHENTICATING on the I/O
    // thread, a plain store of CONNECTED would throw it back. The exchange succeeds only while the
    // state is still CONNECTING, and only then is CONNECTED announced.
    State expected = CONNECTING;
    if (m_state.compare_exchange_strong(expected, CONNECTED))
        announceState(CONNECTED);
}

void ExternalInterfaceNetworkClient::disconnectFromHost()
{
    const State state = m_state.load();
    if (state == IDLE)
        return;
    // The flag falls before the generation rises, the reverse of the order in which HandleBuffer
    // reads them. Say the generation goes from 7 to 8: a frame that read 7 and still saw the flag
    // up is queued with 7 and dropped later, while one that reads 8 finds the flag down and stops
    // at once.
    m_acceptFrames = false;
    if (onGuiThread())
        ++m_generation;  // what the I/O thread queued for this link is void now
    // Forgotten first, so whoever sees the link IDLE also sees no simulator type.
    setSimulatorType(SIMULATOR_UNKNOWN);
    if (auto client = GetClient())
        client->Disconnect();
    // If Disconnect has already led to OnDisconnected, the state is IDLE by now and this call does
    // nothing, so the end of the link is announced once.
    setState(IDLE);
}

// The client was built with a shared pointer to this object, and this object holds the client.
// Both references are dropped so that neither can keep the other alive. The next connectToHost
// would make a new client.
void ExternalInterfaceNetworkClient::releaseTcpClient()
{
    if (auto client = GetClient())
        client->SetConnectionObject(nullptr);
    SetClient(nullptr);
}

void ExternalInterfaceNetworkClient::setState(State state)
{
    // The exchange returns the former state, so when several callbacks report the same change only
    // the first one announces it.
    if (m_state.exchange(state) == state)
        return;
    // An announcement from another thread goes through post, so it is dropped if the GUI thread
    // closes the link before it runs.
    if (onGuiThread())
        announceState(state);
    else
        post([this, state] { announceState(state); });
}

// Moves a live link on without ever reviving a closed one: the I/O thread may have set IDLE while
// the plugin's answer waited in the queue. It announces directly, without a thread check, so it
// belongs on the GUI thread, where the message handlers run.
void ExternalInterfaceNetworkClient::advanceState(State state)
{
    State current = m_state.load();
    do
    {
        // A failed exchange reloads current, so this test is made again on the fresh value in each
        // round.
        if (current == IDLE || current == state)
            return;
    } while (!m_state.compare_exchange_weak(current, state));
    announceState(state);
}

void ExternalInterfaceNetworkClient::announceState(State state)
{
    const char* name = QMetaEnum::fromType<State>().valueToKey(state);
    qDebug().noquote() << "Vembrel / UI connection state:" << name;
    // The network session is ended before stateChanged goes out, so those who react to the signal
    // already find the network reported as disconnected.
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
    // Any other value leaves the link state as it is.
    default: break;
    }
}

void ExternalInterfaceNetworkClient::OnConnected()
{
    post([] { qDebug("Connected"); });
    // Set before the key is sent. Were it set afterwards, a quick answer could already have made
    // the link ESTABLISHED and this call would put it back.
    setState(AUTHENTICATING);
    QString key;
    {
        // The key is copied so that the lock is not held while the message is sent.
        QMutexLocker lock(&m_keyMutex);
        key = m_authorizationKey;
    }
    VembrelUIProtocol::Send_CL_AUTHENTICATION(utf8(key));
}

void ExternalInterfaceNetworkClient::OnDisconnected() { setState(IDLE); }

// Only passes the text on and leaves the state alone. From another thread it goes through post, so
// an error of a link closed meanwhile is not shown.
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
    // The generation is read before the flag: a link the GUI thread closes meanwhile either stops
    // this frame here or voids the generation it is queued with.
    const quint64 generation = m_generation.load();
    if (!m_acceptFrames.load())
        return;
    // The bytes are copied because decoding happens later on the GUI thread, when the caller's
    // buffer may be gone or in use again.
    std::string frame(reinterpret_cast<const char*>(payload), length);
    // The plugin sends its position when it changed, and again to everyone when a user interface
    // authenticates; the same frame again on the same link changes nothing in the mirror, so it
    // does not wake the GUI thread.
    if (isPositionFrame(frame))
    {
        // The generation is part of the test so that a new link gets its first position even if
        // the aircraft has not moved: after the counter goes from 3 to 4, the same bytes pass once
        // more.
        if (generation == m_lastPositionGeneration && frame == m_lastPosition)
            return;
        m_lastPosition = frame;
        m_lastPositionGeneration = generation;
    }
    // The qualified name reaches the base's decoder. The plain name would mean this class's own
    // function, which would queue the frame again without end.
    post(generation, [this, frame = std::move(frame)] {
        VembrelUIProtocol::HandleBuffer(reinterpret_cast<const uint8_t*>(frame.data()), uint32_t(frame.size()));
    });
}

bool ExternalInterfaceNetworkClient::isPositionFrame(const std::string& frame)
{
    // The message id, then the datum id, each a little-endian UInt16.
    const auto at = [&frame](size_t i) { return quint16(quint8(frame[i]) | quint8(frame[i + 1]) << 8); };
    // The size is tested first, so at() never reads past a frame shorter than four bytes. The
    // bytes 34 12 (hex) give 0x1234; the casts to quint8 keep a byte of 0x80 or more from being
    // sign-extended into the upper half.
    return frame.size() >= 4 && at(0) == DATUM && at(2) == DATUM_POSITION_ATTITUDE;
}

// ---- messages (GUI thread) ----------------------------------------------------------------------

void ExternalInterfaceNetworkClient::On_SV_AUTHENTICATION_RESPONSE(bool accepted, const std::string& version,
                                                                   SimulatorType type)
{
    // The web client asks for the simulator type whatever the outcome.
    VembrelUIProtocol::On_SV_AUTHENTICATION_RESPONSE(accepted, version, type);
    // The version must match exactly. An accepted key with another version ends the link just as a
    // refused key does; only the alert differs.
    if (accepted && readText(version) == QLatin1String(RequiredPluginVersion))
    {
        advanceState(ESTABLISHED);
        return;
    }
    if (m_effects)
        m_effects->showAlert(accepted ? QStringLiteral("Plugin and client software versions do not match.")
                                      : QStringLiteral("Invalid authorisation key."));
    // Nothing more of this plugin is read.
    disconnectFromHost();
}

void ExternalInterfaceNetworkClient::On_CL_PONG(uint64_t seconds)
{
    // The value counts seconds since 1970 in UTC, so 0 prints as 1970-01-01 00:00:00.
    const QDateTime time = QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
    qInfo().noquote() << "Pong received at" << time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void ExternalInterfaceNetworkClient::On_SV_ACTIVE_FREQ_TEXT_MESSAGE(const std::string& messageText,
                                                                    const std::string& senderText)
{
    const QString message = readText(messageText), sender = readText(senderText);
    qDebug().noquote() << "Recv Active Freq Message: " + message;
    QString color = QStringLiteral("white");
    if (sender == QLatin1String("METAR") || sender == QLatin1String("TAF") || sender == QLatin1String("SHORTTAF"))
        color = QStringLiteral("cyan");
    const QString callsign = m_configuration ? m_configuration->lastCallsign() : QString();
    // The comma keeps longer callsigns apart: for ABC12, the text "ABC12, descend" is addressed to
    // this pilot and "ABC123, descend" is not. The comparison is case-sensitive, and a match
    // overrides the cyan chosen above.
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

void ExternalInterfaceNetworkClient::On_SV_PRIVATE_MESSAGE(const std::string& messageText,
                                                           const std::string& senderText)
{
    const QString message = readText(messageText), sender = readText(senderText);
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
    // The patterns search anywhere in the message, and their bare dot accepts any separator. From
    // EDDF_TWR, "Contact EDDF_TWR, 119.900" matches the third. A sender whose characters make a
    // pattern invalid only loses that pattern, and the others are still tried.
    for (const QRegularExpression& pattern : patterns)
        contactRequest = contactRequest || (pattern.isValid() && pattern.match(message).hasMatch());
    if (contactRequest)
    {
        // A contact request goes to the frequency log even while the messages popup is open; an
        // ordinary message is repeated there only when the popup is not visible.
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

void ExternalInterfaceNetworkClient::On_SV_WALLOP_MESSAGE(const std::string& messageText, const std::string& senderText)
{
    const QString message = readText(messageText), sender = readText(senderText);
    qDebug().noquote() << "Recv Wallop from " + sender + ": " + message;
    if (!m_effects)
        return;
    // The second argument is "*S" here, where a private message passes the pilot's own callsign.
    m_effects->processInboundTextMessage(sender, QStringLiteral("*S"), message);
    m_effects->playSound(LinkSound::Wallop);
}

void ExternalInterfaceNetworkClient::On_SV_BROADCAST_MESSAGE(const std::string& messageText,
                                                             const std::string& senderText)
{
    const QString message = readText(messageText), sender = readText(senderText);
    qDebug().noquote() << "Recv Broadcast from " + sender + ": " + message;
    // No test for the effects is needed before this call, because logWithSound makes it.
    logWithSound(sender, QStringLiteral(" [BROADCAST] ") + message, QStringLiteral("red"), LinkSound::Broadcast);
}

void ExternalInterfaceNetworkClient::On_SV_ATIS_MESSAGE(const std::string& lineText)
{
    const QString text = readText(lineText);
    qDebug().noquote() << "Recv ATIS " + text;
    if (!m_effects)
        return;
    m_effects->appendATISMessage(text);
    m_effects->playSound(LinkSound::Frequency);
}

void ExternalInterfaceNetworkClient::On_SV_ERROR_MESSAGE(const std::string& messageText, const std::string& senderText)
{
    const QString message = readText(messageText), sender = readText(senderText);
    qDebug().noquote() << "Recv Error Msg from " + sender + ": " + message;
    // The sender's name alone separates a notice about this link from an error of the network.
    // Either kind emits its signal even without effects and is then logged in red with the error
    // sound.
    if (senderText == UILinkDefaults::LinkNoticeSender)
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

void ExternalInterfaceNetworkClient::On_SV_ATC_LIST(ATCStationList& list)
{
    // The entries are moved out of the caller's list, so from here on only stations holds their
    // texts.
    const QList<SATCListEntry> stations(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    qDebug().noquote() << "Received" << stations.size() << "ATCs";
    // The plugin names a radio's station only when the radio is tuned: a station that has left the
    // list since (it logged off, or the session ended) is no longer on that frequency.
    if (m_simulatorData)
    {
        QSet<QString> listed;
        for (const SATCListEntry& station : stations)
            listed.insert(readText(station.callsign));
        // The same rule applies to both radios: a name that is set but no longer listed is
        // cleared, and the frequency stays. An empty list therefore clears both names.
        if (!m_simulatorData->radioCom1Name().isEmpty() && !listed.contains(m_simulatorData->radioCom1Name()))
            m_simulatorData->setRadioCom1Name(QString());
        if (!m_simulatorData->radioCom2Name().isEmpty() && !listed.contains(m_simulatorData->radioCom2Name()))
            m_simulatorData->setRadioCom2Name(QString());
    }
    emit atcListReceived(stations);
}

void ExternalInterfaceNetworkClient::On_SV_SELCAL(const std::string& codeText, const std::string& stationText,
                                                  uint32_t kHz)
{
    const QString code = readText(codeText);
    qDebug().noquote() << "Receive SELCAL" << code << "from" << readText(stationText);
    if (!m_effects)
        return;
    // Without simulator data nothing can say whether the tone is due on this frequency, so the
    // buzzer sounds instead.
    if (m_simulatorData && m_simulatorData->isSELCALTonePlayed(kHz))
        m_effects->playSELCAL(code);
    else
        m_effects->playSound(LinkSound::SelcalBuzzer);
    // Three decimals are always written: 121500 kHz becomes "121.500".
    m_effects->appendActiveFrequencyMessageFormatted(
        QStringLiteral("SELCAL"), QStringLiteral("ATC Call On ") + QString::number(kHz / 1000.0, 'f', 3),
        QStringLiteral("orange"));
}

void ExternalInterfaceNetworkClient::On_SV_AIRPORT_ATC(const std::string& callsignText)
{
    const QString callsign = readText(callsignText);
    qDebug().noquote() << "Received Airport ATC" << callsign;
    if (m_effects)
        m_effects->appendATISATCList(callsign);
}

void ExternalInterfaceNetworkClient::On_SV_AUDIO_DEVICES(const AudioDeviceList& inputs, const AudioDeviceList& outputs)
{
    // Each report makes new device objects and passes them this client as their last argument.
    // Objects from an earlier report are not touched here.
    const auto devices = [this](const AudioDeviceList& list) {
        QList<UiAudioDevice*> made;
        for (const auto& d : list)
            made.append(new UiAudioDevice(readText(d->id), readText(d->name), d->input, d->output, d->selected, this));
        return made;
    };
    emit inputAudioDevicesReceived(devices(inputs));
    emit outputAudioDevicesReceived(devices(outputs));
    // Told last, after both lists have been emitted, so directly connected receivers already have
    // the new devices.
    if (m_effects)
        m_effects->audioDeviceChanged();
}

void ExternalInterfaceNetworkClient::On_SV_AUDIO_LOCAL_TEST(bool on)
{
    if (m_effects)
        m_effects->setAudioLocalTest(on);
}

// ---- datums (GUI thread) ----------------------------------------------------------------------
// The shared decoder has refused values with too few fields or a field that is no number; what
// is left here are the values this program cannot show.

void ExternalInterfaceNetworkClient::On_DATUM_XPDR_CODE_A(uint16_t code)
{
    // A refused code does not reach the simulator data, which keeps the last good one.
    if (!ValueRanges::IsSquawk(code))
    {
        qWarning().noquote() << "Ignored a transponder code from the plugin that is no code:" << code;
        return;
    }
    qDebug().noquote() << "Received XPDR Mode A" << code;
    if (m_simulatorData)
        m_simulatorData->setXpdrCodeA(code);
}

void ExternalInterfaceNetworkClient::On_DATUM_XPDR_MODE(uint8_t mode)
{
    if (m_simulatorData)
        m_simulatorData->setXpdrMode(mode);
}

void ExternalInterfaceNetworkClient::On_DATUM_XPDR_IDENT()
{
    if (m_effects)
        m_effects->transponderIdentAck();
}

void ExternalInterfaceNetworkClient::On_DATUM_RADIO_DATA(uint8_t radio, uint32_t kHz, const std::string& name)
{
    qDebug().noquote() << "Received COM" << int(radio) << "Freq" << kHz;
    // Both limits are inclusive: 118000 and 136999 pass, 117999 and 137000 do not. A refused
    // report is dropped whole, so a station name is not stored beside a frequency it does not
    // belong to.
    if (kHz < LowestComKHz || kHz > HighestComKHz)
    {
        qWarning().noquote() << "Ignored a COM" << int(radio)
                             << "frequency from the plugin outside the airband:" << kHz;
        return;
    }
    if (!m_simulatorData)
        return;
    // Only radios 1 and 2 are mirrored; any other number falls through without effect.
    if (radio == 1)
    {
        m_simulatorData->setRadioCom1Freq(int(kHz));
        m_simulatorData->setRadioCom1Name(readText(name));
    }
    else if (radio == 2)
    {
        m_simulatorData->setRadioCom2Freq(int(kHz));
        m_simulatorData->setRadioCom2Name(readText(name));
    }
}

void ExternalInterfaceNetworkClient::On_DATUM_RADIO_ACTIVEINDEX(uint8_t radio)
{
    if (m_simulatorData)
        m_simulatorData->setRadioActive(radio);
}

void ExternalInterfaceNetworkClient::On_DATUM_RADIO_DUAL_RECEIVE(bool on)
{
    if (m_simulatorData)
        m_simulatorData->setRadioDualReceive(on);
}

void ExternalInterfaceNetworkClient::On_DATUM_POSITION_ATTITUDE(double latitude, double longitude, double altitude,
                                                                double pitch, double bank, double heading,
                                                                bool onGround, double pressureAltitude)
{
    if (!m_simulatorData)
        return;
    m_simulatorData->setPosition(latitude, longitude, altitude, onGround, pressureAltitude);
    m_simulatorData->setAttitude(pitch, bank, heading);
}

// Also called when the link itself ends, as if the plugin had reported the session ended.
void ExternalInterfaceNetworkClient::On_DATUM_ZARN_NETWORK_STATUS(uint8_t status)
{
    // Relies on Connected being the highest wire value. The tests below compare the raw number
    // with SimulatorData's constants, so the two enumerations have to keep the same numbering.
    if (status > WireValue(ConnectionState::Connected))
    {
        qWarning().noquote() << "Ignored a network state from the plugin that is no state:" << int(status);
        return;
    }
    // The former state is kept in this object and not read from the simulator data, so both
    // signals below work without it.
    const uint8_t previous = m_networkStatus;
    m_networkStatus = status;
    // Sent once, on leaving CONNECTING: a change to CONNECTED reports true, any other reports
    // false.
    if (previous == yarvik::SimulatorData::CONNECTING && status != yarvik::SimulatorData::CONNECTING)
        emit networkConnectOutcome(status == yarvik::SimulatorData::CONNECTED);
    // Only a change counts, so a repeated DISCONNECTED emits nothing. A failed attempt sends
    // networkConnectOutcome(false) first and then this signal.
    if (previous != yarvik::SimulatorData::DISCONNECTED && status == yarvik::SimulatorData::DISCONNECTED)
        emit networkEnded();
    if (m_effects)
    {
        if (status == yarvik::SimulatorData::CONNECTED)
        {
            // The sound and setConnected follow every CONNECTED report, even a repeated one, while
            // the log line below needs a change of state.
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
            // The simulator data still holds the state before this report. An attempt that fails
            // goes from CONNECTING to DISCONNECTED, so it does not get here and is not logged as a
            // lost session.
            m_effects->playSound(LinkSound::Disconnect);
            m_effects->appendActiveFrequencyMessageFormatted(
                QStringLiteral("NETWORK"), QStringLiteral("Disconnected from the network"), QStringLiteral("orange"));
        }
        // Offline, the session's flight plan is gone, and no target is reported any more: none is
        // shown until it would have aged out. Any other state is the session going on (an interface
        // that links again reads it in the snapshot, beside the plan): the plan stays.
        if (status == yarvik::SimulatorData::DISCONNECTED)
        {
            m_effects->clearFlightPlan();
            m_effects->clearTraffic();
        }
    }
    // This has to stay last, because the disconnect test above reads the old value from the
    // simulator data.
    if (m_simulatorData)
        m_simulatorData->setNetworkStatus(int(status));
}

void ExternalInterfaceNetworkClient::On_DATUM_FLIGHT_PLAN(const std::string& planText)
{
    const QString plan = readText(planText);
    qDebug().noquote() << "Received FP" << plan;
    if (!m_effects)
        return;
    // An empty text means that no plan is filed, so the shown one is removed.
    if (plan.isEmpty())
        m_effects->clearFlightPlan();
    else
        m_effects->onFlightPlanReceived(plan);
}

void ExternalInterfaceNetworkClient::On_DATUM_AC_LABEL(bool on)
{
    if (m_simulatorData)
        m_simulatorData->setTagging(on);
}

void ExternalInterfaceNetworkClient::On_DATUM_NETWORK_CALLSIGN(const std::string& callsign)
{
    if (m_simulatorData)
        m_simulatorData->setNetworkCallsign(readText(callsign));
    // Emitted after the callsign is stored, so receivers can read it from the simulator data. It
    // follows every non-empty callsign, a repeated one too; an empty one only overwrites the
    // stored name.
    if (!callsign.empty())
        emit networkLoggedIn();
}

void ExternalInterfaceNetworkClient::On_DATUM_TCAS_TRAFFIC(const std::string& callsign, double latitude,
                                                           double longitude, int altitude, int groundSpeed, int heading,
                                                           int verticalSpeed, const std::string& transponder,
                                                           const std::string& level)
{
    if (m_effects)
        m_effects->updateTraffic(readText(callsign), latitude, longitude, altitude, groundSpeed, heading, verticalSpeed,
                                 readText(transponder), readText(level));
}

void ExternalInterfaceNetworkClient::On_DATUM_TCAS_ALERT(int code)
{
    if (m_effects)
        m_effects->playAlertSound(code);
}

void ExternalInterfaceNetworkClient::On_DATUM_RADIO_VOICE_STATUS(bool connected, bool transmitting,
                                                                 const std::vector<bool>& receivingFlags)
{
    // std::vector<bool> packs its flags as bits, so they are copied one by one into the list type
    // that the effects take.
    const QList<bool> receiving(receivingFlags.begin(), receivingFlags.end());
    qDebug().noquote() << "Received Voice Status: connected" << connected << "transmitting" << transmitting
                       << "receiving" << receiving;
    if (m_effects)
        m_effects->setRadioVoiceStatus(connected, transmitting, receiving);
}

void ExternalInterfaceNetworkClient::On_DATUM_RADIO_VOLUME(uint8_t radio, uint8_t volume)
{
    qDebug().noquote() << "Received COM" << int(radio) << "Volume" << int(volume);
    if (m_effects)
        m_effects->updateRadioVolume(radio, volume);
}

void ExternalInterfaceNetworkClient::On_DATUM_AUDIO_PTT(const std::string& keyName)
{
    if (m_effects)
        m_effects->pttKeyUpdated(readText(keyName));
}

void ExternalInterfaceNetworkClient::On_DATUM_AUDIO_EFFECTS(bool on)
{
    if (m_effects)
        m_effects->setAudioEffects(on);
}

void ExternalInterfaceNetworkClient::On_DATUM_AUDIO_EMITTING_STATIONS(uint8_t radio,
                                                                      const std::vector<std::string>& stations)
{
    if (!m_simulatorData)
        return;
    // An empty report is passed on as an empty list, so stations that have stopped transmitting do
    // not stay behind.
    QStringList names;
    for (const std::string& station : stations)
        names.append(readText(station));
    // The branches exclude each other, so the list is moved from at most once. Radios other than 1
    // and 2 are ignored.
    if (radio == 1)
        m_simulatorData->setRadioCom1EmittingStations(std::move(names));
    else if (radio == 2)
        m_simulatorData->setRadioCom2EmittingStations(std::move(names));
}
