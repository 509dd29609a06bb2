// The network connect popup with the real network connect view model, the link client and the
// plugin stand-in, and a host lookup that answers only when the test says so: the popup follows
// the lookup's outcome and then the session's (closed once logged in, open with the reason when
// the connect failed), and CONNECT while either is pending sends nothing.

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QColor>
#include <QQuickWindow>
#include <QSignalSpy>

#include "LinkFixture.h"
#include "ViewTestWarnings.h"
#include "views/ViewFakes.h"
#include "yarvik/viewmodels/LoginViewModel.h"
#include "yarvik/viewmodels/MainViewModel.h"
#include "yarvik/viewmodels/MessagesViewModel.h"
#include "yarvik/viewmodels/NetworkConnectViewModel.h"
#include "yarvik/web/ZarnApi.h"

namespace
{
// A resolver that keeps every question until the test answers it.
struct SlowResolver
{
    struct Question
    {
        QString name;
        QPointer<QObject> context;
        std::function<void(const QHostInfo&)> done;
    };
    QList<Question> questions;

    NetworkConnectViewModel::HostLookup lookup()
    {
        return [this](const QString& name, QObject* context, std::function<void(const QHostInfo&)> done) {
            questions.append({name, context, std::move(done)});
        };
    }

    void answer(const QString& address)
    {
        const Question question = questions.takeFirst();
        QHostInfo info;
        if (address.isEmpty())
            info.setError(QHostInfo::HostNotFound);
        else
            info.setAddresses({QHostAddress(address)});
        if (question.context)
            question.done(info);
    }
};

const char* const WindowQml = R"(
import QtQuick
import QtQuick.Window
import Yarvik 1.0
import Yarvik.ViewModels 1.0

Window {
    width: 800
    height: 700
    visible: true
    property var popup: null
    Item { id: root; anchors.fill: parent }
    function openPopup() {
        Creator.setMainWindow(root)
        MainViewModel.kivAircraftListModel = realKivAircraft
        popup = PopupManager.showPopup("NetworkConnect")
    }
    function connectButton() { return findNamed(popup.contentItem, "connectButton") }
    function statusLabel() { return findNamed(popup.contentItem, "connectStatusLabel") }
    function findNamed(item, name) {
        if (item.objectName === name)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = findNamed(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
}
)";

class NetworkConnectPopupTest : public LinkFixture
{
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        ViewTestWarnings::install();
        m_config->setNetworkUserId("1234567");
        m_config->setNetworkPassword("secret");
        m_api = std::make_unique<ZarnApi>(nullptr);
        m_main = std::make_unique<MainViewModel>(m_api.get(), m_client.get(), m_config.get());
        m_messages = std::make_unique<MessagesViewModel>(m_client.get(), m_mirror.get());
        m_login = std::make_unique<LoginViewModel>(m_api.get(), m_config.get(), m_mirror.get(), m_main.get(),
                                                   m_messages.get());
        m_main->kivAircraftListModel()->createKivListModel("A320", "A320", "Airbus")->createKiv("A320DLH", "Lufthansa");
        m_network = std::make_unique<NetworkConnectViewModel>(m_api.get(), m_client.get(), m_config.get(), m_main.get(),
                                                              m_messages.get(), m_login.get());
        m_network->setHostLookup(m_resolver.lookup());
        m_network->setCallsign("DLH4AB");
        m_network->setServerPort(6809);

        registerViewFakes({QStringLiteral("NetworkConnectViewModel")});
        qmlRegisterSingletonInstance("Yarvik.ViewModels", 1, 0, "NetworkConnectViewModel", m_network.get());
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral(":/zarn/imports"));
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        m_engine->rootContext()->setContextProperty("realKivAircraft", m_main->kivAircraftListModel());
        QQmlComponent component(m_engine.get());
        component.setData(WindowQml, QUrl(QStringLiteral("qrc:/NetworkConnectPopupTest.qml")));
        m_window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(m_window) << component.errorString().toStdString();
    }

    void TearDown() override
    {
        m_window.reset();
        m_engine.reset();
        m_network.reset();
        m_login.reset();
        m_messages.reset();
        m_main.reset();
        m_api.reset();
        EXPECT_EQ(ViewTestWarnings::instance().takeUnexpected(), "");
        LinkFixture::TearDown();
    }

    QObject* openPopup()
    {
        QMetaObject::invokeMethod(m_window.get(), "openPopup");
        auto* popup = m_window->property("popup").value<QObject*>();
        EXPECT_TRUE(popup);
        if (popup)
        {
            EXPECT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
        }
        return popup;
    }

    QQuickItem* named(const char* finder)
    {
        QVariant item;
        QMetaObject::invokeMethod(m_window.get(), finder, Q_RETURN_ARG(QVariant, item));
        return qobject_cast<QQuickItem*>(item.value<QObject*>());
    }
    QQuickItem* connectButton() { return named("connectButton"); }
    // The popup's CONNECT once it can be pressed, or null.
    QQuickItem* enabledConnectButton()
    {
        QQuickItem* button = connectButton();
        return button && waitUntil([&] { return button->isEnabled(); }) ? button : nullptr;
    }

    // The plugin's session reports its status (0 disconnected, 1 connecting, 2 connected).
    void sendStatus(const char* status) { m_peer.plugin.Send(datum(0xDD00, status)); }
    void sendError(const std::string& text) { m_peer.plugin.Send(Payload(0x2105).str(text).str("#!")); }

    SlowResolver m_resolver;
    std::unique_ptr<ZarnApi> m_api;
    std::unique_ptr<MainViewModel> m_main;
    std::unique_ptr<MessagesViewModel> m_messages;
    std::unique_ptr<LoginViewModel> m_login;
    std::unique_ptr<NetworkConnectViewModel> m_network;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};

TEST_F(NetworkConnectPopupTest, PopupFollowsTheLookupAndIgnoresASecondConnect)
{
    establish();
    // The popup is destroyed once it closed.
    QPointer<QObject> popup = openPopup();
    ASSERT_TRUE(popup);
    QQuickItem* button = enabledConnectButton();
    ASSERT_TRUE(button) << "CONNECT can be pressed";

    // A name that does not resolve: the popup stays open with the alert, nothing is sent.
    QSignalSpy alerts(m_main.get(), &MainViewModel::alertRequested);
    m_network->setServerIP("nowhere.invalid");
    QMetaObject::invokeMethod(popup.data(), "connectToNetwork");
    EXPECT_FALSE(button->isEnabled()) << "CONNECT waits for the lookup";
    m_resolver.answer(QString());
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first().first().toString(), "Invalid server IP or host name");
    EXPECT_TRUE(popup->property("opened").toBool());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(m_peer.Lines(100).empty());

    // A name that resolves: a second CONNECT while it is pending asks nothing and sends nothing;
    // the answer starts the session once and closes the popup.
    m_network->setServerIP("fsd.example.org");
    QMetaObject::invokeMethod(popup.data(), "connectToNetwork");
    QMetaObject::invokeMethod(popup.data(), "connectToNetwork");
    ASSERT_EQ(m_resolver.questions.size(), 1);
    EXPECT_EQ(m_resolver.questions.first().name, "fsd.example.org");
    EXPECT_TRUE(m_peer.Lines(100).empty());
    m_resolver.answer("127.0.0.1");
    const std::vector<std::string> lines = m_peer.Take(4);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "CL_NETWORK_CONTROL 1");
    sendStatus("1");
    sendStatus("2");
    m_peer.plugin.Send(datum(0xDDE1, "DLH4AB"));
    EXPECT_TRUE(waitUntil([&] { return !popup || !popup->property("visible").toBool(); }))
        << "the popup closes once the session logged in";
}

TEST_F(NetworkConnectPopupTest, PopupStaysOpenUntilTheSessionLoggedInAndShowsWhyItFailed)
{
    establish();
    QPointer<QObject> popup = openPopup();
    ASSERT_TRUE(popup);
    QQuickItem* button = connectButton();
    QQuickItem* status = named("statusLabel");
    ASSERT_TRUE(button && status);
    ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }));
    EXPECT_FALSE(status->isVisible());

    // Sent: the popup waits, says so, and a second CONNECT sends nothing.
    m_network->setServerIP("127.0.0.1");
    QMetaObject::invokeMethod(popup.data(), "connectToNetwork");
    ASSERT_EQ(m_peer.Take(4).size(), 4u);
    QMetaObject::invokeMethod(popup.data(), "connectToNetwork");
    EXPECT_TRUE(m_peer.Lines(100).empty()) << "no second connect while the first is under way";
    EXPECT_TRUE(popup->property("opened").toBool());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("Connecting to the network…"));

    // Refused: the session ends first and tells why right after; the popup stays open with it.
    const QString reason = QStringLiteral("Failed to connect to the network: Connection refused");
    sendStatus("1");
    sendStatus("0");
    sendError(reason.toStdString());
    ASSERT_TRUE(waitUntil([&] { return status->property("text").toString() == reason; }))
        << status->property("text").toString().toStdString();
    EXPECT_TRUE(popup->property("opened").toBool());
    EXPECT_TRUE(button->isEnabled());
    // A red light enough to read on the popup: full red, mixed with white.
    const QColor shown = status->property("color").value<QColor>();
    EXPECT_EQ(shown.red(), 255);
    EXPECT_GT(shown.green(), 0);
    EXPECT_EQ(shown.green(), shown.blue());

    // Once more, and the session logs in after its connection opened: then the popup closes.
    QMetaObject::invokeMethod(popup.data(), "connectToNetwork");
    ASSERT_EQ(m_peer.Take(4).size(), 4u);
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("Connecting to the network…"));
    sendStatus("1");
    sendStatus("2");
    ASSERT_TRUE(waitUntil([&] { return m_mirror->networkStatus() == yarvik::SimulatorData::CONNECTED; }));
    EXPECT_TRUE(popup && popup->property("opened").toBool()) << "connected is not yet logged in";
    m_peer.plugin.Send(datum(0xDDE1, "DLH4AB"));
    EXPECT_TRUE(waitUntil([&] { return !popup || !popup->property("visible").toBool(); }));
}

TEST_F(NetworkConnectPopupTest, ALostLinkToThePluginEndsTheWait)
{
    establish();
    QPointer<QObject> popup = openPopup();
    ASSERT_TRUE(popup);
    QQuickItem* button = enabledConnectButton();
    ASSERT_TRUE(button) << "CONNECT can be pressed";
    m_network->setServerIP("127.0.0.1");
    QMetaObject::invokeMethod(popup.data(), "connectToNetwork");
    ASSERT_EQ(m_peer.Take(4).size(), 4u);
    EXPECT_FALSE(button->isEnabled());

    // No outcome can come without the plugin: CONNECT is offered again.
    m_peer.plugin.CloseClient();
    EXPECT_TRUE(waitUntil([&] { return !m_network->connecting(); }));
    EXPECT_TRUE(popup && popup->property("opened").toBool());
}
}
