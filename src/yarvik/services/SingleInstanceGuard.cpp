#include "yarvik/services/SingleInstanceGuard.h"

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

bool SingleInstanceGuard::acquire() { return m_segment.create(1, QSharedMemory::ReadWrite); }
