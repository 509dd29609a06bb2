// The single-instance guard's segment: one a killed program left at our key does not keep the
// program from starting; one a running instance holds does.

#include <gtest/gtest.h>

#include <QFile>
#include <QSharedMemory>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include "yarvik/services/SingleInstanceGuard.h"

namespace
{
QString uniqueKey(const char* name) { return QStringLiteral("tarvelin-guard-%1-%2").arg(name).arg(::getpid()); }
}

// What a start finds when the identifier file it has just made carries the number of a segment a
// killed program left (of another key, or of ours).
TEST(SingleInstanceGuard, SegmentNoProcessHoldsAtOurKeyIsReplaced)
{
    const QString key = uniqueKey("left");
    const QString file = QSharedMemory(key).nativeKey();
    QFile identifier(file);
    ASSERT_TRUE(identifier.open(QIODevice::WriteOnly));
    identifier.close();
    const key_t systemKey = ::ftok(QFile::encodeName(file).constData(), 'Q');
    ASSERT_NE(systemKey, -1);
    const int left = ::shmget(systemKey, 1, IPC_CREAT | IPC_EXCL | 0600);
    ASSERT_NE(left, -1) << "a segment already sits at the test's key";

    SingleInstanceGuard guard(key);
    const bool acquired = guard.acquire();
    if (!acquired)
        ::shmctl(left, IPC_RMID, nullptr);
    EXPECT_TRUE(acquired) << "a segment no process is attached to kept the program from starting";
}

TEST(SingleInstanceGuard, SegmentARunningInstanceHoldsRefusesTheNext)
{
    const QString key = uniqueKey("held");
    QSharedMemory running(key);
    ASSERT_TRUE(running.create(1));

    SingleInstanceGuard next(key);
    next.clearStale();
    EXPECT_FALSE(next.acquire());
    EXPECT_TRUE(running.isAttached());

    // Once the running instance has ended, a start succeeds.
    running.detach();
    SingleInstanceGuard after(key);
    EXPECT_TRUE(after.acquire());
}
