// The user-interface program's composition root: routes Qt's log into the shared log, makes sure one
// instance runs, wires the rooms in order (wiring/), loads the main window and runs the event loop.

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QThread>
#include <QUrl>
#include <QtDebug>

#include <memory>

#include "common/ASIOCore.h"
#include "common/LogFile.h"
#include "common/LogUtility.h"
#include "common/ProcessUtility.h"
#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/link/PingThread.h"
#include "yarvik/qml/FittedStyleShadows.h"
#include "yarvik/qml/PasswordAccessibility.h"
#include "yarvik/services/ExternalUIConfiguration.h"
#include "yarvik/services/LogRouting.h"
#include "yarvik/services/ProgramEnd.h"
#include "yarvik/services/QuitOnSignal.h"
#include "yarvik/services/SessionBus.h"
#include "yarvik/services/SingleInstanceGuard.h"
#include "yarvik/services/TickerThreads.h"
#include "yarvik/services/YarvikVersion.h"
#include "yarvik/viewmodels/ConnectViewModel.h"
#include "yarvik/viewmodels/ClockViewModel.h"
#include "yarvik/viewmodels/MainViewModel.h"
#include "yarvik/viewmodels/ViewModelLinkEffects.h"
#include "yarvik/web/WebQmlTypes.h"
#include "yarvik/web/ZarnApi.h"
#include "yarvik/wiring/LinkWiring.h"
#include "yarvik/wiring/SettingsWiring.h"
#include "yarvik/wiring/ViewModelWiring.h"

namespace
{
constexpr const char* LogPrefix = "zarn_yarvik";

void ensureFolders()
{
    for (const char* folder : {"./data", "./sounds"})
        if (!QDir(QString::fromLatin1(folder)).exists())
            QDir().mkpath(QString::fromLatin1(folder));
    const QString readme = QStringLiteral("./sounds/Readme.txt");
    if (!QFile::exists(readme) && QFile::copy(QStringLiteral(":/zarn/imports/Yarvik/sounds/Readme.txt"), readme))
        QFile::setPermissions(readme, QFile::permissions(readme) | QFile::WriteOwner);  // resources copy read-only
}

int runEarlyAlert(QGuiApplication& app)
{
    QQmlApplicationEngine engine;
    installFittedStyleShadows(engine);
    engine.load(QUrl(QStringLiteral("qrc:/zarn/imports/Yarvik/qml/popups/EarlyAlertDialog.qml")));
    return app.exec();
}

// Everything the program does; every object of it is gone when it returns.
int run(int argc, char* argv[])
{
    // Qt's messages go to the shared log from the start; until the log file opens below it writes to
    // standard error only.
    LogRouting::install();

    qputenv("QT_DISABLE_AUDIO_PREPARE", "1");
    const bool noSessionBus = SessionBus::preventAutoLaunch();
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("ZARN"));
    QGuiApplication::setApplicationName(QStringLiteral("Tarvelin"));
    QGuiApplication::setApplicationVersion(QString::fromLatin1(YarvikVersion));
    QLocale::setDefault(QLocale::c());
    QuitOnSignal::install(app);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption multipleInstances(QStringLiteral("multiple-instances"),
                                               QStringLiteral("Allow multiple Tarvelin instances"));
    parser.addOption(multipleInstances);
    const QCommandLineOption connectOnStart(QStringLiteral("connect"),
                                            QStringLiteral("Connect to the plugin at the stored address on start"));
    parser.addOption(connectOnStart);
    const QCommandLineOption logFolder(QStringLiteral("log-dir"),
                                       QStringLiteral("Folder of the log files (default: the program's folder)"),
                                       QStringLiteral("folder"));
    parser.addOption(logFolder);
    parser.process(app);

    // One instance unless asked otherwise. A refused instance decides before it touches the log
    // folder: its log file would carry the running instance's name when both start in the same second.
    SingleInstanceGuard guard;
    guard.clearStale();
    if (!parser.isSet(multipleInstances) && !guard.acquire())
    {
        qInfo("Another Tarvelin instance is running: only its alert is shown");
        const int status = runEarlyAlert(app);
        LogRouting::closeLog();
        return status;
    }

    // Only a running instance rotates the logs and opens its own file.
    const std::filesystem::path logDirectory = parser.isSet(logFolder)
                                                   ? std::filesystem::path(parser.value(logFolder).toStdString())
                                                   : ProcessUtility::GetCurrentExecutableDirectory();
    LogFile::open(LogPrefix, 10, logDirectory);

    // The QML engine, and the I/O runtime the UI link client runs on.
    auto engine = std::make_unique<QQmlApplicationEngine>();
    sLog->Info("Starting ZARN Yarvik v%s ...", YarvikVersion);
    if (noSessionBus)
        qInfo("No D-Bus session bus: none is launched for this program");
    ASIOCore_Initialize();

    // The settings, the web API client, the UI link and the view models, each room wired in turn.
    const SettingsWiring settingsWiring = wireSettings(&app);
    ExternalUIConfiguration* settings = settingsWiring.settings;
    registerWebTypes();
    auto* api = new ZarnApi(settings, &app);
    // The data and sounds folders exist before anything reads or writes them.
    ensureFolders();
    const LinkWiring link = wireLink(settings, &app);
    ExternalInterfaceNetworkClient* client = link.client.get();
    const ViewModelWiring viewModels = wireViewModels(api, link, settings, &app);

    // The main window, titled with the program's name and version.
    engine->addImportPath(QStringLiteral(":/zarn/imports"));
    installFittedStyleShadows(*engine);
    engine->load(QUrl(QStringLiteral("qrc:/zarn/imports/Yarvik/qml/main.qml")));
    installPasswordAccessibility();
    if (engine->rootObjects().isEmpty())
    {
        qCritical("The main window could not be loaded");
    }
    else
    {
        engine->rootObjects().constFirst()->setProperty(
            "title", QStringLiteral("ZARN Pilot Client: ") + QGuiApplication::applicationName() + QLatin1Char(' ') +
                         QGuiApplication::applicationVersion());
    }

    // What loading the settings found wrong is the pilot's to know, now that the window can show it.
    for (const QString& notice : settings->loadNotices())
        viewModels.main->showAlert(notice);

    if (parser.isSet(connectOnStart))
        viewModels.connect->connectToVembrel(settings->address(), settings->authorizationKey());

    // The ticker threads: the clock's tick and the link's ping.
    TickThread tickThread([clock = viewModels.clock](int ticksPassed) { return clock->timerTick(ticksPassed); });
    viewModels.clock->setTickListenerArrived([&tickThread] { tickThread.wakeUp(); });
    PingThread pingThread(client, link.simulatorData);
    tickThread.start(QThread::InheritPriority);
    pingThread.start(QThread::InheritPriority);

    // The event loop; a stop requested during start-up is honoured here.
    QCoreApplication::processEvents();
    const int status = QuitOnSignal::requested() ? 0 : app.exec();

    sLog->Info("Stopping ZARN Yarvik ...");
    client->disconnectFromHost();
    tickThread.stop();
    pingThread.stop();
    tickThread.wait();
    pingThread.wait();
    viewModels.clock->setTickListenerArrived(nullptr);
    ASIOCore_Shutdown();
    client->setEffects(nullptr);
    client->releaseTcpClient();
    LogRouting::closeLog();
    engine.reset();
    return status;
}
}

int main(int argc, char* argv[])
{
    // Through exit's library teardown, unless a part asked to skip it because it would wait for ever.
    ProgramEnd::exit(run(argc, argv));
}
