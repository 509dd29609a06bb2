#include "yarvik/services/AbandonedSettingsLock.h"

#include <QFile>
#include <QThread>
#include <QtDebug>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace
{
constexpr qint64 SettledMs = 1000;

enum class Lock
{
    None,
    Held,
    Free
};

// Whether the lock exists and whether a process holds it (Qt's lock file keeps an flock while held);
// `ageMs` is the time since it was last written.
Lock look(const QByteArray& path, qint64* ageMs)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Lock::None;
    struct stat info = {};
    timespec now = {};
    const bool dated = ::fstat(fd, &info) == 0 && ::clock_gettime(CLOCK_REALTIME, &now) == 0;
    *ageMs = dated ? (qint64(now.tv_sec) - info.st_mtim.tv_sec) * 1000 + (now.tv_nsec - info.st_mtim.tv_nsec) / 1000000
                   : SettledMs;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return held ? Lock::Held : Lock::Free;
}
}

bool AbandonedSettingsLock::remove(const QString& settingsFile)
{
    const QByteArray path = QFile::encodeName(settingsFile + QLatin1String(".lock"));
    qint64 ageMs = 0;
    Lock lock = look(path, &ageMs);
    if (lock == Lock::Free && ageMs >= 0 && ageMs < SettledMs)
    {
        // Its creator may be between creating it and locking it: wait until it has had the time.
        QThread::msleep(static_cast<unsigned long>(SettledMs - ageMs));
        lock = look(path, &ageMs);
    }
    if (lock != Lock::Free)
        return false;
    // Qt removes a stale lock the same way: with the file's own lock taken, so that a program that
    // has just taken it is never robbed.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0;
    ::close(fd);
    if (removed)
        qWarning().noquote() << "Removed the settings lock" << QFile::decodeName(path) << "that no program held";
    return removed;
}
