#include "Shooter.h"

#include <QCoreApplication>
#include <QImage>
#include <QtDebug>

bool Shooter::grab(QQuickWindow* window, const QString& name)
{
    const QString path = QDir(m_folder).filePath(name + QStringLiteral(".png"));
    const QImage image = window ? window->grabWindow() : QImage();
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
    for (QObject* object : window->findChildren<QObject*>())
        if (object->inherits("QQuickPopup"))
            QMetaObject::invokeMethod(object, "close");
}

void Shooter::finish() { QCoreApplication::exit(m_failures); }
