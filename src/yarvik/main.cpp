// The user-interface program: routes Qt's log into the shared log, makes sure one instance runs,
// builds the long-lived objects in order, loads the main window and runs the event loop.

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
#include "common/LogUtility.h"
#include "common/ProcessUtility.h"
#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/services/ExternalUIConfiguration.h"
#include "common/LogFile.h"
#include "yarvik/services/LogRouting.h"
#include "yarvik/web/WebQmlTypes.h"
#include "yarvik/services/QuitOnSignal.h"
#include "yarvik/services/SecretStore.h"
#include "yarvik/services/SessionBus.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/services/SingleInstanceGuard.h"
#include "yarvik/services/TickerThreads.h"
#include "yarvik/link/UiAudioDevice.h"
#include "yarvik/models/ModelTypes.h"
#include "yarvik/qml/PasswordAccessibility.h"
#include "yarvik/qml/ViewTypes.h"
#include "yarvik/services/YarvikVersion.h"
#include "yarvik/viewmodels/AddKivTestAircraftViewModel.h"
#include "yarvik/viewmodels/AutoUnicomComposer.h"
#include "yarvik/viewmodels/AutoUnicomViewModel.h"
#include "yarvik/viewmodels/ConnectViewModel.h"
#include "yarvik/viewmodels/LoginViewModel.h"
#include "yarvik/viewmodels/MainViewModel.h"
#include "yarvik/viewmodels/NetworkConnectViewModel.h"
#include "yarvik/viewmodels/TCASViewModel.h"
#include "yarvik/viewmodels/ViewModelLinkEffects.h"
#include "yarvik/web/ZarnApi.h"
#ifdef YARVIK_HAVE_KEYCHAIN
#include "yarvik/services/KeychainSecretStore.h"
#endif

namespace
{
constexpr const char* LogPrefix = "zarn_yarvik";

std::unique_ptr<SecretStore> makeSecretStore()
{
#ifdef YARVIK_HAVE_KEYCHAIN
    auto keychain = std::make_unique<KeychainSecretStore>(QStringLiteral("ZARN Pilot Client"));
    if (keychain->probe())
        return keychain;
#endif
    qWarning("No keychain answers: the network password and the web login are kept for this run only");
    return std::make_unique<MemorySecretStore>();
}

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
    engine.load(QUrl(QStringLiteral("qrc:/zarn/imports/Yarvik/qml/popups/EarlyAlertDialog.qml")));
    return app.exec();
}
}

int main(int argc, char* argv[])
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

    // The UI link client, with the types its signals carry registered first.
    qRegisterMetaType<QList<UiAudioDevice*>>();
    qRegisterMetaType<QList<SATCListEntry>>();
    sExternalInterfaceNetworkClient = std::make_shared<ExternalInterfaceNetworkClient>();
    ExternalInterfaceNetworkClient* client = sExternalInterfaceNetworkClient.get();

    // Settings, with their secrets read before anything asks for them.
    std::unique_ptr<SecretStore> secrets = makeSecretStore();
    sExternalUIConfiguration = new ExternalUIConfiguration(secrets.get(), &app);
    sExternalUIConfiguration->loadConfiguration();
    qmlRegisterSingletonInstance("Yarvik.Configuration", 1, 0, "ExternalUIConfiguration", sExternalUIConfiguration);
    registerWebTypes();
    client->setConfiguration(sExternalUIConfiguration);
    client->setPort(sExternalUIConfiguration->linkPort());

    // The web API client, handed to the view models that use it.
    auto* api = new ZarnApi(sExternalUIConfiguration, &app);

    // The data and sounds folders exist before anything reads or writes them.
    ensureFolders();

    // The mirror of the simulator's data, fed by the link client.
    sYarvikSimulatorData = new SimulatorData(&app);
    qmlRegisterSingletonInstance("Yarvik.SimulatorData", 1, 0, "SimulatorData", sYarvikSimulatorData);
    client->setSimulatorData(sYarvikSimulatorData);

    // The view models, each a singleton of the views. What the plugin reports reaches them
    // through the link client's effects.
    registerModelTypes();
    registerViewTypes();
    qmlRegisterUncreatableType<ServerListModel>("Yarvik", 1, 0, "ServerListModel", QString());
    constexpr const char* ViewModels = "Yarvik.ViewModels";
    sMainViewModel = new MainViewModel(api, &app);
    qmlRegisterSingletonInstance(ViewModels, 1, 0, "MainViewModel", sMainViewModel);
    // A settings file that cannot be written is the pilot's to know; the run goes on.
    QObject::connect(sExternalUIConfiguration, &ExternalUIConfiguration::saveFailed, sMainViewModel,
                     &MainViewModel::showAlert);
    sConnectViewModel = new ConnectViewModel(&app);
    qmlRegisterSingletonInstance(ViewModels, 1, 0, "ConnectViewModel", sConnectViewModel);
    sLoginViewModel = new LoginViewModel(api, &app);
    qmlRegisterSingletonInstance(ViewModels, 1, 0, "LoginViewModel", sLoginViewModel);
    QObject::connect(sConnectViewModel, &ConnectViewModel::connectedToVembrel, sLoginViewModel,
                     &LoginViewModel::clientCredentialsAuthorize);
    sNetworkConnectViewModel = new NetworkConnectViewModel(api, &app);
    qmlRegisterSingletonInstance(ViewModels, 1, 0, "NetworkConnectViewModel", sNetworkConnectViewModel);
    sTCASViewModel = new TCASViewModel(&app);
    qmlRegisterSingletonInstance(ViewModels, 1, 0, "TCASViewModel", sTCASViewModel);
    QObject::connect(sTCASViewModel, &TCASViewModel::playSoundRequested, sMainViewModel,
                     [](SoundType type) { sMainViewModel->playSound(type); });
    sAddKivTestAircraftViewModel = new AddKivTestAircraftViewModel(&app);
    qmlRegisterSingletonInstance(ViewModels, 1, 0, "AddKivTestAircraftViewModel", sAddKivTestAircraftViewModel);
    // Auto UNICOM: the pilot's selections and stage, and the report builder its window uses.
    sAutoUnicomViewModel = new AutoUnicomViewModel(&app);
    qmlRegisterSingletonInstance(ViewModels, 1, 0, "AutoUnicomViewModel", sAutoUnicomViewModel);
    qmlRegisterSingletonInstance(ViewModels, 1, 0, "AutoUnicomComposer",
                                 new AutoUnicomComposer(sAutoUnicomViewModel, &app));
    ViewModelLinkEffects linkEffects(sMainViewModel, sTCASViewModel);
    client->setEffects(&linkEffects);

    // The main window, titled with the program's name and version.
    engine->addImportPath(QStringLiteral(":/zarn/imports"));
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

    if (parser.isSet(connectOnStart))
        sConnectViewModel->connectToVembrel(sExternalUIConfiguration->address(),
                                            sExternalUIConfiguration->authorizationKey());

    // The ticker threads: the main view model's tick and the link's ping.
    TickThread tickThread([] { sMainViewModel->tick(); });
    PingThread pingThread(client, sYarvikSimulatorData);
    tickThread.start(QThread::InheritPriority);
    pingThread.start(QThread::InheritPriority);

    // The event loop; a stop requested during start-up is honoured here.
    QCoreApplication::processEvents();
    const int status = QuitOnSignal::requested() ? 0 : app.exec();

    sLog->Info("Stopping ZARN Yarvik ...");
    client->disconnectFromHost();
    tickThread.quit();
    pingThread.quit();
    while (tickThread.isRunning() || pingThread.isRunning())
        QThread::msleep(10);
    ASIOCore_Shutdown();
    client->setEffects(nullptr);
    client->releaseTcpClient();
    LogRouting::closeLog();
    engine.reset();
    return status;
}
