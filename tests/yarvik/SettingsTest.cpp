// The user interface's settings: defaults, conversions, saving, and the secrets kept out of the
// settings file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QtTestSupport.h"
#include "protocol/UILinkDefaults.h"
#include "yarvik/services/AbandonedSettingsLock.h"
#include "yarvik/services/ExternalUIConfiguration.h"
#include "yarvik/services/SecretStore.h"
#include "yarvik/web/ZarnApi.h"

namespace
{
// A keychain that answers at once and remembers its entries.
class FakeSecretStore : public SecretStore
{
public:
    // True here, unlike MemorySecretStore, with which the configuration reports
    // secretsPersistent() as false.
    bool isPersistent() const override { return true; }
    std::optional<QString> read(const QString& key) override
    {
        ++reads;
        // A key without an entry gives nullopt rather than an empty string, so the caller can tell
        // "nothing stored" from a value.
        if (!entries.contains(key))
            return std::nullopt;
        return entries.value(key);
    }
    void write(const QString& key, const QString& value) override
    {
        // Counted before the branch, so removing an entry counts as a write too. The check that an
        // unchanged secret is not written again compares this number before and after a save.
        ++writes;
        // An empty value deletes the entry instead of storing an empty one. The log-out check
        // relies on this when it asks that the key be gone from the map.
        if (value.isEmpty())
            entries.remove(key);
        else
            entries.insert(key, value);
    }
    QMap<QString, QString> entries;
    int reads = 0;
    int writes = 0;
};

// Gives each test its own empty settings folder. The configuration under test and file() resolve
// to the same file below it, so a test can prepare what the configuration loads and inspect what
// it saved.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApp();
        ASSERT_TRUE(m_dir.isValid());
        // The path is process-wide and applies to QSettings objects created afterwards, so it has
        // to be set before a test builds a configuration. Setting it again for each test also
        // undoes a redirection made by the previous one.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    }

    // The settings file as another program would read it.
    QSettings file() const
    {
        // QSettings cannot be copied; returning the temporary directly works because it is
        // constructed in the caller's place. Its destructor writes pending changes to disk.
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, "ReradErovod", "ZARN Pilot Client");
    }

    QString fileText() const
    {
        // QSettings is used here just to learn the file name. The bytes are then read raw, so a
        // secret is found whatever key or section it was written under. A file that cannot be
        // opened gives an empty text.
        QSettings settings = file();
        QFile f(settings.fileName());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll());
    }

    // The folder is deleted with the fixture, and gtest builds a new fixture for each test, so no
    // stored value reaches the next one.
    QTemporaryDir m_dir;
};
}

TEST_F(SettingsTest, DefaultsWithNothingStored)
{
    ExternalUIConfiguration config;
    config.loadConfiguration();
    EXPECT_EQ(config.address(), "127.0.0.1");
    EXPECT_EQ(config.useVoice(), 1);
    EXPECT_TRUE(config.alertTaskbarEnabled());
    EXPECT_FALSE(config.showEmittingStationName());
    EXPECT_FALSE(config.hideAdmSupRating());
    EXPECT_EQ(config.authorizationKey().toStdString(), std::string(UILinkDefaults::AuthenticationKey));
    EXPECT_EQ(config.linkPort(), UILinkDefaults::Port);
    EXPECT_TRUE(config.networkPassword().isEmpty());
}

TEST_F(SettingsTest, ValuesAreConvertedAsStored)
{
    {
        // The inner block matters: leaving it destroys the QSettings object, which puts the values
        // on disk before the configuration loads them.
        QSettings s = file();
        s.setValue("trevak/address", "  plugin.local ");
        s.setValue("trevak/key", " abcd ");
        s.setValue("trevak/port", 14827);
        s.setValue("network/user_id", " 123456 ");
        // The voice number and the three flags below differ from the defaults checked in the
        // previous test, so a getter that ignored the file would fail here.
        s.setValue("network/use_voice", 2);
        s.setValue("network/hide_adm_sup_rating", true);
        s.setValue("network/callsign", " afr123 ");
        s.setValue("network/kiv_aircraft", " A320 ");
        s.setValue("network/kiv_variant", " A320ZRA ");
        s.setValue("settings/showEmittingStationName", true);
        s.setValue("settings/alertTaskbarEnabled", false);
    }
    ExternalUIConfiguration config;
    config.loadConfiguration();
    EXPECT_EQ(config.address(), "plugin.local");
    EXPECT_EQ(config.authorizationKey(), "abcd");
    EXPECT_EQ(config.linkPort(), 14827);
    EXPECT_EQ(config.networkUserId(), "123456");
    EXPECT_EQ(config.useVoice(), 2);
    EXPECT_TRUE(config.hideAdmSupRating());
    // The callsign is trimmed and upper-cased on load: " afr123 " becomes "AFR123". The address,
    // key and user id are just trimmed.
    EXPECT_EQ(config.lastCallsign(), "AFR123");
    EXPECT_EQ(config.kivAircraft(), " A320 ");  // model texts are kept as stored
    EXPECT_EQ(config.kivVariant(), " A320ZRA ");
    EXPECT_TRUE(config.showEmittingStationName());
    EXPECT_FALSE(config.alertTaskbarEnabled());
}

TEST_F(SettingsTest, SettersChangeNothingOnDiskUntilSaved)
{
    {
        // This configuration is destroyed without a save. The next block loads afresh and must
        // still see the default address, which shows that neither the setters nor the destructor
        // write.
        ExternalUIConfiguration config;
        config.loadConfiguration();
        config.setCallsign("afr123");
        config.setAddress("10.0.0.5");
        EXPECT_EQ(config.lastCallsign(), "afr123");  // as set until the next load
    }
    {
        ExternalUIConfiguration config;
        config.loadConfiguration();
        EXPECT_EQ(config.address(), "127.0.0.1");
        config.setCallsign("afr123");
        config.setKivAircraft(" B738 ");
        config.setAddress("");
        config.saveConfiguration();
        EXPECT_EQ(config.address(), "127.0.0.1");
    }
    QSettings s = file();
    // The setter kept "afr123" as typed; the upper-case form is what reaches the file.
    EXPECT_EQ(s.value("network/callsign").toString(), "AFR123");
    EXPECT_EQ(s.value("network/kiv_aircraft").toString(), " B738 ");
    // contains() separates a stored empty string from a missing key, since value().toString() is
    // empty for both.
    EXPECT_TRUE(s.contains("trevak/address"));
    EXPECT_EQ(s.value("trevak/address").toString(), "");
}

TEST_F(SettingsTest, SecretsGoToTheKeychainNeverToTheFile)
{
    // Declared outside the block so that it outlives both configurations, which hold it by
    // pointer. Its entries play the part of what survives a restart.
    FakeSecretStore keychain;
    {
        ExternalUIConfiguration config(&keychain);
        config.loadConfiguration();
        config.setNetworkUserId("123456");
        config.setNetworkPassword("s3cret-pass");
        config.setRefreshToken("refresh-xyz");
        config.saveConfiguration();
    }
    EXPECT_EQ(keychain.entries.value("network/password"), "s3cret-pass");
    EXPECT_EQ(keychain.entries.value("network/refresh_token"), "refresh-xyz");
    const QString text = fileText();
    // The user id must be found first: it proves the file was written and could be read, which
    // gives the two absence checks below their meaning.
    EXPECT_TRUE(text.contains("123456"));
    EXPECT_FALSE(text.contains("s3cret-pass"));
    EXPECT_FALSE(text.contains("refresh-xyz"));

    // The next start has them before anything reads them: the web client takes the token at once.
    ExternalUIConfiguration config(&keychain);
    config.loadConfiguration();
    EXPECT_EQ(config.networkPassword(), "s3cret-pass");
    EXPECT_EQ(config.refreshToken(), "refresh-xyz");
    EXPECT_EQ(ZarnApi(&config).refreshToken(), "refresh-xyz");

    // An unchanged secret is not written again; a log-out empties the entry.
    const int writes = keychain.writes;
    config.saveConfiguration();
    EXPECT_EQ(keychain.writes, writes);
    // Clearing the token in memory is not enough; the save passes the empty value to the store,
    // which drops the entry.
    config.setRefreshToken("");
    config.saveConfiguration();
    EXPECT_FALSE(keychain.entries.contains("network/refresh_token"));
}

TEST_F(SettingsTest, SecretsInTheClearMoveToTheKeychain)
{
    {
        QSettings s = file();
        s.setValue("network/password", " old-pass ");
        s.setValue("network/refresh_token", "old-token");
        s.setValue("network/user_id", "654321");
    }
    FakeSecretStore keychain;
    ExternalUIConfiguration config(&keychain);
    // Loading alone performs the move: no save is called in this test, yet the secrets must be in
    // the keychain and gone from the file afterwards. The password is trimmed on the way, "
    // old-pass " to "old-pass".
    config.loadConfiguration();
    EXPECT_EQ(config.networkPassword(), "old-pass");
    EXPECT_EQ(config.refreshToken(), "old-token");
    EXPECT_EQ(keychain.entries.value("network/password"), "old-pass");
    EXPECT_EQ(keychain.entries.value("network/refresh_token"), "old-token");
    QSettings s = file();
    // Brings this object up to date with the file before its keys are checked.
    s.sync();
    EXPECT_FALSE(s.contains("network/password"));
    EXPECT_FALSE(s.contains("network/refresh_token"));
    // Removing the secrets must leave the neighbouring keys of the same section alone.
    EXPECT_EQ(s.value("network/user_id").toString(), "654321");
    EXPECT_FALSE(fileText().contains("old-pass"));
}

TEST_F(SettingsTest, WithoutAKeychainSecretsLiveForTheRunOnly)
{
    {
        QSettings s = file();
        s.setValue("network/password", "clear-pass");
    }
    // Both configurations below share this one store object, and still the second must start
    // without secrets.
    MemorySecretStore memory;
    {
        ExternalUIConfiguration config(&memory);
        config.loadConfiguration();
        EXPECT_FALSE(config.secretsPersistent());
        EXPECT_EQ(config.networkPassword(), "clear-pass");  // usable for this run
        config.setRefreshToken("run-token");
        config.saveConfiguration();
        EXPECT_EQ(config.refreshToken(), "run-token");
    }
    // The password was in the file before the load. It is removed even though no persistent store
    // took it, so the pilot has to enter it again at the next start.
    EXPECT_FALSE(fileText().contains("clear-pass"));
    EXPECT_FALSE(fileText().contains("run-token"));
    ExternalUIConfiguration next(&memory);
    next.loadConfiguration();
    EXPECT_TRUE(next.networkPassword().isEmpty());
    EXPECT_TRUE(next.refreshToken().isEmpty());
}

TEST_F(SettingsTest, FlightPlanFilingAddressDefaultsAndReadsBack)
{
    {
        ExternalUIConfiguration config;
        config.loadConfiguration();
        EXPECT_EQ(config.flightPlanFilingUrl(), "https://fpl.zarn.net");
    }
    // A stored address is taken as it is (trimmed); whether it may open in the browser is decided
    // where addresses are opened (WebLinks), for this one and the update download alike.
    for (const char* stored : {" https://plans.example.org/file ", "file:///etc/passwd"})
    {
        // The temporary QSettings is destroyed at the end of this statement, so the value is on
        // disk before the configuration is built.
        file().setValue("web/flight_plan_url", stored);
        ExternalUIConfiguration config;
        config.loadConfiguration();
        EXPECT_EQ(config.flightPlanFilingUrl(), QString::fromLatin1(stored).trimmed());
    }
    file().setValue("web/flight_plan_url", "  ");
    ExternalUIConfiguration config;
    config.loadConfiguration();
    EXPECT_EQ(config.flightPlanFilingUrl(), "https://fpl.zarn.net") << "a blank setting means the default";
}

namespace
{
// The warnings logged while it lives.
class WarningCapture
{
public:
    WarningCapture()
    {
        // The list is shared by all instances, so lines of an earlier capture have to be dropped
        // before this one starts.
        lines().clear();
        // Qt takes a plain function pointer with no user data, which is why the handler and the
        // list are static. The previous handler is kept so the destructor can put it back.
        m_previous = qInstallMessageHandler(&WarningCapture::handle);
    }
    ~WarningCapture() { qInstallMessageHandler(m_previous); }
    static QStringList& lines()
    {
        static QStringList list;
        return list;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        // Messages of other types are dropped while the capture lives; nothing is passed on to the
        // previous handler.
        if (type == QtWarningMsg)
            lines().append(text);
    }
    QtMessageHandler m_previous;
};

// Writes the bytes without QSettings, which would escape or quote them, so malformed content
// reaches the loader exactly as given.
void writeRaw(const QString& path, const QByteArray& bytes)
{
    // The folder may not exist yet, because QSettings creates it when it first writes.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A failed ASSERT returns from this helper, not from the test that called it; it also requires
    // the helper to return void.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
}

TEST_F(SettingsTest, UnreadableValuesAreLoggedOnceWithTheirKeyAndTheDefault)
{
    const QByteArray megabyte(1024 * 1024, 'A');
    // One kind of bad value per key: no number, a megabyte of text, 10^20 (beyond 64 bits), a word
    // that is no boolean, an unquoted comma that QSettings reads as a list, 2 for a flag, and a
    // negative timeout. Only user_id is readable.
    writeRaw(file().fileName(), "[trevak]\nport=abc\naddress=" + megabyte +
                                    "\n[network]\nuse_voice=100000000000000000000\nhide_adm_sup_rating=maybe\n"
                                    "callsign=AFR1, AFR2\nuser_id=123456\n"
                                    "[settings]\nalertTaskbarEnabled=2\n[web]\nrequest_timeout_ms=-5\n");
    WarningCapture warnings;
    ExternalUIConfiguration config;
    config.loadConfiguration();
    EXPECT_EQ(config.linkPort(), UILinkDefaults::Port);
    EXPECT_EQ(config.address(), "127.0.0.1");
    EXPECT_EQ(config.useVoice(), 1);
    EXPECT_FALSE(config.hideAdmSupRating());
    EXPECT_EQ(config.lastCallsign(), "");
    EXPECT_TRUE(config.alertTaskbarEnabled());
    EXPECT_EQ(config.webRequestTimeoutMs(), ExternalUIConfiguration::DefaultWebRequestTimeoutMs);
    EXPECT_EQ(config.networkUserId(), "123456") << "readable values around them are read";

    // Compared as a whole, so each warning must come once and in the order the settings are read,
    // not the order in the file: trevak/port stands first there but is reported sixth. The address
    // shows "" because its stored default is empty and the getter supplies 127.0.0.1.
    const QStringList expected = {
        "Setting trevak/address cannot be read, using the default \"\"",
        "Setting network/use_voice cannot be read, using the default \"1\"",
        "Setting network/hide_adm_sup_rating cannot be read, using the default \"false\"",
        "Setting network/callsign cannot be read, using the default \"\"",
        "Setting settings/alertTaskbarEnabled cannot be read, using the default \"true\"",
        QString("Setting trevak/port cannot be read, using the default \"%1\"").arg(UILinkDefaults::Port),
        "Setting web/request_timeout_ms cannot be read, using the default \"30000\"",
    };
    EXPECT_EQ(WarningCapture::lines(), expected);
    for (const QString& line : WarningCapture::lines())
        EXPECT_LT(line.size(), 200) << "the value itself is never logged";
}

TEST_F(SettingsTest, AFileThatIsNoSettingsFileIsMovedAsideAndAFreshOneWritten)
{
    const QString path = file().fileName();
    // The literal is split because the E and F of "ELF" are hex digits, and E would be taken into
    // the \x7f escape. The length is given because the text contains zero bytes, at which a plain
    // C string would end.
    const QByteArray garbage("\x7f"
                             "ELF\x02\x01\x01\0\0\0garbage without lines\xff\xfe",
                             32);
    writeRaw(path, garbage);
    {
        ExternalUIConfiguration config;
        config.loadConfiguration();
        EXPECT_EQ(config.address(), "127.0.0.1");
        // The pilot is told where the old file went.
        EXPECT_EQ(config.loadNotices(),
                  QStringList{QString("Your settings file could not be read. It was kept as %1 and Tarvelin starts "
                                      "with its default settings.")
                                  .arg(path + ExternalUIConfiguration::UnreadableSuffix)});
        config.setAddress("10.0.0.5");
        // The unreadable file has already been renamed by the load, so this save creates a new one
        // at the original path.
        config.saveConfiguration();
    }
    QFile aside(path + ExternalUIConfiguration::UnreadableSuffix);
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), garbage);
    EXPECT_TRUE(fileText().contains("[trevak]\naddress=10.0.0.5\n")) << fileText().toStdString();
    ExternalUIConfiguration again;
    again.loadConfiguration();
    EXPECT_EQ(again.address(), "10.0.0.5");
    // A notice belongs to the load that moved a file; loading the fresh file gives none.
    EXPECT_TRUE(again.loadNotices().isEmpty());

    // A text that is not INI either, with the first kept one in place.
    writeRaw(path, "just some words\nno settings here\n");
    // The first kept file still has the plain suffix, so the second gets the suffix followed by 2
    // and neither overwrites the other.
    ExternalUIConfiguration third;
    third.loadConfiguration();
    EXPECT_TRUE(QFile::exists(path + ExternalUIConfiguration::UnreadableSuffix + "2"));
    EXPECT_EQ(third.address(), "127.0.0.1");
    ASSERT_EQ(third.loadNotices().size(), 1);
    EXPECT_TRUE(third.loadNotices().first().contains(path + ExternalUIConfiguration::UnreadableSuffix + "2"));
}

// The VID as stored by hand or by another program (settings files carry typed values as @Variant in
// the stream format of Qt 4.0): a whole number of an integer type is the VID;
// a list, a type this program does not know or a huge text cannot be one, and the pilot is told
// (the login form would otherwise show an empty VID with no word why).
TEST_F(SettingsTest, AStoredVidThatCannotBeReadIsToldAndANumberIsRead)
{
    const QString notice = "The VID stored in your settings could not be read. Please enter it again.";
    const struct
    {
        // Raw text for the file; the doubled backslashes leave escapes there for QSettings to
        // decode. In the int case the first four bytes give the type, 2, and the next four the
        // value, high byte first: 0x0012D687 is 1234567.
        QByteArray stored;
        QString vid;
        // Whether both the pilot's notice and the logged warning are expected; the two must appear
        // together or not at all.
        bool told;
    } cases[] = {
        {"1234567", "1234567", false},
        {" 123456 ", "123456", false},
        {"@Variant(\\0\\0\\0\\x2\\0\\x12\\xd6\\x87)", "1234567", false},              // int
        {"@Variant(\\0\\0\\0\\x4\\0\\0\\0\\0\\0\\x12\\xd6\\x87)", "1234567", false},  // long long
        {"123456, 654321", "", true},                                                 // a list
        {"@Point(1 2)", "", true},
        {"@Variant(\\0\\0\\x3\\xe8\\0\\0\\0\\x1)", "", true},  // a type unknown to Qt
        {QByteArray(5000, '1'), "", true},
    };
    for (const auto& c : cases)
    {
        // Cut to 40 characters so that the case of 5000 digits does not flood a failure message.
        SCOPED_TRACE(c.stored.left(40).toStdString());
        writeRaw(file().fileName(), "[network]\nuser_id=" + c.stored + "\ncallsign=AFR123\n");
        WarningCapture warnings;
        ExternalUIConfiguration config;
        config.loadConfiguration();
        EXPECT_EQ(config.networkUserId(), c.vid);
        // The callsign follows the VID in the file, so this shows that a bad VID does not disturb
        // the keys after it.
        EXPECT_EQ(config.lastCallsign(), "AFR123");
        EXPECT_EQ(config.loadNotices(), c.told ? QStringList{notice} : QStringList{});
        // Qt may add its own line about a type it does not know.
        EXPECT_EQ(WarningCapture::lines().filter("network/user_id"),
                  c.told ? QStringList{"Setting network/user_id cannot be read, using the default \"\""}
                         : QStringList{});
    }
}

TEST_F(SettingsTest, ASettingsFileThatCannotBeWrittenIsToldOnceAndTheValuesStay)
{
    // A folder that cannot be made, whoever runs the test: its parent is a file.
    const QString blocker = m_dir.filePath("not-a-folder");
    writeRaw(blocker, "x");
    // Replaces the path set by the fixture, and has to come before the configuration is built. The
    // next test's SetUp sets its own path again.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker + "/settings");
    ExternalUIConfiguration config;
    config.loadConfiguration();
    QSignalSpy failed(&config, &ExternalUIConfiguration::saveFailed);
    config.setAddress("10.0.0.5");
    config.saveConfiguration();
    // A second change gives the second save something new to write. It fails as well, but one
    // signal in total is expected.
    config.setCallsign("DLH4AB");
    config.saveConfiguration();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed.first().first().toString().startsWith("Your settings cannot be saved to "));
    // A failed save must not roll back or clear what was set in memory.
    EXPECT_EQ(config.address(), "10.0.0.5");
    EXPECT_EQ(config.lastCallsign(), "DLH4AB");
}

// A program killed between creating the settings lock and writing its owner into it leaves an empty
// lock; a lock a running program holds carries that program's flock.
TEST_F(SettingsTest, OnlyALockNoProgramHoldsIsRemovedBeforeASave)
{
    // One state of the lock file and the expected result. The fields held and ageSeconds count
    // only when exists is true, since the loop applies them to the file it has just created.
    struct Case
    {
        const char* what;
        bool exists;
        bool held;
        int ageSeconds;
        bool removed;
    };
    const Case cases[] = {
        {"no lock", false, false, 0, false},
        {"left by a killed program", true, false, 5, true},
        {"just created, nobody takes it within a second", true, false, 0, true},
        {"held by a running program", true, true, 5, false},
        {"just created and held", true, true, 0, false},
    };
    const QString settingsFile = m_dir.filePath("app.conf");
    const QByteArray lockPath = QFile::encodeName(settingsFile + ".lock");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ::unlink(lockPath.constData());
        int holder = -1;
        if (c.exists)
        {
            // The descriptor stays open while remove() runs. An open file without a flock still
            // counts as held by nobody, as the second and third cases expect.
            holder = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(holder, 0);
            if (c.held)
            {
                // A flock belongs to the open file description, so another open of the same file
                // conflicts with it even within one process. That lets the test act as the other
                // program. LOCK_NB makes a failure show at once instead of blocking.
                ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
            }
            if (c.ageSeconds > 0)
            {
                struct timespec times[2] = {};
                ::clock_gettime(CLOCK_REALTIME, &times[0]);
                times[0].tv_sec -= c.ageSeconds;
                // Access and modification time are both set back, for example by 5 seconds, so the
                // lock looks old without the test having to wait.
                times[1] = times[0];
                ASSERT_EQ(::futimens(holder, times), 0);
            }
        }
        // False covers two outcomes: there was no lock, or there was one that is held. Age does
        // not matter for a held lock, which stays at 0 and at 5 seconds.
        EXPECT_EQ(AbandonedSettingsLock::remove(settingsFile), c.removed);
        EXPECT_EQ(QFileInfo::exists(QFile::decodeName(lockPath)), c.exists && !c.removed);
        // Closing releases the flock, and the unlink at the top of the loop clears a file left by
        // a held case, so the cases do not affect each other.
        if (holder >= 0)
            ::close(holder);
    }
}
