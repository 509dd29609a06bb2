#pragma once
// Runs a change on the thread of the object it belongs to: at once when called there, queued
// otherwise. Calls queued from one thread run in the order they were made, also across objects of
// the same thread.

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <functional>

inline void onThreadOf(QObject* owner, std::function<void()> change)
{
    if (QThread::currentThread() == owner->thread())
        change();
    else
        QMetaObject::invokeMethod(owner, std::move(change), Qt::QueuedConnection);
}
