// The user-interface program: routes Qt's log into the shared log, makes sure one instance runs,
// builds the long-lived objects in order, loads the main window and runs the event loop.

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QHostInfo>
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
#include "yarvik/link/CoreLinkEffects.h"
#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/app/ExternalUIConfiguration.h"
#include "yarvik/app/LogRouting.h"
#include "yarvik/app/QuitOnSignal.h"
#include "yarvik/app/SecretStore.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/app/SingleInstanceGuard.h"
#include "yarvik/sound/SoundService.h"
#include "yarvik/app/TickerThreads.h"
#include "yarvik/link/UiAudioDevice.h"
#include "yarvik/app/YarvikVersion.h"
#include "yarvik/viewmodels/AutoUnicomComposer.h"
#include "yarvik/viewmodels/AutoUnicomViewModel.h"
#include "yarvik/web/ZarnApi.h"
#ifdef YARVIK_HAVE_KEYCHAIN
#include "yarvik/app/KeychainSecretStore.h"
#endif

namespace
{
constexpr const char* LogPrefix = "zarn_yarvik";

// Never returns null: the keychain store is handed out only after its probe succeeds, and a failed
// probe, or a build without YARVIK_HAVE_KEYCHAIN, ends in the memory store.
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

// The first IPv4 address of the host (a literal resolves to itself); empty when there is none.
QString firstIPv4(const QString& host)
{
    // Trying the text as an address first spares a lookup for something like 127.0.0.1. An IPv6
    // literal parses too but fails the protocol test, so it goes on to the lookup below.
    QHostAddress literal;
    if (literal.setAddress(host) && literal.protocol() == QAbstractSocket::IPv4Protocol)
        return literal.toString();
    // This lookup blocks the calling thread until it is answered. A failed one yields an empty
    // address list, so the loop does not run and the caller gets an empty string.
    for (const QHostAddress& address : QHostInfo::fromName(host).addresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    return {};
}

void ensureFolders()
{
    // These paths are relative to the working directory, unlike the log files, which go beside the
    // executable.
    for (const char* folder : {"./data", "./sounds"})
        if (!QDir(QString::fromLatin1(folder)).exists())
            QDir().mkpath(QString::fromLatin1(folder));
    const QString readme = QStringLiteral("./sounds/Readme.txt");
    // The copy is tried only when no readme exists, so a file the user has edited is kept. The
    // permissions are touched only after a successful copy.
    if (!QFile::exists(readme) && QFile::copy(QStringLiteral(":/zarn/imports/Yarvik/sounds/Readme.txt"), readme))
        QFile::setPermissions(readme, QFile::permissions(readme) | QFile::WriteOwner);  // resources copy read-only
}

// Runs the alert in an engine of its own, because main calls this before it builds the real one.
// It returns when the application's event loop ends, and the engine goes with it.
int runEarlyAlert(QGuiApplication& app)
{
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/zarn/imports/Yarvik/qml/popups/EarlyAlertDialog.qml")));
    return app.exec();
}
}

int main(int argc, char* argv[])
{
    // 1-3: logs rotated, the new file opened, Qt's messages routed into it.
    try
    {
        // Rotation comes before SetLogPath, so the old files are handled before this run's file is
        // chosen. A failure here costs only the rotation: it is caught and start-up goes on.
        LogUtility::rotateLogs(LogPrefix, 10, ProcessUtility::GetCurrentExecutableDirectory());
    }
    catch (const std::exception& e)
    {
        sLog->Warn("Could not rotate the log files: %s", e.what());
    }
    sLog->SetLogPath(ProcessUtility::GetCurrentExecutableDirectory() / LogUtility::getLogFileName(LogPrefix));
    LogRouting::install();

    // 4-7
    qputenv("QT_DISABLE_AUDIO_PREPARE", "1");
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("ZARN"));
    QGuiApplication::setApplicationName(QStringLiteral("Tarvelin"));
    QGuiApplication::setApplicationVersion(QString::fromLatin1(YarvikVersion));
    // Code that formats through the default locale now gives the same text on every machine, with
    // a point as decimal separator whatever the user's region.
    QLocale::setDefault(QLocale::c());
    // Installed this early so that a stop request made during the long start-up is remembered; it
    // is looked at just before the event loop would start.
    QuitOnSignal::install(app);

    // 8
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption multipleInstances(QStringLiteral("multiple-instances"),
                                               QStringLiteral("Allow multiple Tarvelin instances"));
    parser.addOption(multipleInstances);
    const QCommandLineOption connectOnStart(QStringLiteral("connect"),
                                            QStringLiteral("Connect to the plugin at the stored address on start"));
    parser.addOption(connectOnStart);
    // This call ends the process itself for --help, --version or an unknown option, so nothing
    // below runs then. The version had to be set on the application before it.
    parser.process(app);

    // 9-11: one instance unless asked otherwise.
    SingleInstanceGuard guard;
    guard.clearStale();
    // With --multiple-instances the test stops at its first half and the guard is not acquired at
    // all. Otherwise the guard is a local of main and lasts until the program returns.
    if (!parser.isSet(multipleInstances) && !guard.acquire())
    {
        const int status = runEarlyAlert(app);
        // Neither the network core nor the threads have been started on this path, so closing the
        // log is all the shutdown it needs.
        LogRouting::closeLog();
        return status;
    }

    // 12
    auto engine = std::make_unique<QQmlApplicationEngine>();
    sLog->Info("Starting ZARN Yarvik v%s ...", YarvikVersion);
    ASIOCore_Initialize();

    // 13
    qRegisterMetaType<QList<UiAudioDevice*>>();
    qRegisterMetaType<QList<SATCListEntry>>();
    // It has to be owned by a shared_ptr: connectToHost calls shared_from_this(), which throws for
    // an object that no shared_ptr holds.
    sExternalInterfaceNetworkClient = std::make_shared<ExternalInterfaceNetworkClient>();
    ExternalInterfaceNetworkClient* client = sExternalInterfaceNetworkClient.get();

    // 14: settings, with their secrets read before anything asks for them.
    std::unique_ptr<SecretStore> secrets = makeSecretStore();
    sExternalUIConfiguration = new ExternalUIConfiguration(secrets.get(), &app);
    sExternalUIConfiguration->loadConfiguration();
    // The singletons must be registered before main.qml is loaded, since its imports are resolved
    // during the load.
    qmlRegisterSingletonInstance("Yarvik.Configuration", 1, 0, "ExternalUIConfiguration", sExternalUIConfiguration);
    client->setConfiguration(sExternalUIConfiguration);
    // The port is read when a connection is opened, so it has to be set before the connect step
    // further down.
    client->setPort(sExternalUIConfiguration->linkPort());

    // 15
    auto* api = new ZarnApi(sExternalUIConfiguration, &app);
    Q_UNUSED(api);

    // 16-17
    ensureFolders();

    // 18
    sSimulatorData = new SimulatorData(&app);
    qmlRegisterSingletonInstance("Yarvik.SimulatorData", 1, 0, "SimulatorData", sSimulatorData);
    client->setSimulatorData(sSimulatorData);

    // 19-26: the view models. Until they exist the link's sounds play through the sound service
    // directly and its alerts go to the log.
    qmlRegisterUncreatableType<UiAudioDevice>("Yarvik", 1, 0, "UiAudioDevice", QString());
    auto* sounds = new SoundService(&app);
    // A local of main to which the client keeps a plain pointer. The client is held by a global
    // and outlives it, which is why the shutdown sets the effects back to null.
    CoreLinkEffects coreEffects(sounds);
    client->setEffects(&coreEffects);

    // Auto UNICOM: the pilot's selections and stage, and the report builder its window uses.
    sAutoUnicomViewModel = new AutoUnicomViewModel(&app);
    qmlRegisterSingletonInstance("Yarvik.ViewModels", 1, 0, "AutoUnicomViewModel", sAutoUnicomViewModel);
    qmlRegisterSingletonInstance("Yarvik.ViewModels", 1, 0, "AutoUnicomComposer",
                                 new AutoUnicomComposer(sAutoUnicomViewModel, &app));

    // 27-28
    engine->addImportPath(QStringLiteral(":/zarn/imports"));
    engine->load(QUrl(QStringLiteral("qrc:/zarn/imports/Yarvik/qml/main.qml")));
    // load() returns no result; for a document in the resources, an empty list of root objects is
    // the sign that it failed.
    if (engine->rootObjects().isEmpty())
    {
        qCritical("The main window could not be loaded");
    }
    else
    {
        engine->rootObjects().constFirst()->setProperty(
            "title", QStringLiteral("ZARN Pilot Client: ") + QGuiApplication::applicationName() +
                         QLatin1Char(' ') + QGuiApplication::applicationVersion());
    }

    if (parser.isSet(connectOnStart))
    {
        const QString address = firstIPv4(sExternalUIConfiguration->address());
        if (address.isEmpty())
        {
            qWarning("No IPv4 address found for Vembrel");
        }
        else
        {
            // The key must be in place before connecting, because the client sends it as soon as
            // the connection opens.
            client->setAuthorizationKey(sExternalUIConfiguration->authorizationKey());
            client->connectToHost(address);
        }
    }

    // 29. The 50 ms tick drives the main view model's clock; it has nothing to drive until the
    // view models exist.
    TickThread tickThread({});
    PingThread pingThread(client, sSimulatorData);
    tickThread.start(QThread::InheritPriority);
    pingThread.start(QThread::InheritPriority);

    // 30 (a stop requested during start-up is honoured here)
    QCoreApplication::processEvents();
    // Asking an application to quit before exec() has started has no effect on it, so an early
    // request is tested here instead of entering the loop.
    const int status = QuitOnSignal::requested() ? 0 : app.exec();

    sLog->Info("Stopping ZARN Yarvik ...");
    client->disconnectFromHost();
    tickThread.quit();
    pingThread.quit();
    // quit() only asks a thread to end. Both thread objects are locals, and destroying a QThread
    // that still runs aborts the program, so main waits for the two. The ping thread also uses the
    // client, hence the wait before the network core is shut down.
    while (tickThread.isRunning() || pingThread.isRunning())
        QThread::msleep(10);
    ASIOCore_Shutdown();
    client->setEffects(nullptr);
    client->releaseTcpClient();
    LogRouting::closeLog();
    // Destroyed by hand while the application and the objects registered as singletons still
    // exist, because the window's bindings refer to them.
    engine.reset();
    return status;
}
