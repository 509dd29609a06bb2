#include "yarvik/qml/CursorBlinkTimeout.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

CursorBlinkTimeout::CursorBlinkTimeout(int timeoutMs, QObject* parent)
    : QObject(parent), m_flashTimeMs(QGuiApplication::styleHints()->cursorFlashTime())
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(timeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, &CursorBlinkTimeout::stopBlinking);
    QCoreApplication::instance()->installEventFilter(this);
    m_timeout.start();
}

CursorBlinkTimeout::~CursorBlinkTimeout()
{
    // Deleted with the application, after its style hints: nothing to give back then.
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::instance()->removeEventFilter(this);
    QGuiApplication::styleHints()->setCursorFlashTime(m_flashTimeMs);
}

bool CursorBlinkTimeout::blinking() const { return QGuiApplication::styleHints()->cursorFlashTime() > 0; }

bool CursorBlinkTimeout::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type())
    {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::InputMethod:
        // One input event reaches the filter once per object it passes (window, item): restarting
        // the timer each time is cheap, and the flash time is set only when it changes.
        if (!blinking())
            QGuiApplication::styleHints()->setCursorFlashTime(m_flashTimeMs);
        m_timeout.start();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void CursorBlinkTimeout::stopBlinking()
{
    // A flash time of 0 leaves the cursor steadily shown.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}
