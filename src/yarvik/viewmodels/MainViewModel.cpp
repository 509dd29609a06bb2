#include "yarvik/viewmodels/MainViewModel.h"

#include <QSortFilterProxyModel>
#include <QtDebug>

#include <algorithm>
#include <type_traits>

#include "yarvik/services/ExternalUIConfiguration.h"
#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/sound/SoundService.h"
#include "yarvik/viewmodels/DotCommands.h"
#include "yarvik/viewmodels/OnGuiThread.h"

namespace
{
// The chat list hands out its chats as plain or shared pointers; the view model only borrows them.
template <typename T>
T* raw(T* pointer)
{
    return pointer;
}
template <typename P>
auto raw(const P& pointer) -> decltype(pointer.data())
{
    return pointer.data();
}

const QString AtisSeparator = QString(46, QLatin1Char('-'));
}

MainViewModel::MainViewModel(ZarnApi* api, ExternalInterfaceNetworkClient* link, yarvik::SimulatorData* simulatorData,
                             ExternalUIConfiguration* settings, QObject* parent)
    : QObject(parent), m_link(link), m_simulatorData(simulatorData), m_settings(settings),
      m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    m_soundService = new SoundService(this);
    m_activeFrequencyMessagesListModel = new ActiveFrequencyMessagesListModel(this);
    m_atcListModel = new ATCListModel(api, this);
    m_atcListModelSorted = new QSortFilterProxyModel(this);
    m_activePrivateChatsListModel = new ActivePrivateChatsListModel(simulatorData, this);
    m_flightPlanModel = new FlightPlanModel(this);
    m_kivAircraftListModel = new KivAircraftListModel(api, this);
    m_atisListModel = new ATISListModel(this);

    if (m_settings)
    {
        m_showEmittingStationName = m_settings->showEmittingStationName();
        m_flashTaskbarIcon = m_settings->alertTaskbarEnabled();
    }

    connect(this, &MainViewModel::newActiveFrequencyMessage, this, &MainViewModel::onNewActiveFrequencyMessage);
    connect(this, &MainViewModel::newTextMessage, this, &MainViewModel::onNewTextMessage);
    connect(this, &MainViewModel::newATISMessage, this, &MainViewModel::onNewATISMessage);
    connect(this, &MainViewModel::requestPlaySound, this, &MainViewModel::onRequestPlaySound);
    connect(this, &MainViewModel::requestPlaySELCAL, this, &MainViewModel::onRequestPlaySELCAL);
    connect(this, &MainViewModel::selectedPrivateChatChanged, this, &MainViewModel::selectedPrivateChatTextChanged);
    connect(this, &MainViewModel::newPrivateMessage, this, &MainViewModel::selectedPrivateChatTextChanged);
    if (ExternalInterfaceNetworkClient* client = m_link)
        connect(client, &ExternalInterfaceNetworkClient::atcListReceived, m_atcListModel,
                &ATCListModel::onAtcListReceived);
    connect(m_flightPlanModel, &FlightPlanModel::flightPlanChanged, this, &MainViewModel::flightPlanUpdate);

    emit viewModelReady();
}

MainViewModel::~MainViewModel() = default;

void MainViewModel::setTestAircraft(AddKivTestAircraftViewModel* testAircraft) { m_testAircraft = testAircraft; }

void MainViewModel::setClock(std::function<QDateTime()> utcNow) { m_clock = std::move(utcNow); }

QDateTime MainViewModel::utcNow() const { return m_clock(); }

QString MainViewModel::ownCallsign() const
{
    const QString callsign = m_simulatorData ? m_simulatorData->networkCallsign() : QString();
    return callsign.isEmpty() ? QStringLiteral("ME") : callsign;
}

QSortFilterProxyModel* MainViewModel::atcListModelSorted()
{
    if (m_atcListModelSorted->sourceModel() != m_atcListModel)
        m_atcListModelSorted->setSourceModel(m_atcListModel);
    m_atcListModelSorted->setSortRole(AtcDistanceRole);
    m_atcListModelSorted->setDynamicSortFilter(true);
    m_atcListModelSorted->sort(0, Qt::AscendingOrder);
    return m_atcListModelSorted;
}

// --- Private chats -------------------------------------------------------------------------------

void MainViewModel::setSelectedPrivateChat(PrivateChatListModel* chat)
{
    if (chat == m_selectedPrivateChat)
        return;
    m_selectedPrivateChat = chat;
    emit selectedPrivateChatChanged();
}

QString MainViewModel::selectedPrivateChatName() const
{
    return m_selectedPrivateChat ? m_selectedPrivateChat->endpointId() : QString();
}

QString MainViewModel::selectedPrivateChatText() const
{
    return m_selectedPrivateChat ? m_selectedPrivateChat->text() : QString();
}

void MainViewModel::onNewTextMessage(const QString& source, const QString& dest, const QString& message)
{
    const bool wallop = dest == QLatin1String("*S");
    const QString ownCallsign = m_simulatorData ? m_simulatorData->networkCallsign() : QString();
    if (!wallop && dest != ownCallsign)
        return;
    if (source == QLatin1String("SERVER"))
        return;
    const QString endpoint = wallop ? QString::fromLatin1(WallopEndpoint) : source;
    PrivateChatListModel* chat = raw(m_activePrivateChatsListModel->getPrivateChatModelByEndpoint(endpoint));
    if (!chat)
        chat = raw(m_activePrivateChatsListModel->createActiveChatWithEndpoint(endpoint));
    if (!chat)
        return;
    if (wallop)
        chat->appendMessage(false, message, source);
    else
        chat->appendMessage(false, message);

    const bool popupOpen = m_messagesPopupVisible.load();
    if (chat != m_selectedPrivateChat || !popupOpen)
    {
        m_activePrivateChatsListModel->setHasUnreadMessages(endpoint, true);
        if (!popupOpen)
        {
            m_selectedPrivateChat = chat;
            emit selectedPrivateChatChanged();
        }
    }
    emit newPrivateMessage();
}

void MainViewModel::selectPrivateChatByEndpointId(const QString& endpointId)
{
    PrivateChatListModel* chat = raw(m_activePrivateChatsListModel->getPrivateChatModelByEndpoint(endpointId));
    if (!chat)
        return;
    m_selectedPrivateChat = chat;
    m_activePrivateChatsListModel->setHasUnreadMessages(endpointId, false);
    emit selectedPrivateChatChanged();
}

void MainViewModel::closePrivateChat(const QString& endpointId)
{
    PrivateChatListModel* chat = raw(m_activePrivateChatsListModel->getPrivateChatModelByEndpoint(endpointId));
    if (!chat)
        return;
    if (chat == m_selectedPrivateChat)
    {
        m_selectedPrivateChat = nullptr;
        emit selectedPrivateChatChanged();
    }
    m_activePrivateChatsListModel->closeChat(endpointId);
}

void MainViewModel::setMessagesPopupVisible(bool visible)
{
    m_messagesPopupVisible = visible;
    if (visible && m_selectedPrivateChat)
        m_activePrivateChatsListModel->setHasUnreadMessages(m_selectedPrivateChat->endpointId(), false);
}

void MainViewModel::showMessagesPopUp(const QString& endpointId)
{
    if (!m_activePrivateChatsListModel->hasActiveChatWithEndpoint(endpointId))
        m_activePrivateChatsListModel->createActiveChatWithEndpoint(endpointId);
    selectPrivateChatByEndpointId(endpointId);
    if (m_selectedPrivateChat)
    {
        m_selectedPrivateChat->appendMessage(false, QStringLiteral("chat initialized with %1").arg(endpointId));
        emit selectedPrivateChatTextChanged();
    }
    if (!m_messagesPopupVisible.load())
        emit showMessagesPopupRequested();
}

bool MainViewModel::sendMessageToSelectedPrivateChat(const QString& text)
{
    if (text.isEmpty())
        return true;
    const QString simplified = text.simplified();
    if (simplified.isEmpty())
        return true;
    const CommandOutcome command = runDotCommand(simplified);
    if (command != CommandOutcome::NotACommand)
        return command == CommandOutcome::Done;
    if (!m_selectedPrivateChat)
        return true;
    const QString endpoint = m_selectedPrivateChat->endpointId();
    if (endpoint == QLatin1String(WallopEndpoint))
        m_link->Send_CL_WALLOP(simplified);
    else
        m_link->Send_CL_TEXT_MESSAGE(endpoint, simplified);
    m_selectedPrivateChat->appendMessage(true, simplified);
    emit selectedPrivateChatChanged();
    return true;
}

void MainViewModel::processInboundTextMessage(const QString& source, const QString& dest, const QString& message)
{
    emit newTextMessage(source, dest, message);
}

// --- Frequency log and ATIS ----------------------------------------------------------------------

void MainViewModel::appendActiveFrequencyMessage(const QString& message, const QString& color)
{
    emit newActiveFrequencyMessage(message, color);
}

void MainViewModel::appendActiveFrequencyMessageFormatted(const QString& source, const QString& message,
                                                          const QString& color)
{
    const QString minute = utcNow().toLocalTime().toString(QStringLiteral("mm"));
    emit newActiveFrequencyMessage(QStringLiteral("%1 (%2)> %3").arg(source, minute, message), color);
}

void MainViewModel::onNewActiveFrequencyMessage(const QString& message, const QString& color)
{
    m_activeFrequencyMessagesListModel->appendMessage(message, color);
}

bool MainViewModel::sendMessageToActiveFrequency(const QString& text)
{
    const QString simplified = text.simplified();
    if (simplified.isEmpty())
        return true;  // nothing worth sending
    const CommandOutcome command = runDotCommand(simplified);
    if (command != CommandOutcome::NotACommand)
        return command == CommandOutcome::Done;
    m_link->Send_CL_TEXT_MESSAGE(QStringLiteral("@"), simplified);
    appendActiveFrequencyMessageFormatted(ownCallsign(), simplified, QStringLiteral("green"));
    return true;
}

void MainViewModel::appendATISMessage(const QString& text) { emit newATISMessage(text); }

void MainViewModel::onNewATISMessage(const QString& message) { m_atisListModel->appendATISMessage(message); }

void MainViewModel::appendATISATCList(const QString& callsign)
{
    onThreadOf(this, [this, callsign] {
        m_atisAtcList.append(callsign);
        emit viewModelReady();
    });
}

void MainViewModel::requestATIS(const QString& atcPosition)
{
    m_link->Send_CL_REQUEST_ATIS(atcPosition);
    m_atisListModel->appendATISMessage(AtisSeparator);
}

void MainViewModel::requestAirportATCList(const QString& airportIcao)
{
    m_link->Send_CL_REQUEST_AIRPORT_ATC(airportIcao);
}

void MainViewModel::clearATISATCList() { m_atisAtcList.clear(); }

// --- Radios and transponder ---------------------------------------------------------------------

void MainViewModel::setActiveRadio(int radioIndex) { m_link->Send_DATUM_RADIO_ACTIVEINDEX(uint8_t(radioIndex)); }

void MainViewModel::toggleRadioDualReceive()
{
    const bool dualReceive = m_simulatorData && m_simulatorData->radioDualReceive();
    m_link->Send_DATUM_RADIO_DUAL_RECEIVE(!dualReceive);
}

void MainViewModel::tuneRadioToFrequency(int radioIndex, const QString& frequency)
{
    const std::optional<quint32> kHz = DotCommands::frequencyKHz(frequency);
    if (!kHz)
    {
        qDebug().noquote() << "Not tuning COM" << radioIndex << "to" << frequency << "(outside the airband)";
        return;
    }
    m_link->Send_CL_RADIO_TUNE_FREQ(uint8_t(radioIndex), *kHz);
    // Shown at once; the plugin's report follows.
    if (!m_simulatorData)
        return;
    if (radioIndex == 1)
        m_simulatorData->setRadioCom1Freq(int(*kHz));
    else if (radioIndex == 2)
        m_simulatorData->setRadioCom2Freq(int(*kHz));
}

void MainViewModel::setRadioVolume(int radioIndex, int volume)
{
    qDebug().noquote() << "Set COM" << radioIndex << "volume" << volume;
    m_link->Send_DATUM_RADIO_VOLUME(uint8_t(radioIndex), uint8_t(volume));
}

void MainViewModel::toggleTransponderMode() { m_link->Send_CL_TRANSPONDER_TOGGLE(); }

void MainViewModel::transponderIdent() { m_link->Send_CL_TRANSPONDER_IDENT(); }

void MainViewModel::setTaskbarAlert(bool enabled)
{
    m_flashTaskbarIcon = enabled;
    if (!m_settings)
        return;
    m_settings->setAlertTaskbarEnabled(enabled);
    m_settings->saveConfiguration();
}

void MainViewModel::setTagging(bool useTagging) { m_link->Send_DATUM_AC_LABEL(useTagging); }

void MainViewModel::setZARNUseWeather(bool /*useWeather*/) {}

void MainViewModel::closeTCASWindow() { emit requestCloseTCASWindow(); }

// --- What the plugin reports ---------------------------------------------------------------------

void MainViewModel::showAlert(const QString& text) { emit alertRequested(text); }

void MainViewModel::playSound(int type) { emit requestPlaySound(type); }

void MainViewModel::onRequestPlaySound(int type) { m_soundService->playSound(type); }

void MainViewModel::playSELCAL(const QString& code) { emit requestPlaySELCAL(code); }

void MainViewModel::onRequestPlaySELCAL(const QString& selcalCode) { m_soundService->playSELCAL(selcalCode); }

void MainViewModel::flashTaskbarIcon() { emit requestFlashTaskbarIcon(); }

void MainViewModel::transponderIdentAck() { emit xpdrIdentAck(); }

void MainViewModel::updateRadioVolume(int radio, int volume)
{
    onThreadOf(this, [this, radio, volume] {
        if (radio == 1)
        {
            m_radioCom1Volume = volume;
            emit radioCom1VolumeChanged(volume);
        }
        else
        {
            m_radioCom2Volume = volume;
            emit radioCom2VolumeChanged(volume);
        }
    });
}

void MainViewModel::setRadioVoiceStatus(bool active, bool transmitting, const QList<bool>& receiving)
{
    onThreadOf(this, [this, active, transmitting, receiving] {
        m_radioVoiceActive = active;
        m_radioVoiceTx = transmitting;
        m_radioVoiceRx = receiving;
        emit radioVoiceStatusChanged();
    });
}

// --- Settings and the version notice -------------------------------------------------------------

void MainViewModel::setShowEmittingStationName(bool show)
{
    if (show == m_showEmittingStationName)
        return;
    m_showEmittingStationName = show;
    if (m_settings)
    {
        m_settings->setShowEmittingStationName(show);
        m_settings->saveConfiguration();
    }
    emit showEmittingStationNameChanged();
}

void MainViewModel::setNewVersionAvailable(const QString& version)
{
    if (version == m_newVersionAvailable)
        return;
    m_newVersionAvailable = version;
    emit newVersionAvailableChanged();
}

void MainViewModel::setNewVersionDownloadUrl(const QUrl& url)
{
    if (url == m_newVersionDownloadUrl)
        return;
    m_newVersionDownloadUrl = url;
    emit newVersionDownloadUrlChanged();
}

void MainViewModel::setNewVersionChangeLog(const QString& changeLog)
{
    if (changeLog == m_newVersionChangeLog)
        return;
    m_newVersionChangeLog = changeLog;
    emit newVersionChangeLogChanged();
}
