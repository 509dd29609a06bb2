#pragma once
// The main window's view model: its flags (pinned on top, which windows and popups are open), the
// ATC list, the flight plan and the Kiv aircraft list, and the notices (alerts, sounds, the taskbar
// alert, the new-version notice). The messages (MessagesViewModel), the radios (RadiosViewModel),
// the audio settings and the clock have view models of their own.
//
// Threads: the view model, its models and the views belong to the GUI thread. The operations the
// link client and the other view models call may also be called from another thread: alerts and
// sounds travel through the view model's own signals, in the order of the calls.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "yarvik/models/ATCListModel.h"
#include "yarvik/models/FlightPlanModel.h"
#include "yarvik/models/KivAircraftListModel.h"
#include "yarvik/viewmodels/QmlSingleton.h"

class ExternalInterfaceNetworkClient;
class ExternalUIConfiguration;
class QSortFilterProxyModel;
class SoundService;
class ZarnApi;

class MainViewModel : public QObject, public QmlSingleton<MainViewModel>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(ATCListModel* atcListModel MEMBER m_atcListModel NOTIFY viewModelReady)
    Q_PROPERTY(QSortFilterProxyModel* atcListModelSorted READ atcListModelSorted NOTIFY viewModelReady)
    Q_PROPERTY(FlightPlanModel* flightPlanModel MEMBER m_flightPlanModel NOTIFY flightPlanUpdate)
    Q_PROPERTY(KivAircraftListModel* kivAircraftListModel MEMBER m_kivAircraftListModel NOTIFY viewModelReady)
    Q_PROPERTY(bool windowPinnedOnTop MEMBER m_windowPinnedOnTop NOTIFY viewModelReady)
    Q_PROPERTY(bool tcasWindowVisible MEMBER m_tcasWindowVisible NOTIFY viewModelReady)
    Q_PROPERTY(bool atisPopupVisible MEMBER m_atisPopupVisible NOTIFY viewModelReady)
    Q_PROPERTY(bool autoUnicomWindowVisible MEMBER m_autoUnicomWindowVisible NOTIFY viewModelReady)
    Q_PROPERTY(bool flashTaskbarIcon MEMBER m_flashTaskbarIcon NOTIFY flashTaskbarIconChanged)
    Q_PROPERTY(QString newVersionAvailable READ newVersionAvailable WRITE setNewVersionAvailable NOTIFY
                   newVersionAvailableChanged)
    Q_PROPERTY(QUrl newVersionDownloadUrl READ newVersionDownloadUrl WRITE setNewVersionDownloadUrl NOTIFY
                   newVersionDownloadUrlChanged)
    Q_PROPERTY(QString newVersionChangeLog READ newVersionChangeLog WRITE setNewVersionChangeLog NOTIFY
                   newVersionChangeLogChanged)

public:
    // The sort role of the sorted ATC list: the stations' distance.
    static constexpr int AtcDistanceRole = 263;

    // Reads the station and Kiv lists through the web API, sends through the link client and keeps
    // the taskbar option in the settings.
    MainViewModel(ZarnApi* api, ExternalInterfaceNetworkClient* link, ExternalUIConfiguration* settings,
                  QObject* parent = nullptr);
    ~MainViewModel() override;

    QSortFilterProxyModel* atcListModelSorted();
    ATCListModel* atcListModel() const { return m_atcListModel; }
    FlightPlanModel* flightPlanModel() const { return m_flightPlanModel; }
    KivAircraftListModel* kivAircraftListModel() const { return m_kivAircraftListModel; }
    bool isFlashTaskbarIconEnabled() const { return m_flashTaskbarIcon; }

    QString newVersionAvailable() const { return m_newVersionAvailable; }
    void setNewVersionAvailable(const QString& version);
    QUrl newVersionDownloadUrl() const { return m_newVersionDownloadUrl; }
    void setNewVersionDownloadUrl(const QUrl& url);
    QString newVersionChangeLog() const { return m_newVersionChangeLog; }
    void setNewVersionChangeLog(const QString& changeLog);

    // Invokables of the views.
    Q_INVOKABLE void setTaskbarAlert(bool enabled);
    Q_INVOKABLE void setTagging(bool useTagging);
    Q_INVOKABLE void setZARNUseWeather(bool useWeather);
    Q_INVOKABLE void closeTCASWindow();

    // Operations of the link client and the other view models.
    void showAlert(const QString& text);
    void playSound(int type);
    void playSELCAL(const QString& code);
    // Asks the views to alert the window (when the pilot enabled it).
    void flashTaskbarIcon();

signals:
    void viewModelReady();
    void alertRequested(const QString& message);
    void requestPlaySound(int type);
    void requestPlaySELCAL(const QString& selcalCode);
    void flightPlanUpdate();
    void requestCloseTCASWindow();
    void requestFlashTaskbarIcon();
    void flashTaskbarIconChanged();
    void newVersionAvailableChanged();
    void newVersionDownloadUrlChanged();
    void newVersionChangeLogChanged();

private slots:
    void onRequestPlaySound(int type);
    void onRequestPlaySELCAL(const QString& selcalCode);

private:
    ExternalInterfaceNetworkClient* m_link;
    ExternalUIConfiguration* m_settings;
    SoundService* m_soundService = nullptr;
    ATCListModel* m_atcListModel = nullptr;
    QSortFilterProxyModel* m_atcListModelSorted = nullptr;
    FlightPlanModel* m_flightPlanModel = nullptr;
    KivAircraftListModel* m_kivAircraftListModel = nullptr;

    bool m_atisPopupVisible = false;
    bool m_tcasWindowVisible = false;
    bool m_autoUnicomWindowVisible = false;
    bool m_windowPinnedOnTop = false;
    bool m_flashTaskbarIcon = true;
    QString m_newVersionAvailable;
    QUrl m_newVersionDownloadUrl;
    QString m_newVersionChangeLog;
};
