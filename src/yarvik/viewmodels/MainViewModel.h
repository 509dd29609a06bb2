#pragma once
// The main screen's view model: the frequency log, private chats and the wallop chat, ATIS lines
// and airport station lists, the ATC list, radios, transponder, the flight plan, the Kiv aircraft
// list, alerts, sounds and the new-version notice. The audio settings and the clock have view
// models of their own (AudioSettingsViewModel, ClockViewModel).
// It turns what the pilot does in the views into UI link messages (typed text goes through the
// dot commands first) and what the link client receives into model changes, log lines, sounds
// and alerts.
//
// Threads: the view model, its models and the views belong to the GUI thread. The operations the
// link client calls may also be called from another thread: lines, chats, ATIS lines and sounds
// travel through the view model's own signals, every other change is queued to the GUI thread,
// all in the order of the calls.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>

#include "yarvik/models/ATCListModel.h"
#include "yarvik/models/ATISListModel.h"
#include "yarvik/models/ActiveFrequencyMessagesListModel.h"
#include "yarvik/models/ActivePrivateChatsListModel.h"
#include "yarvik/models/FlightPlanModel.h"
#include "yarvik/models/KivAircraftListModel.h"
#include "yarvik/models/PrivateChatListModel.h"
#include "yarvik/link/SimulatorData.h"

class AddKivTestAircraftViewModel;
class ExternalInterfaceNetworkClient;
class ExternalUIConfiguration;
class QSortFilterProxyModel;
class SoundService;
class ZarnApi;

class MainViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ActiveFrequencyMessagesListModel* activeFrequencyMessagesListModel MEMBER
                   m_activeFrequencyMessagesListModel NOTIFY viewModelReady)
    Q_PROPERTY(ATCListModel* atcListModel MEMBER m_atcListModel NOTIFY viewModelReady)
    Q_PROPERTY(QSortFilterProxyModel* atcListModelSorted READ atcListModelSorted NOTIFY viewModelReady)
    Q_PROPERTY(ActivePrivateChatsListModel* activePrivateChatsListModel MEMBER m_activePrivateChatsListModel NOTIFY
                   viewModelReady)
    Q_PROPERTY(FlightPlanModel* flightPlanModel MEMBER m_flightPlanModel NOTIFY flightPlanUpdate)
    Q_PROPERTY(KivAircraftListModel* kivAircraftListModel MEMBER m_kivAircraftListModel NOTIFY viewModelReady)
    Q_PROPERTY(PrivateChatListModel* selectedPrivateChat READ selectedPrivateChat WRITE setSelectedPrivateChat NOTIFY
                   selectedPrivateChatChanged)
    Q_PROPERTY(QString selectedPrivateChatName READ selectedPrivateChatName NOTIFY selectedPrivateChatChanged)
    Q_PROPERTY(QString selectedPrivateChatText READ selectedPrivateChatText NOTIFY selectedPrivateChatTextChanged)
    Q_PROPERTY(ATISListModel* atisListModel MEMBER m_atisListModel NOTIFY viewModelReady)
    Q_PROPERTY(QStringList atisAtcList MEMBER m_atisAtcList NOTIFY viewModelReady)
    Q_PROPERTY(bool windowPinnedOnTop MEMBER m_windowPinnedOnTop NOTIFY viewModelReady)
    Q_PROPERTY(bool tcasWindowVisible MEMBER m_tcasWindowVisible NOTIFY viewModelReady)
    Q_PROPERTY(bool atisPopupVisible MEMBER m_atisPopupVisible NOTIFY viewModelReady)
    Q_PROPERTY(bool autoUnicomWindowVisible MEMBER m_autoUnicomWindowVisible NOTIFY viewModelReady)
    Q_PROPERTY(bool radioVoiceActive MEMBER m_radioVoiceActive NOTIFY radioVoiceStatusChanged)
    Q_PROPERTY(bool radioVoiceTx MEMBER m_radioVoiceTx NOTIFY radioVoiceStatusChanged)
    Q_PROPERTY(QList<bool> radioVoiceRx MEMBER m_radioVoiceRx NOTIFY radioVoiceStatusChanged)
    Q_PROPERTY(bool showEmittingStationName READ showEmittingStationName WRITE setShowEmittingStationName NOTIFY
                   showEmittingStationNameChanged)
    Q_PROPERTY(bool flashTaskbarIcon MEMBER m_flashTaskbarIcon NOTIFY flashTaskbarIconChanged)
    Q_PROPERTY(int radioCom1Volume MEMBER m_radioCom1Volume NOTIFY radioCom1VolumeChanged)
    Q_PROPERTY(int radioCom2Volume MEMBER m_radioCom2Volume NOTIFY radioCom2VolumeChanged)
    Q_PROPERTY(QString newVersionAvailable READ newVersionAvailable WRITE setNewVersionAvailable NOTIFY
                   newVersionAvailableChanged)
    Q_PROPERTY(QUrl newVersionDownloadUrl READ newVersionDownloadUrl WRITE setNewVersionDownloadUrl NOTIFY
                   newVersionDownloadUrlChanged)
    Q_PROPERTY(QString newVersionChangeLog READ newVersionChangeLog WRITE setNewVersionChangeLog NOTIFY
                   newVersionChangeLogChanged)

public:
    // The chat that collects the supervisors' wallops.
    static constexpr const char* WallopEndpoint = "[WALLOP]";
    // The sort role of the sorted ATC list: the stations' distance.
    static constexpr int AtcDistanceRole = 263;

    // Sends through the link client, reads the own callsign and radios from the mirror and keeps
    // the display options in the settings.
    MainViewModel(ZarnApi* api, ExternalInterfaceNetworkClient* link, yarvik::SimulatorData* simulatorData,
                  ExternalUIConfiguration* settings, QObject* parent = nullptr);
    ~MainViewModel() override;

    // The clock of the log's time stamps (tests drive it); callable from any thread.
    void setClock(std::function<QDateTime()> utcNow);
    // The test aircraft the dot commands change and spawn; none until start-up hands it in.
    void setTestAircraft(AddKivTestAircraftViewModel* testAircraft);

    QSortFilterProxyModel* atcListModelSorted();
    PrivateChatListModel* selectedPrivateChat() const { return m_selectedPrivateChat.data(); }
    void setSelectedPrivateChat(PrivateChatListModel* chat);
    QString selectedPrivateChatName() const;
    QString selectedPrivateChatText() const;
    ATCListModel* atcListModel() const { return m_atcListModel; }
    ATISListModel* atisListModel() const { return m_atisListModel; }
    ActiveFrequencyMessagesListModel* activeFrequencyMessagesListModel() const
    {
        return m_activeFrequencyMessagesListModel;
    }
    ActivePrivateChatsListModel* activePrivateChatsListModel() const { return m_activePrivateChatsListModel; }
    FlightPlanModel* flightPlanModel() const { return m_flightPlanModel; }
    KivAircraftListModel* kivAircraftListModel() const { return m_kivAircraftListModel; }
    QStringList atisAtcList() const { return m_atisAtcList; }
    bool radioVoiceActive() const { return m_radioVoiceActive; }
    bool radioVoiceTx() const { return m_radioVoiceTx; }
    QList<bool> radioVoiceRx() const { return m_radioVoiceRx; }
    bool isFlashTaskbarIconEnabled() const { return m_flashTaskbarIcon; }
    int radioCom1Volume() const { return m_radioCom1Volume; }
    int radioCom2Volume() const { return m_radioCom2Volume; }

    bool showEmittingStationName() const { return m_showEmittingStationName; }
    // Stores, signals and saves the setting, only when the value changes.
    void setShowEmittingStationName(bool show);
    QString newVersionAvailable() const { return m_newVersionAvailable; }
    void setNewVersionAvailable(const QString& version);
    QUrl newVersionDownloadUrl() const { return m_newVersionDownloadUrl; }
    void setNewVersionDownloadUrl(const QUrl& url);
    QString newVersionChangeLog() const { return m_newVersionChangeLog; }
    void setNewVersionChangeLog(const QString& changeLog);

    // Invokables of the views.
    Q_INVOKABLE void appendActiveFrequencyMessage(const QString& message,
                                                  const QString& color = QStringLiteral("white"));
    // "source (mm)> message" with the local minute; callable from any thread.
    Q_INVOKABLE void appendActiveFrequencyMessageFormatted(const QString& source, const QString& message,
                                                           const QString& color = QStringLiteral("white"));
    // Both return false when the pilot has to correct the text (a command that was refused with an
    // alert), so the view keeps it in the field; true once it was sent or run, or when empty.
    Q_INVOKABLE bool sendMessageToActiveFrequency(const QString& text);
    Q_INVOKABLE bool sendMessageToSelectedPrivateChat(const QString& text);
    Q_INVOKABLE void selectPrivateChatByEndpointId(const QString& endpointId);
    Q_INVOKABLE void closePrivateChat(const QString& endpointId);
    Q_INVOKABLE void showMessagesPopUp(const QString& endpointId);
    Q_INVOKABLE void setMessagesPopupVisible(bool visible);
    Q_INVOKABLE void requestATIS(const QString& atcPosition);
    Q_INVOKABLE void requestAirportATCList(const QString& airportIcao);
    Q_INVOKABLE void clearATISATCList();
    Q_INVOKABLE void setActiveRadio(int radioIndex);
    Q_INVOKABLE void toggleRadioDualReceive();
    // The frequency as typed ("122.800", "122.8"); outside the airband nothing is sent.
    Q_INVOKABLE void tuneRadioToFrequency(int radioIndex, const QString& frequency);
    Q_INVOKABLE void setRadioVolume(int radioIndex, int volume);
    Q_INVOKABLE void toggleTransponderMode();
    Q_INVOKABLE void transponderIdent();
    Q_INVOKABLE void setTaskbarAlert(bool enabled);
    Q_INVOKABLE void setTagging(bool useTagging);
    Q_INVOKABLE void setZARNUseWeather(bool useWeather);
    Q_INVOKABLE void closeTCASWindow();
    // Carries out a command typed with a leading point; false for an ordinary message.
    Q_INVOKABLE bool parseDotCommand(const QString& text);

    // Operations of the link client and the other view models.
    void showAlert(const QString& text);
    void appendATISMessage(const QString& text);
    void appendATISATCList(const QString& callsign);
    void processInboundTextMessage(const QString& source, const QString& dest, const QString& message);
    void playSound(int type);
    void playSELCAL(const QString& code);
    // Asks the views to alert the window (when the pilot enabled it).
    void flashTaskbarIcon();
    void transponderIdentAck();
    void updateRadioVolume(int radio, int volume);
    void setRadioVoiceStatus(bool active, bool transmitting, const QList<bool>& receiving);
    bool messagesPopupVisible() const { return m_messagesPopupVisible.load(); }

signals:
    void viewModelReady();
    void alertRequested(const QString& message);
    void showMessagesPopupRequested();
    void newActiveFrequencyMessage(const QString& message, const QString& color);
    void newTextMessage(const QString& source, const QString& dest, const QString& message);
    void newATISMessage(const QString& message);
    void selectedPrivateChatChanged();
    void selectedPrivateChatTextChanged();
    void newPrivateMessage();
    void xpdrIdentAck();
    void requestPlaySound(int type);
    void requestPlaySELCAL(const QString& selcalCode);
    void flightPlanUpdate();
    void requestCloseTCASWindow();
    void radioVoiceStatusChanged();
    void showEmittingStationNameChanged();
    void showAddKivTestAircraftPopupRequested();
    void requestFlashTaskbarIcon();
    void flashTaskbarIconChanged();
    void radioCom1VolumeChanged(int volume);
    void radioCom2VolumeChanged(int volume);
    void newVersionAvailableChanged();
    void newVersionDownloadUrlChanged();
    void newVersionChangeLogChanged();

private slots:
    void onNewActiveFrequencyMessage(const QString& message, const QString& color);
    void onNewTextMessage(const QString& source, const QString& dest, const QString& message);
    void onNewATISMessage(const QString& message);
    void onRequestPlaySound(int type);
    void onRequestPlaySELCAL(const QString& selcalCode);

private:
    QDateTime utcNow() const;
    // The network callsign, or "ME" while there is none.
    QString ownCallsign() const;
    enum class CommandOutcome
    {
        NotACommand,
        Done,
        Refused  // told with an alert: the pilot corrects the text
    };
    CommandOutcome runDotCommand(const QString& text);
    void showHelp();

    ExternalInterfaceNetworkClient* m_link;
    yarvik::SimulatorData* m_simulatorData;
    ExternalUIConfiguration* m_settings;
    AddKivTestAircraftViewModel* m_testAircraft = nullptr;
    SoundService* m_soundService = nullptr;
    ActiveFrequencyMessagesListModel* m_activeFrequencyMessagesListModel = nullptr;
    ATCListModel* m_atcListModel = nullptr;
    QSortFilterProxyModel* m_atcListModelSorted = nullptr;
    ActivePrivateChatsListModel* m_activePrivateChatsListModel = nullptr;
    FlightPlanModel* m_flightPlanModel = nullptr;
    KivAircraftListModel* m_kivAircraftListModel = nullptr;
    ATISListModel* m_atisListModel = nullptr;

    QPointer<PrivateChatListModel> m_selectedPrivateChat;
    std::atomic<bool> m_messagesPopupVisible{false};
    bool m_atisPopupVisible = false;
    bool m_tcasWindowVisible = false;
    bool m_autoUnicomWindowVisible = false;
    bool m_windowPinnedOnTop = false;
    bool m_radioVoiceActive = false;
    bool m_radioVoiceTx = false;
    QList<bool> m_radioVoiceRx{false, false};
    QStringList m_atisAtcList;
    bool m_showEmittingStationName = false;
    bool m_flashTaskbarIcon = true;
    int m_radioCom1Volume = 50;
    int m_radioCom2Volume = 50;
    QString m_newVersionAvailable;
    QUrl m_newVersionDownloadUrl;
    QString m_newVersionChangeLog;
    std::function<QDateTime()> m_clock;
};
