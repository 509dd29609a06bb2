#pragma once
// Makes sure only one user interface runs: a one-byte shared-memory segment that the running
// instance holds. A segment left behind by an instance that was killed is cleared first.

#include <QSharedMemory>
#include <QString>

class SingleInstanceGuard
{
public:
    // The fixed identifier of the program; the environment variable YARVIK_INSTANCE_KEY replaces
    // it (tests run instances side by side with their own key).
    static QString defaultKey();

    explicit SingleInstanceGuard(const QString& key = defaultKey());

    // Removes a segment no process is attached to any more.
    void clearStale();
    // Creates the segment; false while another instance holds it (or when it cannot be created).
    bool acquire();

private:
    QString m_key;
    QSharedMemory m_segment;
};
