#pragma once
// The messages the pilot reads and writes: the frequency log, private chats and the wallop chat, ATIS
// lines and the airport station lists. It turns typed text into UI link messages (through the dot
// commands first) and what the link client receives into log lines, chat lines and ATIS lines.
// A command's alert, sound and test aircraft popup are asked for through its signals.
//
// Threads: the view model, its models and the views belong to the GUI thread. The operations the
// link client calls may also be called from another thread: lines, chats and ATIS lines travel
// through the view model's own signals, the station list is queued to the GUI thread, all in the
// order of the calls.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>

#include "yarvik/models/ATISListModel.h"
#include "yarvik/models/ActiveFrequencyMessagesListModel.h"
#include "yarvik/models/ActivePrivateChatsListModel.h"
#include "yarvik/models/PrivateChatListModel.h"
#include "yarvik/viewmodels/QmlSingleton.h"

class AddKivTestAircraftViewModel;
class ExternalInterfaceNetworkClient;

namespace yarvik
{
class SimulatorData;
}

class MessagesViewModel : public QObject, public QmlSingleton<MessagesViewModel>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(ActiveFrequencyMessagesListModel* activeFrequencyMessagesListModel MEMBER
                   m_activeFrequencyMessagesListModel NOTIFY viewModelReady)
    Q_PROPERTY(ActivePrivateChatsListModel* activePrivateChatsListModel MEMBER m_activePrivateChatsListModel NOTIFY
                   viewModelReady)
    Q_PROPERTY(PrivateChatListModel* selectedPrivateChat READ selectedPrivateChat WRITE setSelectedPrivateChat NOTIFY
                   selectedPrivateChatChanged)
    Q_PROPERTY(QString selectedPrivateChatName READ selectedPrivateChatName NOTIFY selectedPrivateChatChanged)
    Q_PROPERTY(QString selectedPrivateChatText READ selectedPrivateChatText NOTIFY selectedPrivateChatTextChanged)
    Q_PROPERTY(ATISListModel* atisListModel MEMBER m_atisListModel NOTIFY viewModelReady)
    Q_PROPERTY(QStringList atisAtcList MEMBER m_atisAtcList NOTIFY viewModelReady)

public:
    // The chat that collects the supervisors' wallops.
    static constexpr const char* WallopEndpoint = "[WALLOP]";

    // Sends through the link client and reads the own callsign and position from the mirror.
    MessagesViewModel(ExternalInterfaceNetworkClient* link, yarvik::SimulatorData* simulatorData,
                      QObject* parent = nullptr);
    ~MessagesViewModel() override;

    // The clock of the log's time stamps (tests drive it); callable from any thread.
    void setClock(std::function<QDateTime()> utcNow);
    // The test aircraft the dot commands change and spawn; none until start-up hands it in.
    void setTestAircraft(AddKivTestAircraftViewModel* testAircraft);

    PrivateChatListModel* selectedPrivateChat() const { return m_selectedPrivateChat.data(); }
    void setSelectedPrivateChat(PrivateChatListModel* chat);
    QString selectedPrivateChatName() const;
    QString selectedPrivateChatText() const;
    ATISListModel* atisListModel() const { return m_atisListModel; }
    ActiveFrequencyMessagesListModel* activeFrequencyMessagesListModel() const
    {
        return m_activeFrequencyMessagesListModel;
    }
    ActivePrivateChatsListModel* activePrivateChatsListModel() const { return m_activePrivateChatsListModel; }
    QStringList atisAtcList() const { return m_atisAtcList; }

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
    // Carries out a command typed with a leading point; false for an ordinary message.
    Q_INVOKABLE bool parseDotCommand(const QString& text);

    // Operations of the link client and the other view models.
    void appendATISMessage(const QString& text);
    void appendATISATCList(const QString& callsign);
    void processInboundTextMessage(const QString& source, const QString& dest, const QString& message);
    bool messagesPopupVisible() const { return m_messagesPopupVisible.load(); }

signals:
    void viewModelReady();
    // What a command asks for: an alert (a refused command), a sound, the test aircraft popup.
    void alertRequested(const QString& message);
    void playSoundRequested(int type);
    void showAddKivTestAircraftPopupRequested();
    void showMessagesPopupRequested();
    void newActiveFrequencyMessage(const QString& message, const QString& color);
    void newTextMessage(const QString& source, const QString& dest, const QString& message);
    void newATISMessage(const QString& message);
    void selectedPrivateChatChanged();
    void selectedPrivateChatTextChanged();
    void newPrivateMessage();

private slots:
    void onNewActiveFrequencyMessage(const QString& message, const QString& color);
    void onNewTextMessage(const QString& source, const QString& dest, const QString& message);
    void onNewATISMessage(const QString& message);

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
    AddKivTestAircraftViewModel* m_testAircraft = nullptr;
    ActiveFrequencyMessagesListModel* m_activeFrequencyMessagesListModel = nullptr;
    ActivePrivateChatsListModel* m_activePrivateChatsListModel = nullptr;
    ATISListModel* m_atisListModel = nullptr;

    QPointer<PrivateChatListModel> m_selectedPrivateChat;
    std::atomic<bool> m_messagesPopupVisible{false};
    QStringList m_atisAtcList;
    std::function<QDateTime()> m_clock;
};
