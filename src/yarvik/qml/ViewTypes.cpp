#include "yarvik/qml/ViewTypes.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QtQml>

#include "yarvik/qml/CursorBlinkTimeout.h"
#include "yarvik/qml/NativeCaret.h"
#include "yarvik/qml/TCASDisplay.h"

void registerViewTypes()
{
    qmlRegisterType<TCASDisplay>("Yarvik", 1, 0, "TCASDisplay");
    qmlRegisterType<NativeCaret>("Yarvik", 1, 0, "NativeCaret");

    // Rich and Markdown texts draw their links in the application palette's link colour, whatever
    // an item's own palette says; the default dark blue is unreadable on the dark theme.
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    QGuiApplication::setPalette(palette);

    // One for the application: a focused text field stops repainting the idle window.
    static CursorBlinkTimeout* const cursorBlinkTimeout =
        new CursorBlinkTimeout(CursorBlinkTimeout::DefaultTimeoutMs, QCoreApplication::instance());
    Q_UNUSED(cursorBlinkTimeout);
}
