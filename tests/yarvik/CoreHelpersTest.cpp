// Small pieces of the core: the datum field rules, Qt's log routed into the shared log, and the
// keychain's answer where no secret service runs.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "QtTestSupport.h"
#include "common/LogUtility.h"
#include "yarvik/services/LogRouting.h"
#include "yarvik/link/UiDatumFields.h"
#ifdef YARVIK_HAVE_KEYCHAIN
#include "yarvik/services/KeychainSecretStore.h"
#endif

TEST(UiDatumFields, SplitKeepsEveryEmptyField)
{
    EXPECT_EQ(UiDatumFields::split(""), QStringList({""}));
    EXPECT_EQ(UiDatumFields::split("1|"), QStringList({"1", ""}));
    EXPECT_EQ(UiDatumFields::split("a||b"), QStringList({"a", "", "b"}));
}

TEST(UiDatumFields, NumbersThatDoNotConvertReadAsZero)
{
    const struct
    {
        const char* text;
        int bits;
        quint64 value;
    } unsigned_[] = {
        {"122800", 32, 122800},         {"abc", 32, 0}, {"", 8, 0}, {"-1", 8, 0}, {"257", 8, 1}, {"4294967297", 32, 1},
        {"18446744073709551616", 64, 0}};
    for (const auto& c : unsigned_)
        EXPECT_EQ(UiDatumFields::toUnsigned(c.text, c.bits), c.value) << c.text;
    EXPECT_EQ(UiDatumFields::toUnsigned16("65535"), 65535);
    EXPECT_EQ(UiDatumFields::toUnsigned16("65536"), 0);
    EXPECT_EQ(UiDatumFields::toSigned("-500"), -500);
    EXPECT_EQ(UiDatumFields::toSigned("2147483648"), 0);
    EXPECT_EQ(UiDatumFields::toSigned("FL50"), 0);
    EXPECT_DOUBLE_EQ(UiDatumFields::toReal("50.033333"), 50.033333);
    EXPECT_DOUBLE_EQ(UiDatumFields::toReal("50,5"), 0.0);  // only '.' is a decimal point
    EXPECT_TRUE(UiDatumFields::toFlag("1"));
    EXPECT_FALSE(UiDatumFields::toFlag("2"));
    EXPECT_FALSE(UiDatumFields::toFlag("yes"));
}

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
