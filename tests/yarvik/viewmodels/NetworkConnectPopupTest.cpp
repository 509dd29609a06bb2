// The network connect popup with the real network connect view model, the link client and the
// plugin stand-in, and a host lookup that answers only when the test says so: the popup follows
// the lookup's outcome, and CONNECT while the lookup is pending sends nothing.

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include "LinkFixture.h"
#include "ViewTestWarnings.h"
#include "views/ViewFakes.h"
#include "yarvik/viewmodels/LoginViewModel.h"
#include "yarvik/viewmodels/MainViewModel.h"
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
    function connectButton() { return findButton(popup.contentItem) }
    function findButton(item) {
        if (item.objectName === "connectButton")
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = findButton(item.children[i])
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
        m_main = std::make_unique<MainViewModel>(m_api.get(), m_client.get(), m_mirror.get(), m_config.get());
        m_login = std::make_unique<LoginViewModel>(m_api.get(), m_config.get(), m_mirror.get(), m_main.get());
        m_main->kivAircraftListModel()->createKivListModel("A320", "A320", "Airbus")->createKiv("A320DLH", "Lufthansa");
        m_network = std::make_unique<NetworkConnectViewModel>(m_api.get(), m_client.get(), m_config.get(), m_main.get(),
                                                              m_login.get());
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
            EXPECT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
        return popup;
    }

    QQuickItem* connectButton()
    {
        QVariant button;
        QMetaObject::invokeMethod(m_window.get(), "connectButton", Q_RETURN_ARG(QVariant, button));
        return qobject_cast<QQuickItem*>(button.value<QObject*>());
    }

    SlowResolver m_resolver;
    std::unique_ptr<ZarnApi> m_api;
    std::unique_ptr<MainViewModel> m_main;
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
    QQuickItem* button = connectButton();
    ASSERT_TRUE(button);
    ASSERT_TRUE(waitUntil([&] { return button->isEnabled(); }));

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
    EXPECT_TRUE(waitUntil([&] { return !popup || !popup->property("visible").toBool(); }))
        << "the popup closes on success";
}
}
