/*
 * Collects what a network session needs (callsign, Kiv, server, options), checks it and sends it
 * over the link. networkConnect checks the choices and reaches connectTo directly for an IPv4
 * address, or through a host lookup for a name. A pending lookup or a running connect blocks a
 * second attempt. The outcome arrives later through the link's signals, which end the connecting
 * state and keep the error to show. Settings give the starting values and are saved when a connect
 * passes its checks or the Kiv is changed.
 */
#include "yarvik/viewmodels/NetworkConnectViewModel.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>
#include <QtDebug>

#include "yarvik/services/ExternalUIConfiguration.h"
#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/viewmodels/LoginViewModel.h"
#include "yarvik/viewmodels/MainViewModel.h"
#include "yarvik/viewmodels/MessagesViewModel.h"
#include "yarvik/web/StaffPosition.h"
#include "yarvik/web/User.h"
#include "yarvik/web/ZarnApi.h"

namespace
{
// A '|' or a line break would split the credentials datum.
bool splitsCredentials(const QString& text)
{
    return text.contains(QLatin1Char('|')) || text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}
}

NetworkConnectViewModel::NetworkConnectViewModel(ZarnApi* api, ExternalInterfaceNetworkClient* link,
                                                 ExternalUIConfiguration* settings, MainViewModel* main,
                                                 MessagesViewModel* messages, LoginViewModel* login, QObject* parent)
    : QObject(parent), m_api(api), m_link(link), m_settings(settings), m_main(main), m_messages(messages),
      m_login(login), m_serverListModel(new ServerListModel(this)),
      m_hostLookup([](const QString& name, QObject* context, std::function<void(const QHostInfo&)> done) {
          // Passing the context makes Qt run the callback on that object's thread and drop it if
          // the object is destroyed before the answer comes.
          QHostInfo::lookupHost(name, context, std::move(done));
      })
{
    connect(m_api, &ZarnApi::serverListReceived, this, &NetworkConnectViewModel::onServerListResponse);
    if (m_link)
    {
        connect(m_link, &ExternalInterfaceNetworkClient::networkLoggedIn, this, &NetworkConnectViewModel::onLoggedIn);
        connect(m_link, &ExternalInterfaceNetworkClient::networkEnded, this, &NetworkConnectViewModel::onSessionEnded);
        connect(m_link, &ExternalInterfaceNetworkClient::networkErrorReported, this,
                &NetworkConnectViewModel::onErrorReported);
        // Without the link to the plugin no outcome can come: the pilot may connect again.
        connect(m_link, &ExternalInterfaceNetworkClient::stateChanged, this, [this] {
            // The current error is passed back in, so a reason already reported stays visible when
            // the link drops afterwards.
            if (m_link->state() != ExternalInterfaceNetworkClient::ESTABLISHED)
                setConnecting(false, m_connectError);
        });
    }
    if (m_main)
    {
        m_kivAircraftList = m_main->kivAircraftListModel();
        connect(m_kivAircraftList, &KivAircraftListModel::kivListLoaded, this, &NetworkConnectViewModel::onKivLoaded);
    }
    if (ExternalUIConfiguration* settings = m_settings)
    {
        // The members are set directly rather than through the setters, so one dataChanged at the
        // end covers them together.
        m_useVoice = static_cast<UseVoice>(settings->useVoice());
        m_hideAdmSupRating = settings->hideAdmSupRating();
        m_callsign = settings->lastCallsign();
        m_lastSelectedKivAircraft = settings->kivAircraft();
        m_lastSelectedKivVariant = settings->kivVariant();
        // A server chosen for this installation (a local one, say) is offered before the listed ones.
        m_serverIP = settings->serverAddress();
        // A stored port of 0 or less counts as unset and leaves the default port in place.
        if (settings->serverPort() > 0)
            m_serverPort = settings->serverPort();
    }
    emit dataChanged();
}

// --- Properties ----------------------------------------------------------------------------------

void NetworkConnectViewModel::setCallsign(const QString& callsign)
{
    // An equal value is ignored here and in the setters below, so a view that writes back what it
    // just read causes no new notification. The text is kept as typed; connectTo trims it and
    // turns it to capitals.
    if (callsign == m_callsign)
        return;
    m_callsign = callsign;
    emit dataChanged();
}

void NetworkConnectViewModel::setUseVoice(UseVoice useVoice)
{
    if (useVoice == m_useVoice)
        return;
    m_useVoice = useVoice;
    emit dataChanged();
}

void NetworkConnectViewModel::setHideAdmSupRating(bool hide)
{
    if (hide == m_hideAdmSupRating)
        return;
    m_hideAdmSupRating = hide;
    emit dataChanged();
}

void NetworkConnectViewModel::setConnectAsObserver(bool observer)
{
    if (observer == m_connectAsObserver)
        return;
    m_connectAsObserver = observer;
    emit dataChanged();
}

void NetworkConnectViewModel::setConnectAsFollowMe(bool followMe)
{
    if (followMe == m_connectAsFollowMe)
        return;
    m_connectAsFollowMe = followMe;
    emit dataChanged();
}

void NetworkConnectViewModel::setServerIP(const QString& serverIP)
{
    if (serverIP == m_serverIP)
        return;
    m_serverIP = serverIP;
    emit dataChanged();
}

void NetworkConnectViewModel::setServerPort(int port)
{
    if (port == m_serverPort)
        return;
    // Any number is taken here; the range is checked in connectTo.
    m_serverPort = port;
    emit dataChanged();
}

void NetworkConnectViewModel::setSelectedKivList(KivListModel* list)
{
    if (list == m_selectedKivList)
        return;
    m_selectedKivList = list;
    emit selectedKivChanged();
}

void NetworkConnectViewModel::setServerListModel(ServerListModel* model)
{
    // A null model is refused because onServerListResponse uses the model without a check.
    if (model == m_serverListModel || !model)
        return;
    m_serverListModel = model;
    emit serverListChanged();
}

void NetworkConnectViewModel::setLastSelectedKivAircraft(const QString& code)
{
    if (code == m_lastSelectedKivAircraft)
        return;
    m_lastSelectedKivAircraft = code;
    emit selectedKivChanged();
}

void NetworkConnectViewModel::setLastSelectedKivVariant(const QString& kivName)
{
    if (kivName == m_lastSelectedKivVariant)
        return;
    m_lastSelectedKivVariant = kivName;
    emit selectedKivChanged();
}

// --- Server list ---------------------------------------------------------------------------------

void NetworkConnectViewModel::loadServerList() { m_api->requestServerList(); }

void NetworkConnectViewModel::onServerListResponse(const QJsonDocument& document)
{
    // Loading the list also yields the voice server. An empty result keeps the one known before,
    // which connectTo sends.
    const QString voiceServer = m_serverListModel->loadWebServerList(document);
    if (!voiceServer.isEmpty())
        m_voiceServer = voiceServer;
    emit serverListChanged();
}

// --- Kiv choice ----------------------------------------------------------------------------------

void NetworkConnectViewModel::onKivLoaded() { emit kivLoaded(); }

void NetworkConnectViewModel::selectKivAircraft(const QString& code)
{
    m_selectedKivList = m_kivAircraftList ? m_kivAircraftList->getKivListModelByAircraftCode(code) : nullptr;
    // Choosing an aircraft also picks its first Kiv, so the pilot can connect without choosing a
    // variant. With no list both selections become null, and networkConnect then asks for a Kiv.
    m_selectedKiv = m_selectedKivList ? m_selectedKivList->getKivByIndex(0) : nullptr;
    emit selectedKivChanged();
}

void NetworkConnectViewModel::selectKivVariant(const QString& kivName)
{
    // Searches within the selected aircraft's list, so selectKivAircraft has to come first;
    // without a list the selection becomes null.
    m_selectedKiv = m_selectedKivList ? m_selectedKivList->getKivByName(kivName) : nullptr;
}

void NetworkConnectViewModel::changeKiv()
{
    if (!m_selectedKivList || !m_selectedKiv)
        return;  // the change popup offers its button only with a livery chosen
    const QString code = m_selectedKivList->code();
    const QString kivName = m_selectedKiv->kivName();
    if (ExternalUIConfiguration* settings = m_settings)
    {
        settings->setKivAircraft(code);
        settings->setKivVariant(kivName);
        settings->saveConfiguration();
    }
    m_lastSelectedKivAircraft = code;
    m_lastSelectedKivVariant = kivName;
    // The link gets just the Kiv name; the aircraft code goes to the settings and the remembered
    // selection.
    m_link->Send_DATUM_ZARN_KIV(kivName);
}

// --- Connecting ----------------------------------------------------------------------------------

bool NetworkConnectViewModel::fail(const QString& alert)
{
    if (m_main)
        m_main->showAlert(alert);
    // Returning false lets a check raise its alert and leave in one statement; the result is the
    // same when there is no main view model to show it.
    return false;
}

bool NetworkConnectViewModel::networkConnect()
{
    // Refused without an alert, because an attempt is already running and will report its own
    // outcome.
    if (lookupPending() || connecting())
        return false;
    if (m_callsign.isEmpty())
        return fail(QStringLiteral("Callsign is required"));
    if (!m_selectedKiv)
        return fail(QStringLiteral("Please select KIV"));
    if (m_serverIP.isEmpty())
        return fail(QStringLiteral("Please select Server"));

    QHostAddress literal;
    if (literal.setAddress(m_serverIP))
    {
        if (literal.protocol() != QAbstractSocket::IPv4Protocol)
            return fail(QStringLiteral("No IPv4 address found for server"));
        const bool started = connectTo(literal.toString());
        // Emitted on this path too, so the popup can wait for the same signal whether or not a
        // lookup was needed.
        emit networkConnectFinished(started);
        return started;
    }
    // A name: looked up beside the GUI thread; the popup waits for networkConnectFinished.
    m_lookupPending = true;
    emit lookupPendingChanged();
    // The pending flag is set before this call: an answer that came at once would otherwise be
    // dropped by the check in onServerLookedUp.
    m_hostLookup(m_serverIP, this, [this](const QHostInfo& info) { onServerLookedUp(info); });
    // False means "not started yet" here; lookupPending tells it apart from a refusal.
    return false;
}

void NetworkConnectViewModel::onServerLookedUp(const QHostInfo& info)
{
    if (!m_lookupPending)
        return;
    // Cleared before the result is judged, so a failed lookup leaves the pilot free to try again.
    m_lookupPending = false;
    emit lookupPendingChanged();
    bool started = false;
    if (info.error() != QHostInfo::NoError)
    {
        fail(QStringLiteral("Invalid server IP or host name"));
    }
    else
    {
        QString ipv4;
        for (const QHostAddress& address : info.addresses())
        {
            if (address.protocol() == QAbstractSocket::IPv4Protocol)
            {
                ipv4 = address.toString();
                break;
            }
        }
        started = ipv4.isEmpty() ? fail(QStringLiteral("No IPv4 address found for server")) : connectTo(ipv4);
    }
    emit networkConnectFinished(started);
}

bool NetworkConnectViewModel::connectTo(const QString& ipv4)
{
    // From here on the numeric address replaces the name, so another attempt with the same server
    // needs no lookup.
    m_serverIP = ipv4;
    // Both ends are valid ports; 0 and 65536 are refused.
    if (m_serverPort < 1 || m_serverPort > 65535)
        return fail(QStringLiteral("Invalid server port"));
    qInfo().noquote() << QStringLiteral("Connecting to server %1:%2").arg(m_serverIP).arg(m_serverPort);

    // Done before the patterns are applied, which accept capitals only: " abc12 " becomes "ABC12".
    m_callsign = m_callsign.trimmed().toUpper();
    // Anchored, so the whole callsign must match: "ABC 12" fails. This also keeps '|' and line
    // breaks out of the credentials, which is why the callsign is missing from the check further
    // down.
    static const QRegularExpression callsignPattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9_-]+")));
    if (!callsignPattern.match(m_callsign).hasMatch())
        return fail(QStringLiteral("Callsign may contain only letters, digits, '_' and '-'"));

    User* user = m_login ? m_login->user() : nullptr;
    // Observer is tested first, so with both options set the follow me format is not checked.
    if (m_connectAsObserver)
    {
        // An _OBS ending is enough for anyone; other callsigns must equal one built from the
        // user's staff positions.
        bool allowed = m_callsign.endsWith(QLatin1String("_OBS"));
        if (user && !allowed)
        {
            for (const StaffPosition* position : user->staffPositionsList())
            {
                const bool chiefOrAssistant = position->staffPositionId() == QLatin1String("-CH") ||
                                              position->staffPositionId() == QLatin1String("-ACH");
                // A position without a division gets the prefix, so id "XY" allows "ZARN-XY". With
                // a division, or for -CH and -ACH, the id itself is the callsign.
                const QString observerCallsign = position->divisionId().isEmpty() && !chiefOrAssistant
                                                     ? QStringLiteral("ZARN-") + position->id()
                                                     : position->id();
                if (observerCallsign == m_callsign)
                {
                    allowed = true;
                    break;
                }
            }
        }
        if (!allowed)
            return fail(QStringLiteral("Please use _OBS for observers (or shared cockpit)."));
        if (m_messages)
            m_messages->appendActiveFrequencyMessage(
                QStringLiteral("You are connected as Observer. Your aircraft will not be displayed on the network."),
                QStringLiteral("Orange"));
    }
    else if (m_connectAsFollowMe)
    {
        // Needs exactly four letters before the marker: "ABCD_FM_01" passes, "ABC_FM_01" does not.
        static const QRegularExpression followMePattern(QStringLiteral("^[A-Z]{4}_FM_[A-Z0-9]+"));
        if (!followMePattern.match(m_callsign).hasMatch())
            return fail(QStringLiteral("Invalid callsign format for follow me."));
        if (m_messages)
            m_messages->appendActiveFrequencyMessage(QStringLiteral("You are connected as Follow Me."),
                                                     QStringLiteral("Orange"));
    }

    const QString vid = m_login ? m_login->vid() : QString();
    const QString password = m_login ? m_login->password() : QString();
    const QString kivName = m_selectedKiv->kivName();
    if (splitsCredentials(vid) || splitsCredentials(password) || splitsCredentials(kivName))
        return fail(QStringLiteral("VID, password and KIV name must not contain '|' or line breaks"));

    const QString code = m_selectedKivList ? m_selectedKivList->code() : QString();
    if (ExternalUIConfiguration* settings = m_settings)
    {
        // Saved after the last check and before sending, so a refused attempt leaves the stored
        // choices as they were.
        settings->setUseVoice(int(m_useVoice));
        settings->setHideAdmSupRating(m_hideAdmSupRating);
        settings->setCallsign(m_callsign);
        settings->setKivAircraft(code);
        settings->setKivVariant(kivName);
        settings->saveConfiguration();
    }
    m_lastSelectedKivAircraft = code;
    m_lastSelectedKivVariant = kivName;

    QString realName = user ? user->realName() : QString();
    // A '|' in the real name is replaced instead of refused, and simplified() removes line breaks.
    // "A|B" becomes "A B" followed by five spaces; without a user only the five spaces remain.
    realName.replace(QLatin1Char('|'), QLatin1Char(' '));
    m_realName = realName.simplified() + QStringLiteral("     ");

    ExternalInterfaceNetworkClient* client = m_link;
    // The order matters: voice server, credentials and voice use are sent before the control
    // message that asks for the connection, so they precede it on the link.
    client->Send_CL_VOICE_SERVER(m_voiceServer);
    client->Send_DATUM_ZARN_CREDENTIALS(m_callsign, vid, password, m_realName, kivName, m_hideAdmSupRating,
                                        m_connectAsObserver, m_connectAsFollowMe, m_serverIP, m_serverPort);
    client->Send_DATUM_ZARN_USE_VOICE(int(m_useVoice));
    client->Send_CL_NETWORK_CONTROL(true);
    // Forgets a reason still awaited from an earlier attempt; the call below clears its error
    // text.
    m_awaitingReason = false;
    setConnecting(true, QString());
    // True says that the request was sent. Whether the login worked is told later by the link's
    // signals.
    return true;
}

void NetworkConnectViewModel::setConnecting(bool connecting, const QString& error)
{
    // State and error share one signal, so both are compared here and both are set before it is
    // emitted.
    if (m_connecting == connecting && m_connectError == error)
        return;
    m_connecting = connecting;
    m_connectError = error;
    emit connectingChanged();
}

void NetworkConnectViewModel::onLoggedIn()
{
    m_awaitingReason = false;
    // A login reported when no connect is running, for example after the link dropped, is not
    // passed on.
    if (!m_connecting)
        return;
    setConnecting(false, QString());
    emit networkLoggedIn();
}

void NetworkConnectViewModel::onSessionEnded()
{
    // A failed connect ends the session first and tells why right after.
    if (!m_connecting)
        return;
    // Keeps the door open for the reason: the connecting state ends now with an empty error, and
    // the next reported error is still accepted and fills it in.
    m_awaitingReason = true;
    setConnecting(false, QString());
}

void NetworkConnectViewModel::onErrorReported(const QString& message)
{
    // Takes an error during a connect or as the awaited reason after its end. The flag is then
    // cleared, so a second error does not replace the first, and errors in a running session are
    // ignored here.
    if (!m_connecting && !m_awaitingReason)
        return;
    m_awaitingReason = false;
    setConnecting(false, message);
}

// Only sends the request. The connecting state is left alone and changes when the link reports the
// end of the session.
void NetworkConnectViewModel::networkDisconnect() { m_link->Send_CL_NETWORK_CONTROL(false); }
