// Pictures of the views for people to look at.
//   yarvik_screenshots --tour <folder>   walks the module's real views, fed by the view models'
//                                        stand-ins, and saves one PNG per view (offscreen works);
//   yarvik_screenshots --screen <file> [window id]
//                                        saves the X screen of $DISPLAY (or one window of it), for
//                                        a picture of the running program.

#include <QGuiApplication>
#include <QPixmap>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QScreen>
#include <QDir>

#include <cstdio>

#include "../ViewFakes.h"
#include "Shooter.h"
#include "yarvik/qml/FittedStyleShadows.h"

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::fprintf(stderr, "usage: %s --tour <folder> | --screen <file.png> [window id]\n", argv[0]);
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString target = QString::fromLocal8Bit(argv[2]);
    // The threaded render loop advances animations only for exposed windows; the tour's pictures
    // need the popups' opening animations to have run.
    if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);

    if (mode == QLatin1String("--screen"))
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        const WId window = argc == 4 ? QString::fromLocal8Bit(argv[3]).toULongLong() : 0;
        const QPixmap picture = screen ? screen->grabWindow(window) : QPixmap();
        if (picture.isNull() || !picture.save(target))
        {
            std::fprintf(stderr, "could not grab the screen into %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (mode != QLatin1String("--tour"))
        return 2;

    QDir().mkpath(target);
    registerViewFakes();
    Shooter shooter(target);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral(":/zarn/imports"));
    installFittedStyleShadows(engine);
    engine.rootContext()->setContextProperty(QStringLiteral("shooter"), &shooter);
    engine.load(QUrl(QStringLiteral("qrc:/screenshots/ScreenshotTour.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
