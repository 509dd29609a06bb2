#include "yarvik/services/SingleInstanceGuard.h"

#include <QtDebug>

namespace
{
// A segment left at our key is cleared, then ours created again: a few times at most, as a running
// instance's segment stays whatever is tried.
constexpr int CreateAttempts = 3;
}

QString SingleInstanceGuard::defaultKey()
{
    const QString key = qEnvironmentVariable("YARVIK_INSTANCE_KEY");
    return key.isEmpty() ? QStringLiteral("org.zarn.tarvelin.yarvik") : key;
}

SingleInstanceGuard::SingleInstanceGuard(const QString& key) : m_key(key), m_segment(key) {}

void SingleInstanceGuard::clearStale()
{
    // Attaching and detaching at once removes a segment whose last user is gone; a segment held by
    // a running instance survives.
    QSharedMemory stale(m_key);
    stale.attach(QSharedMemory::ReadWrite);
}

bool SingleInstanceGuard::acquire()
{
    // The system names a segment by its identifier file's inode (16 bits of it). When creating ours
    // made that file anew, its number can be one a killed program's segment still carries, of
    // another key: ours then exists "already" though no instance runs. The file now leads to that
    // segment, so clearing stale segments removes it unless a process is attached to it.
    for (int attempt = 0; attempt < CreateAttempts; ++attempt)
    {
        if (m_segment.create(1, QSharedMemory::ReadWrite))
            return true;
        if (m_segment.error() != QSharedMemory::AlreadyExists)
        {
            qWarning().noquote() << "The single-instance guard cannot be created:" << m_segment.errorString();
            return false;
        }
        clearStale();
    }
    return false;
}
