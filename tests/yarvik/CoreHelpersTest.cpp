// Small pieces of the core: Qt's log routed into the shared log, and the keychain's answer where no
// secret service runs.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "QtTestSupport.h"
#include "common/LogUtility.h"
#include "yarvik/services/LogRouting.h"
#ifdef YARVIK_HAVE_KEYCHAIN
#include "yarvik/services/KeychainSecretStore.h"
#endif

TEST(LogRouting, QtMessagesReachTheLogVerbatim)
{
    ensureApp();
    QTemporaryDir dir;
    const QString path = dir.filePath("routed.log");
    sLog->SetLogPath(path.toStdString());
    LogRouting::install();
    qWarning().noquote() << "50%s done %d%%";  // the text itself holds the percent signs
    qDebug("debug line");
    qInfo("info line");
    qCritical("critical line");
    qInstallMessageHandler(nullptr);
    sLog->SetLogPath(dir.filePath("unused/none.log").toStdString());  // closes the file
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("[WRN] 50%s done %d%%")) << text.toStdString();
    EXPECT_TRUE(text.contains("[DBG] debug line"));
    EXPECT_TRUE(text.contains("[INF] info line"));
    EXPECT_TRUE(text.contains("[ERR] critical line"));
}

#ifdef YARVIK_HAVE_KEYCHAIN
TEST(KeychainSecretStore, WithoutASecretServiceItIsNotPersistent)
{
    ensureApp();
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    KeychainSecretStore store("Tarvelin test", 3000);
    EXPECT_FALSE(store.probe());
    EXPECT_FALSE(store.isPersistent());
    EXPECT_FALSE(store.read("network/password").has_value());
    store.write("network/password", "never stored");  // dropped without a service
    if (!bus.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}
#endif
