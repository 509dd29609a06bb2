/*
 * Turns typed text into link messages plus log or chat lines, and received text into chats,
 * frequency lines and ATIS lines. Operations meant for other threads emit one of the view model's
 * signals or queue a lambda; the slots connected in the constructor then change the models on the
 * view model's own thread. Both send methods pass their text through runDotCommand first and treat
 * it as a message when it is no command. The selected chat and the popup flag together decide
 * where a sent line goes, which chat is marked unread and what text the views show.
 */
#include "yarvik/viewmodels/MessagesViewModel.h"

#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/viewmodels/OnGuiThread.h"

namespace
{
// The chat list hands out its chats as plain or shared pointers; the view model only borrows them.
template <typename T>
T* raw(T* pointer)
{
    return pointer;
}
// Serves smart pointers such as QPointer or QSharedPointer. A plain pointer has no data(), so this
// overload drops out and the one above is chosen.
template <typename P>
auto raw(const P& pointer) -> decltype(pointer.data())
{
    return pointer.data();
}

const QString AtisSeparator = QString(46, QLatin1Char('-'));
}

MessagesViewModel::MessagesViewModel(ExternalInterfaceNetworkClient* link, yarvik::SimulatorData* simulatorData,
                                     QObject* parent)
    : QObject(parent), m_link(link), m_simulatorData(simulatorData),
      m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    m_activeFrequencyMessagesListModel = new ActiveFrequencyMessagesListModel(this);
    m_activePrivateChatsListModel = new ActivePrivateChatsListModel(simulatorData, this);
    m_atisListModel = new ATISListModel(this);

    // These connections are automatic ones: a signal emitted on another thread is queued to this
    // object's thread, while one emitted on its own thread runs the slot at once.
    connect(this, &MessagesViewModel::newActiveFrequencyMessage, this, &MessagesViewModel::onNewActiveFrequencyMessage);
    connect(this, &MessagesViewModel::newTextMessage, this, &MessagesViewModel::onNewTextMessage);
    connect(this, &MessagesViewModel::newATISMessage, this, &MessagesViewModel::onNewATISMessage);
    // The text property has its own notify signal, so both a change of chat and a new line must be
    // passed on to it, or the view would keep showing old text.
    connect(this, &MessagesViewModel::selectedPrivateChatChanged, this,
            &MessagesViewModel::selectedPrivateChatTextChanged);
    connect(this, &MessagesViewModel::newPrivateMessage, this, &MessagesViewModel::selectedPrivateChatTextChanged);

    emit viewModelReady();
}

MessagesViewModel::~MessagesViewModel() = default;

void MessagesViewModel::setTestAircraft(AddKivTestAircraftViewModel* testAircraft) { m_testAircraft = testAircraft; }

void MessagesViewModel::setClock(std::function<QDateTime()> utcNow) { m_clock = std::move(utcNow); }

QDateTime MessagesViewModel::utcNow() const { return m_clock(); }

QString MessagesViewModel::ownCallsign() const
{
    const QString callsign = m_simulatorData ? m_simulatorData->networkCallsign() : QString();
    return callsign.isEmpty() ? QStringLiteral("ME") : callsign;
}

// --- Private chats -------------------------------------------------------------------------------

void MessagesViewModel::setSelectedPrivateChat(PrivateChatListModel* chat)
{
    // Changes the selection only and leaves the unread mark alone; selectPrivateChatByEndpointId
    // also clears the mark.
    if (chat == m_selectedPrivateChat)
        return;
    m_selectedPrivateChat = chat;
    emit selectedPrivateChatChanged();
}

QString MessagesViewModel::selectedPrivateChatName() const
{
    // The selection is a QPointer, so it turns null when the chat is destroyed and the name is
    // then empty.
    return m_selectedPrivateChat ? m_selectedPrivateChat->endpointId() : QString();
}

QString MessagesViewModel::selectedPrivateChatText() const
{
    return m_selectedPrivateChat ? m_selectedPrivateChat->text() : QString();
}

void MessagesViewModel::onNewTextMessage(const QString& source, const QString& dest, const QString& message)
{
    const bool wallop = dest == QLatin1String("*S");
    // Read directly rather than through ownCallsign(): its "ME" placeholder would accept a message
    // addressed to "ME".
    const QString ownCallsign = m_simulatorData ? m_simulatorData->networkCallsign() : QString();
    if (!wallop && dest != ownCallsign)
        return;
    if (source == QLatin1String("SERVER"))
        return;
    // Wallops from different senders share one chat, which is why the source is handed to
    // appendMessage for them; in other chats the endpoint already names the sender.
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

    // With the popup open on chat A, a message from B marks B unread and A stays selected. With
    // the popup closed, B is marked and also selected, so opening the popup shows B and clears its
    // mark.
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

void MessagesViewModel::selectPrivateChatByEndpointId(const QString& endpointId)
{
    PrivateChatListModel* chat = raw(m_activePrivateChatsListModel->getPrivateChatModelByEndpoint(endpointId));
    if (!chat)
        return;
    m_selectedPrivateChat = chat;
    m_activePrivateChatsListModel->setHasUnreadMessages(endpointId, false);
    // Emitted even when this chat was already selected, so the views read its name and text again.
    emit selectedPrivateChatChanged();
}

void MessagesViewModel::closePrivateChat(const QString& endpointId)
{
    PrivateChatListModel* chat = raw(m_activePrivateChatsListModel->getPrivateChatModelByEndpoint(endpointId));
    if (!chat)
        return;
    if (chat == m_selectedPrivateChat)
    {
        // The selection is dropped and announced first, so the views let go of the chat before the
        // list closes it.
        m_selectedPrivateChat = nullptr;
        emit selectedPrivateChatChanged();
    }
    m_activePrivateChatsListModel->closeChat(endpointId);
}

void MessagesViewModel::setMessagesPopupVisible(bool visible)
{
    m_messagesPopupVisible = visible;
    // Opening the popup counts as reading the selected chat; the other chats keep their unread
    // marks.
    if (visible && m_selectedPrivateChat)
        m_activePrivateChatsListModel->setHasUnreadMessages(m_selectedPrivateChat->endpointId(), false);
}

void MessagesViewModel::showMessagesPopUp(const QString& endpointId)
{
    if (!m_activePrivateChatsListModel->hasActiveChatWithEndpoint(endpointId))
        m_activePrivateChatsListModel->createActiveChatWithEndpoint(endpointId);
    selectPrivateChatByEndpointId(endpointId);
    if (m_selectedPrivateChat)
    {
        // The line is added on each call, also to a chat that already existed, and as a received
        // line rather than a sent one.
        m_selectedPrivateChat->appendMessage(false, QStringLiteral("chat initialized with %1").arg(endpointId));
        emit selectedPrivateChatTextChanged();
    }
    if (!m_messagesPopupVisible.load())
        emit showMessagesPopupRequested();
}

bool MessagesViewModel::sendMessageToSelectedPrivateChat(const QString& text)
{
    if (text.isEmpty())
        return true;
    // Trims the text and turns line breaks and runs of blanks into single spaces: " hello\n  all "
    // becomes "hello all".
    const QString simplified = text.simplified();
    if (simplified.isEmpty())
        return true;
    // Runs before the check for a selected chat, so commands work with no chat open.
    const CommandOutcome command = runDotCommand(simplified);
    if (command != CommandOutcome::NotACommand)
        return command == CommandOutcome::Done;
    if (!m_selectedPrivateChat)
        return true;
    const QString endpoint = m_selectedPrivateChat->endpointId();
    // The wallop chat's endpoint is a label, not a callsign, so its text must leave as a wallop.
    if (endpoint == QLatin1String(WallopEndpoint))
        m_link->Send_CL_WALLOP(simplified);
    else
        m_link->Send_CL_TEXT_MESSAGE(endpoint, simplified);
    m_selectedPrivateChat->appendMessage(true, simplified);
    emit selectedPrivateChatChanged();
    return true;
}

void MessagesViewModel::processInboundTextMessage(const QString& source, const QString& dest, const QString& message)
{
    emit newTextMessage(source, dest, message);
}

// --- Frequency log and ATIS ----------------------------------------------------------------------

void MessagesViewModel::appendActiveFrequencyMessage(const QString& message, const QString& color)
{
    emit newActiveFrequencyMessage(message, color);
}

void MessagesViewModel::appendActiveFrequencyMessageFormatted(const QString& source, const QString& message,
                                                              const QString& color)
{
    // Converted before the minute is taken because some zones are not whole hours from UTC: 14:07
    // UTC is minute 37 at +05:30.
    const QString minute = utcNow().toLocalTime().toString(QStringLiteral("mm"));
    // The three texts are filled in by one arg() call, so a "%1" inside the message is left as
    // typed.
    emit newActiveFrequencyMessage(QStringLiteral("%1 (%2)> %3").arg(source, minute, message), color);
}

void MessagesViewModel::onNewActiveFrequencyMessage(const QString& message, const QString& color)
{
    m_activeFrequencyMessagesListModel->appendMessage(message, color);
}

bool MessagesViewModel::sendMessageToActiveFrequency(const QString& text)
{
    const QString simplified = text.simplified();
    if (simplified.isEmpty())
        return true;  // nothing worth sending
    const CommandOutcome command = runDotCommand(simplified);
    if (command != CommandOutcome::NotACommand)
        return command == CommandOutcome::Done;
    m_link->Send_CL_TEXT_MESSAGE(QStringLiteral("@"), simplified);
    // The pilot's own line is logged here in green, without waiting for an answer from the link.
    appendActiveFrequencyMessageFormatted(ownCallsign(), simplified, QStringLiteral("green"));
    return true;
}

void MessagesViewModel::appendATISMessage(const QString& text) { emit newATISMessage(text); }

void MessagesViewModel::onNewATISMessage(const QString& message) { m_atisListModel->appendATISMessage(message); }

void MessagesViewModel::appendATISATCList(const QString& callsign)
{
    // The list has no signal of its own to carry the callsign, so the append itself is queued. The
    // callsign is captured by value because the caller's string may be gone when the lambda runs.
    onThreadOf(this, [this, callsign] {
        m_atisAtcList.append(callsign);
        emit viewModelReady();
    });
}

void MessagesViewModel::requestATIS(const QString& atcPosition)
{
    m_link->Send_CL_REQUEST_ATIS(atcPosition);
    // The dashes go into the list right after the request, to set the lines that follow apart from
    // earlier ones.
    m_atisListModel->appendATISMessage(AtisSeparator);
}

void MessagesViewModel::requestAirportATCList(const QString& airportIcao)
{
    m_link->Send_CL_REQUEST_AIRPORT_ATC(airportIcao);
}

void MessagesViewModel::clearATISATCList() { m_atisAtcList.clear(); }
