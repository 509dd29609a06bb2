// Runs the Auto UNICOM window's Qt Quick tests against the module's compiled files, with the real
// view model, report builder, flight plan model and simulator-data mirror, and a QML stand-in of
// the main view model that records what is sent. Any QML warning fails the run.

#include <QQmlEngine>
#include <QUrl>
#include <QtQuickTest>

#include <cstdio>

#include "AutoUnicomTestSupport.h"
#include "ViewTestWarnings.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/viewmodels/AutoUnicomComposer.h"
#include "yarvik/viewmodels/AutoUnicomViewModel.h"

namespace
{
// Registers a type once while giving every engine its own object: the callback looks up the
// support object of the engine that asks, and the member pointer get selects which of its objects
// to return.
template <typename T>
void registerPerEngine(const char* uri, const char* name, T* (AutoUnicomTestSupport::*get)() const)
{
    qmlRegisterSingletonType<T>(uri, 1, 0, name, [get](QQmlEngine* engine, QJSEngine*) -> QObject* {
        return (AutoUnicomTestSupport::forEngine(engine)->*get)();
    });
}

void registerSingletons()
{
    // Type registration holds for the whole process, but the setup slot runs again for each new
    // engine.
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    registerPerEngine<yarvik::SimulatorData>("Yarvik.SimulatorData", "SimulatorData",
                                             &AutoUnicomTestSupport::simulatorData);
    registerPerEngine<AutoUnicomViewModel>("Yarvik.ViewModels", "AutoUnicomViewModel",
                                           &AutoUnicomTestSupport::viewModel);
    registerPerEngine<AutoUnicomComposer>("Yarvik.ViewModels", "AutoUnicomComposer", &AutoUnicomTestSupport::composer);
    qmlRegisterSingletonType<AutoUnicomTestSupport>(
        "Yarvik.Test", 1, 0, "AutoUnicomTest",
        [](QQmlEngine* engine, QJSEngine*) -> QObject* { return AutoUnicomTestSupport::forEngine(engine); });
    // These three come from QML files in the resources instead of C++ objects, under the same
    // module name as the real view models.
    for (const char* name : {"MainViewModel", "MessagesViewModel", "RadiosViewModel"})
        qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/fakes/%1.qml").arg(QLatin1String(name))),
                                 "Yarvik.ViewModels", 1, 0, name);
    qmlRegisterSingletonInstance("Yarvik.Test", 1, 0, "Warnings", &ViewTestWarnings::instance());
}
}

class AutoUnicomViewsTestSetup : public QObject
{
    Q_OBJECT
public slots:
    // Qt Quick Test calls this slot by its name before it loads a test file, so the imports must
    // be ready when it returns. Renaming it would silently skip the setup.
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        ViewTestWarnings::install();
        engine->addImportPath(QStringLiteral(":/zarn/imports"));
        registerSingletons();
    }
};

int main(int argc, char** argv)
{
    AutoUnicomViewsTestSetup setup;
    const int status =
        quick_test_main_with_setup(argc, argv, "yarvik_autounicom_views", AUTOUNICOM_VIEWS_TEST_DIR, &setup);
    const int warnings = ViewTestWarnings::instance().unexpectedTotal();
    // A failing status from the tests is kept; only a passing one is replaced. With two warnings,
    // 0 becomes 1, while 3 stays 3.
    if (warnings > 0)
    {
        std::fprintf(stderr, "FAIL: %d QML warning(s) or error(s) during the run\n", warnings);
        return status == 0 ? 1 : status;
    }
    return status;
}

#include "autounicom_views_test_main.moc"
