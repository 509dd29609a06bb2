// Runs the views' Qt Quick tests against the module's compiled files, with the real simulator-data
// mirror and settings and small QML stand-ins of the view models. Any QML warning fails the run.

#include <QQmlEngine>
#include <QtQuickTest>

#include <cstdio>

#include "ViewFakes.h"
#include "ViewTestWarnings.h"

class ViewsTestSetup : public QObject
{
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        ViewTestWarnings::install();
        engine->addImportPath(QStringLiteral(":/zarn/imports"));
        engine->addImportPath(QStringLiteral("qrc:/"));
        static const bool registered = [] {
            registerViewFakes();
            qmlRegisterSingletonInstance("Yarvik.Test", 1, 0, "Warnings", &ViewTestWarnings::instance());
            return true;
        }();
        Q_UNUSED(registered);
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
