/*
 * Owns the models and the sound service behind the main screen, and passes requests on as signals.
 * A sound request goes through a signal to the object's own slot and from there to the sound
 * service; alerts, the taskbar flash and closing the TCAS window end at the signal, for a listener
 * to carry out. The version notice is three values, each with its own change signal, which
 * LoginViewModel::checkVersion sets one after the other.
 */
#include "yarvik/viewmodels/MainViewModel.h"

#include <QSortFilterProxyModel>

#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/services/ExternalUIConfiguration.h"
#include "yarvik/sound/SoundService.h"

MainViewModel::MainViewModel(ZarnApi* api, ExternalInterfaceNetworkClient* link, ExternalUIConfiguration* settings,
                             QObject* parent)
    : QObject(parent), m_link(link), m_settings(settings)
{
    m_soundService = new SoundService(this);
    m_atcListModel = new ATCListModel(api, this);
    m_atcListModelSorted = new QSortFilterProxyModel(this);
    m_flightPlanModel = new FlightPlanModel(this);
    m_kivAircraftListModel = new KivAircraftListModel(api, this);

    if (m_settings)
        m_flashTaskbarIcon = m_settings->alertTaskbarEnabled();

    // The object listens to its own request signals: without these two connections playSound and
    // playSELCAL would emit, but the sound service would not be called.
    connect(this, &MainViewModel::requestPlaySound, this, &MainViewModel::onRequestPlaySound);
    connect(this, &MainViewModel::requestPlaySELCAL, this, &MainViewModel::onRequestPlaySELCAL);
    if (ExternalInterfaceNetworkClient* client = m_link)
        connect(client, &ExternalInterfaceNetworkClient::atcListReceived, m_atcListModel,
                &ATCListModel::onAtcListReceived);
    connect(m_flightPlanModel, &FlightPlanModel::flightPlanChanged, this, &MainViewModel::flightPlanUpdate);

    emit viewModelReady();
}

MainViewModel::~MainViewModel() = default;

QSortFilterProxyModel* MainViewModel::atcListModelSorted()
{
    // The source is set at the first call, so the proxy is empty until someone asks for it.
    // Setting it again would reset the model under the views attached to it; later calls just
    // repeat the same sort settings.
    if (m_atcListModelSorted->sourceModel() != m_atcListModel)
        m_atcListModelSorted->setSourceModel(m_atcListModel);
    m_atcListModelSorted->setSortRole(AtcDistanceRole);
    m_atcListModelSorted->setDynamicSortFilter(true);
    m_atcListModelSorted->sort(0, Qt::AscendingOrder);
    return m_atcListModelSorted;
}

// --- Options and windows -----------------------------------------------------------------------

void MainViewModel::setTaskbarAlert(bool enabled)
{
    m_flashTaskbarIcon = enabled;
    // Without settings the choice still applies, but lasts only as long as this object.
    if (!m_settings)
        return;
    m_settings->setAlertTaskbarEnabled(enabled);
    m_settings->saveConfiguration();
}

void MainViewModel::setTagging(bool useTagging) { m_link->Send_DATUM_AC_LABEL(useTagging); }

void MainViewModel::setZARNUseWeather(bool /*useWeather*/) {}

void MainViewModel::closeTCASWindow() { emit requestCloseTCASWindow(); }

// --- Notices -------------------------------------------------------------------------------------

void MainViewModel::showAlert(const QString& text) { emit alertRequested(text); }

void MainViewModel::playSound(int type) { emit requestPlaySound(type); }

void MainViewModel::onRequestPlaySound(int type) { m_soundService->playSound(type); }

void MainViewModel::playSELCAL(const QString& code) { emit requestPlaySELCAL(code); }

void MainViewModel::onRequestPlaySELCAL(const QString& selcalCode) { m_soundService->playSELCAL(selcalCode); }

void MainViewModel::flashTaskbarIcon() { emit requestFlashTaskbarIcon(); }

// --- The version notice --------------------------------------------------------------------------

void MainViewModel::setNewVersionAvailable(const QString& version)
{
    if (version == m_newVersionAvailable)
        return;
    // checkVersion sets the version first: a slot called directly from this signal still finds the
    // former address and change log, which follow with their own signals.
    m_newVersionAvailable = version;
    emit newVersionAvailableChanged();
}

void MainViewModel::setNewVersionDownloadUrl(const QUrl& url)
{
    // An empty address stands for a version without a known download endpoint.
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
