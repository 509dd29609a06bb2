// Runs the views' Qt Quick tests against the module's compiled files, with the real simulator-data
// mirror and settings and small QML stand-ins of the view models. Any QML warning fails the run.

#include <QQmlEngine>
#include <QUrl>
#include <QtQuickTest>

#include <cstdio>

#include "ViewTestWarnings.h"
#include "yarvik/app/ExternalUIConfiguration.h"
#include "yarvik/link/SimulatorData.h"

namespace
{
void registerSingletons()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    // One fresh mirror and settings object per test file (each file has its own engine).
    qmlRegisterSingletonType<SimulatorData>("Yarvik.SimulatorData", 1, 0, "SimulatorData",
                                            [](QQmlEngine*, QJSEngine*) -> QObject* { return new SimulatorData; });
    qmlRegisterSingletonType<ExternalUIConfiguration>(
        "Yarvik.Configuration", 1, 0, "ExternalUIConfiguration",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new ExternalUIConfiguration; });
    for (const char* name : {"MainViewModel", "ConnectViewModel", "LoginViewModel", "NetworkConnectViewModel",
                             "TCASViewModel", "AutoUnicomViewModel", "AddKivTestAircraftViewModel"})
    {
        qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/fakes/%1.qml").arg(QLatin1String(name))),
                                 "Yarvik.ViewModels", 1, 0, name);
    }
    qmlRegisterSingletonInstance("Yarvik.Test", 1, 0, "Warnings", &ViewTestWarnings::instance());
}
}

class ViewsTestSetup : public QObject
{
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        ViewTestWarnings::install();
        engine->addImportPath(QStringLiteral(":/zarn/imports"));
        engine->addImportPath(QStringLiteral("qrc:/"));
        registerSingletons();
    }
};

int main(int argc, char** argv)
{
    ViewsTestSetup setup;
    const int status = quick_test_main_with_setup(argc, argv, "yarvik_views", YARVIK_VIEWS_TEST_DIR, &setup);
    const int warnings = ViewTestWarnings::instance().unexpectedTotal();
    if (warnings > 0)
    {
        std::fprintf(stderr, "FAIL: %d QML warning(s) or error(s) during the run\n", warnings);
        return status == 0 ? 1 : status;
    }
    return status;
}

#include "views_test_main.moc"
