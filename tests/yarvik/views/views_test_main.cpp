// Runs the views' Qt Quick tests against the module's compiled files, with the real simulator-data
// mirror and settings and small QML stand-ins of the view models. Any QML warning fails the run.

#include <QAccessible>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QtMath>
#include <QtQuickTest>

#include <cstdio>

#include "ViewFakes.h"
#include "ViewTestWarnings.h"
#include "yarvik/qml/FittedStyleShadows.h"
#include "yarvik/qml/PasswordAccessibility.h"

// What assistive technology reads of an item.
class AccessibilityProbe : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QString name(QQuickItem* item) const { return text(item, QAccessible::Name); }
    Q_INVOKABLE QString value(QQuickItem* item) const { return text(item, QAccessible::Value); }
    // The whole text as the accessible text interface hands it out; empty without one.
    Q_INVOKABLE QString wholeText(QQuickItem* item) const
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
        QAccessibleTextInterface* textInterface = accessible ? accessible->textInterface() : nullptr;
        return textInterface ? textInterface->text(0, textInterface->characterCount()) : QString();
    }
    Q_INVOKABLE bool isPasswordEdit(QQuickItem* item) const
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
        return accessible && accessible->state().passwordEdit;
    }

private:
    static QString text(QQuickItem* item, QAccessible::Text kind)
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
        return accessible ? accessible->text(kind) : QString();
    }
};

// What the display server shows at a point of the screen, native child windows included (a grab
// of a Qt Quick window holds only what its scene draws). Invalid where the platform keeps no screen.
class ScreenPixels : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QColor at(qreal x, qreal y) const
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QImage image = screen ? screen->grabWindow(0, qFloor(x), qFloor(y), 1, 1).toImage() : QImage();
        return image.isNull() ? QColor() : image.pixelColor(0, 0);
    }
};

class ViewsTestSetup : public QObject
{
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        ViewTestWarnings::install();
        engine->addImportPath(QStringLiteral(":/zarn/imports"));
        engine->addImportPath(QStringLiteral("qrc:/"));
        installFittedStyleShadows(*engine);
        static const bool registered = [] {
            registerViewFakes();
            qmlRegisterSingletonInstance("Yarvik.Test", 1, 0, "Warnings", &ViewTestWarnings::instance());
            static AccessibilityProbe probe;
            qmlRegisterSingletonInstance("Yarvik.Test", 1, 0, "Accessibility", &probe);
            static ScreenPixels screenPixels;
            qmlRegisterSingletonInstance("Yarvik.Test", 1, 0, "ScreenPixels", &screenPixels);
            return true;
        }();
        Q_UNUSED(registered);
        installPasswordAccessibility();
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
