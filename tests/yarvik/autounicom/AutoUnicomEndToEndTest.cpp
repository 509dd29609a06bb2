// Auto UNICOM end to end: the program's view models log in and connect through the plugin in the
// stand-in simulator host to the test network server, which files the pilot's flight plan; the
// Auto UNICOM window (the module's compiled file) builds the push-back report from it, and the
// report sent from the window reaches the server as a text message on the active frequency.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QVariant>

#include <memory>

#include "viewmodels/EndToEndFixture.h"
#include "yarvik/models/FlightPlanModel.h"
#include "yarvik/viewmodels/AutoUnicomComposer.h"
#include "yarvik/viewmodels/AutoUnicomViewModel.h"

YARVIK_TEST_APP_ENVIRONMENT;

namespace
{
const char* const FlightPlan =
    "DLH4AB:SERVER:I:1/A320/M:450:EDDF:1200::350:EDDM:0:45:0:0:EDDN:RMK/TCAS:ANEKI Y163 NATAG:S::EDDS";

class AutoUnicomEndToEndTest : public EndToEndFixture
{
protected:
    void prepareServer() override { m_server.SetFlightPlan("DLH4AB", FlightPlan); }

    void SetUp() override
    {
        EndToEndFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_unicom = std::make_unique<AutoUnicomViewModel>();
        m_composer = std::make_unique<AutoUnicomComposer>(m_unicom.get());
    }

    void TearDown() override
    {
        m_window.reset();
        m_engine.reset();
        m_composer.reset();
        m_unicom.reset();
        EndToEndFixture::TearDown();
    }

    // The window as the popup manager makes it, with the program's singletons.
    void openWindow()
    {
        qmlRegisterSingletonInstance("Yarvik.ViewModels", 1, 0, "MainViewModel", m_main.get());
        qmlRegisterSingletonInstance("Yarvik.ViewModels", 1, 0, "MessagesViewModel", m_messages.get());
        qmlRegisterSingletonInstance("Yarvik.ViewModels", 1, 0, "RadiosViewModel", m_radios.get());
        qmlRegisterSingletonInstance("Yarvik.ViewModels", 1, 0, "AutoUnicomViewModel", m_unicom.get());
        qmlRegisterSingletonInstance("Yarvik.ViewModels", 1, 0, "AutoUnicomComposer", m_composer.get());
        qmlRegisterSingletonInstance("Yarvik.SimulatorData", 1, 0, "SimulatorData", m_mirror.get());
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral(":/zarn/imports"));
        QQmlComponent component(m_engine.get(),
                                QUrl(QStringLiteral("qrc:/zarn/imports/Yarvik/qml/popups/AutoUnicomWindow.qml")));
        m_window.reset(component.create());
        ASSERT_TRUE(m_window) << component.errorString().toStdString();
    }

    std::unique_ptr<AutoUnicomViewModel> m_unicom;
    std::unique_ptr<AutoUnicomComposer> m_composer;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_window;
};

TEST_F(AutoUnicomEndToEndTest, ReportFromTheWindowArrivesOnTheActiveFrequency)
{
    ASSERT_TRUE(connectToNetwork("DLH4AB"));
    ASSERT_TRUE(runUntil([&] { return m_main->flightPlanModel()->isValid(); }));

    openWindow();
    ASSERT_TRUE(m_main->property("autoUnicomWindowVisible").toBool());
    m_unicom->setParkingType(QStringLiteral("Gate"));
    m_unicom->setGateNumber(QStringLiteral("A12"));
    m_unicom->setFlightStage(AutoUnicomViewModel::PUSH_AND_START);
    const QString report = QStringLiteral("EDDF Traffic, IFR A320 at Gate A12, pushing back");
    ASSERT_TRUE(runUntil([&] { return m_window->property("message").toString() == report; }))
        << m_window->property("message").toString().toStdString();

    QMetaObject::invokeMethod(m_window.get(), "sendReport");
    EXPECT_EQ(m_unicom->flightStage(), AutoUnicomViewModel::TAXI_TO_RUNWAY);
    const std::string expected = "#TMDLH4AB:@22800:" + report.toStdString();
    const auto arrived = [&] {
        for (const auto& line : m_server.LinesStartingWith("#TM"))
            if (line.text == expected)
                return true;
        return false;
    };
    std::string seen;
    if (!runUntil(arrived))
        for (const auto& line : m_server.LinesStartingWith("#TM"))
            seen += "\n  " + line.text;
    EXPECT_TRUE(seen.empty() && arrived()) << "expected " << expected << ", the server has:" << seen;
}
}
