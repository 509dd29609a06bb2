#pragma once
// The deleter of the QObjects the models share with their holders (views, view models): once the
// last holder lets go, the object is deleted when control returns to the event loop, so a view
// reading it in the same turn is safe; while the program ends there is no loop left, so at once.

#include <QCoreApplication>
#include <QObject>

inline void deleteSharedObject(QObject* object)
{
    if (QCoreApplication::instance() && !QCoreApplication::closingDown())
        object->deleteLater();
    else
        delete object;
}
