/*
 * Takes the pictures of the screenshot tour and prepares the window for them. Window and screen
 * pictures both go through save(), which counts each one that cannot be written, and finish()
 * turns that count into the exit status, 0 when all were saved.
 */
#include "Shooter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QtDebug>

bool Shooter::grab(QQuickWindow* window, const QString& name)
{
    // A missing window gives a null image, which save() reports and counts as a failure.
    return save(window ? window->grabWindow() : QImage(), name);
}

bool Shooter::save(const QImage& image, const QString& name)
{
    const QString path = QDir(m_folder).filePath(name + QStringLiteral(".png"));
    if (image.isNull() || !image.save(path))
    {
        qCritical("Could not save %s", qPrintable(path));
        ++m_failures;
        return false;
    }
    qInfo("saved %s", qPrintable(path));
    return true;
}

void Shooter::closePopups(QQuickWindow* window)
{
    if (!window)
        return;
    // Popups are recognised by class name, because QQuickPopup is not part of Qt's public API.
    for (QObject* object : window->findChildren<QObject*>())
        if (object->inherits("QQuickPopup"))
            QMetaObject::invokeMethod(object, "close");
}

void Shooter::hover(QQuickWindow* window, QQuickItem* item)
{
    if (!window)
        return;
    // For an item of 40 by 20 this is its point (20, 10) in scene coordinates; (-1, -1) lies
    // outside the window's content.
    const QPointF local = item ? item->mapToScene(QPointF(item->width() / 2, item->height() / 2)) : QPointF(-1, -1);
    QMouseEvent move(QEvent::MouseMove, local, local, window->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
}

void Shooter::finish() { QCoreApplication::exit(m_failures); }

bool Shooter::grabScreen(const QString& name)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap picture =
        screen && QGuiApplication::platformName() != QLatin1String("offscreen") ? screen->grabWindow(0) : QPixmap();
    if (picture.isNull())
    {
        qInfo("no screen to grab for %s", qPrintable(name));
        return false;
    }
    return save(picture.toImage(), name);
}

QObject* Shooter::find(QObject* root, const QString& objectName) const
{
    return root ? root->findChild<QObject*>(objectName) : nullptr;
}
