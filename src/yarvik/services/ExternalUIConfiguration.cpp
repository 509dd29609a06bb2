/*
 * Settings are read from a QSettings file into members, served from there, and written back by
 * saveConfiguration. The password and the refresh token take another path: they go to the secret
 * store when it is persistent and otherwise live in memory only. Loading first moves aside a file
 * that cannot be parsed, then reads the values, and gathers messages for the user in
 * m_loadNotices. The callsign is read and written under its own mutex; the other members are
 * accessed here without a lock.
 */
#include "yarvik/services/ExternalUIConfiguration.h"

#include <QFile>
#include <QVariant>
#include <QMutexLocker>
#include <QtDebug>

#include <limits>

#include "protocol/UILinkDefaults.h"
#include "yarvik/services/AbandonedSettingsLock.h"
#include "yarvik/services/SecretStore.h"
#include "yarvik/services/SettingsValues.h"

// A null secrets is accepted and counts as having no persistent store. The port has its default
// from the start, before any configuration is loaded.
ExternalUIConfiguration::ExternalUIConfiguration(SecretStore* secrets, QObject* parent)
    : QObject(parent), m_secrets(secrets), m_linkPort(UILinkDefaults::Port)
{
    openSettings();
}

// The other methods use m_settings without a null check, so this has to run before them, and again
// whenever the object has been dropped.
void ExternalUIConfiguration::openSettings()
{
    m_settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QString::fromLatin1(SettingsOrganisation),
                                             QString::fromLatin1(SettingsApplication));
}

QString ExternalUIConfiguration::fileName() const { return m_settings->fileName(); }

// Two tests decide: Qt's own format error and, where Qt reported none, a look at the raw bytes. A
// file that cannot be opened for that look counts as readable, so missing permission alone does
// not get it renamed.
void ExternalUIConfiguration::moveAsideUnreadableFile()
{
    const QString path = m_settings->fileName();
    QFile file(path);
    if (!file.exists())
        return;
    bool readable = m_settings->status() != QSettings::FormatError;
    if (readable && file.open(QIODevice::ReadOnly))
        readable = SettingsValues::looksLikeSettingsFile(file.readAll());
    file.close();
    if (readable)
        return;
    // Kept for whoever wants to see what it held; the program starts again from the defaults.
    m_settings.reset();
    // The QSettings object is already gone here, so it cannot write pending changes to the old
    // path around the rename. Earlier copies are kept: if the plain suffix is taken, 2, 3 and so
    // on are appended until a name is free.
    QString aside = path + QLatin1String(UnreadableSuffix);
    for (int n = 2; QFile::exists(aside); ++n)
        aside = path + QLatin1String(UnreadableSuffix) + QString::number(n);
    if (QFile::rename(path, aside))
    {
        qWarning().noquote() << QStringLiteral("The settings file %1 is no settings file; kept as %2, fresh settings "
                                               "are written")
                                    .arg(path, aside);
        m_loadNotices << QStringLiteral("Your settings file could not be read. It was kept as %1 and Tarvelin starts "
                                        "with its default settings.")
                             .arg(aside);
    }
    else
    {
        qWarning().noquote() << QStringLiteral("The settings file %1 is no settings file and cannot be moved aside; "
                                               "the defaults are used")
                                    .arg(path);
        m_loadNotices << QStringLiteral("Your settings file %1 could not be read. Tarvelin uses its default settings "
                                        "for this run.")
                             .arg(path);
    }
    // Needed after either outcome, because m_settings is null here and loadConfiguration reads
    // through it next.
    openSettings();
}

// Use this instead of calling sync directly: an abandoned lock has to go before sync tries to take
// it, or the calling thread may wait until Qt considers it stale.
void ExternalUIConfiguration::syncSettings()
{
    AbandonedSettingsLock::remove(m_settings->fileName());
    m_settings->sync();
}

bool ExternalUIConfiguration::secretsPersistent() const { return m_secrets && m_secrets->isPersistent(); }

// An entry in the settings file wins over the secret store and replaces the value there. The
// result is empty when neither place has one.
QString ExternalUIConfiguration::loadSecret(const char* key)
{
    const QString name = QString::fromLatin1(key);
    // A value left in the clear by an older version moves to the secret store.
    const QString clear = m_settings->value(name).toString().trimmed();
    // Tests for the key and not for its text, so that a blank entry is deleted too; the lookup
    // then goes on to the store.
    if (m_settings->contains(name))
    {
        m_settings->remove(name);
        // Done at once, so that removing the clear text does not wait for the next save.
        syncSettings();
        if (!clear.isEmpty())
        {
            if (secretsPersistent())
            {
                m_secrets->write(name, clear);
                qInfo() << "Moved" << name << "from the settings file to the keychain";
            }
            else
            {
                qWarning() << "Removed" << name
                           << "from the settings file; without a keychain it is kept for this run only";
            }
            return clear;
        }
    }
    if (!secretsPersistent())
        return {};
    return m_secrets->read(name).value_or(QString()).trimmed();
}

void ExternalUIConfiguration::loadConfiguration()
{
    using namespace SettingsValues;
    // Cleared before the next call, which may already add a notice.
    m_loadNotices.clear();
    moveAsideUnreadableFile();
    // Bound only after the file check, which may replace the QSettings object and would leave an
    // earlier reference dangling.
    const QSettings& file = *m_settings;
    m_address = text(file, "trevak/address").trimmed();
    m_authorizationKey = text(file, "trevak/key").trimmed();
    bool userIdReadable = true;
    m_networkUserId = text(file, "network/user_id", QString(), &userIdReadable).trimmed();
    // The login form would show an empty VID with no word why.
    if (!userIdReadable)
        m_loadNotices << QStringLiteral("The VID stored in your settings could not be read. Please enter it again.");
    m_networkPassword = loadSecret(PasswordKey);
    m_refreshToken = loadSecret(RefreshTokenKey);
    // These copies stand for what the store holds, and saveConfiguration compares against them. A
    // secret just moved out of the settings file counts as stored, since loadSecret has passed it
    // on.
    m_savedPassword = secretsPersistent() ? m_networkPassword : QString();
    m_savedRefreshToken = secretsPersistent() ? m_refreshToken : QString();
    m_useVoice = integer(file, "network/use_voice", 1, 0, 2);
    m_hideAdmSupRating = boolean(file, "network/hide_adm_sup_rating", false);
    {
        QMutexLocker lock(&m_callsignMutex);
        m_callsign = text(file, "network/callsign").trimmed().toUpper();
    }
    m_kivAircraft = text(file, "network/kiv_aircraft");
    m_kivVariant = text(file, "network/kiv_variant");
    m_showEmittingStationName = boolean(file, "settings/showEmittingStationName", false);
    m_alertTaskbarEnabled = boolean(file, "settings/alertTaskbarEnabled", true);
    m_linkPort = quint16(integer(file, "trevak/port", UILinkDefaults::Port, 1, 65535));
    m_serverAddress = text(file, "network/server_address").trimmed();
    // The fallback 0 lies outside the bounds 1 to 65535 given with it, which keeps it distinct
    // from a port set in the file.
    m_serverPort = integer(file, "network/server_port", 0, 1, 65535);
    loadWebSettings();
}

void ExternalUIConfiguration::loadWebSettings()
{
    using namespace SettingsValues;
    const QSettings& file = *m_settings;
    // Falls back for a blank value as well as a missing key, so an entry left empty by hand still
    // yields the default. The CA file below is read without this helper and may stay empty.
    const auto textOr = [&file](const char* key, const char* fallback) {
        const QString value = text(file, key, QString::fromLatin1(fallback)).trimmed();
        return value.isEmpty() ? QString::fromLatin1(fallback) : value;
    };
    m_webApiUrl = textOr("web/api_url", DefaultWebApiUrl);
    // Removes all trailing slashes, from the default too: an ending of "/v1//" becomes "/v1".
    while (m_webApiUrl.endsWith(QLatin1Char('/')))
        m_webApiUrl.chop(1);
    m_serviceStatusUrl = textOr("web/status_url", DefaultServiceStatusUrl);
    m_flightPlanFilingUrl = textOr("web/flight_plan_url", DefaultFlightPlanFilingUrl);
    m_webClientId = textOr("web/client_id", DefaultWebClientId);
    m_webClientSecret = textOr("web/client_secret", DefaultWebClientSecret);
    m_webCaFile = text(file, "web/ca_file").trimmed();
    m_webRequestTimeoutMs =
        integer(file, "web/request_timeout_ms", DefaultWebRequestTimeoutMs, 1, std::numeric_limits<int>::max());
    m_refreshTokenUserId = text(file, "web/refresh_token_user_id").trimmed();
}

// Trimming and upper-casing apply to what is written, not to the members, so the values in memory
// can differ from the file until the next load.
void ExternalUIConfiguration::saveConfiguration()
{
    m_settings->setValue("trevak/address", m_address.trimmed());
    m_settings->setValue("trevak/key", m_authorizationKey.trimmed());
    m_settings->setValue("network/user_id", m_networkUserId.trimmed());
    const QString password = m_networkPassword.trimmed();
    const QString token = m_refreshToken.trimmed();
    // Without a persistent store both secrets are skipped here, and neither is put in the settings
    // file instead.
    if (secretsPersistent())
    {
        // Only changed secrets go to the keychain: each write is a round trip to the service.
        if (password != m_savedPassword)
            m_secrets->write(QString::fromLatin1(PasswordKey), password);
        if (token != m_savedRefreshToken)
            m_secrets->write(QString::fromLatin1(RefreshTokenKey), token);
        // A cleared password also differs from its copy, so it has been written to the store as an
        // empty string by now.
        m_savedPassword = password;
        m_savedRefreshToken = token;
    }
    m_settings->setValue("network/use_voice", m_useVoice);
    m_settings->setValue("network/hide_adm_sup_rating", m_hideAdmSupRating);
    // Goes through lastCallsign to read under the mutex, as setCallsign may run at the same time.
    m_settings->setValue("network/callsign", lastCallsign().trimmed().toUpper());
    m_settings->setValue("network/kiv_aircraft", m_kivAircraft);
    m_settings->setValue("network/kiv_variant", m_kivVariant);
    m_settings->setValue("settings/showEmittingStationName", m_showEmittingStationName);
    m_settings->setValue("settings/alertTaskbarEnabled", m_alertTaskbarEnabled);
    // Only the owner of the refresh token is the program's to write; the web API's address and
    // registration are the maintainer's, set by hand.
    if (m_refreshTokenUserId.isEmpty() || m_refreshToken.trimmed().isEmpty())
        m_settings->remove("web/refresh_token_user_id");
    else
        m_settings->setValue("web/refresh_token_user_id", m_refreshTokenUserId);
    // Written now, so a file that cannot be written is known while the pilot can still act.
    syncSettings();
    // Tested after the sync, which is what brings a write error to light. The flag keeps repeated
    // saves from telling the user again.
    if (m_settings->status() != QSettings::AccessError || m_saveFailureTold)
        return;
    m_saveFailureTold = true;
    qWarning().noquote() << "Cannot write the settings file" << m_settings->fileName();
    emit saveFailed(QStringLiteral("Your settings cannot be saved to %1. They stay in use until Tarvelin is closed.")
                        .arg(m_settings->fileName()));
}

// The default is applied on reading only: m_address stays empty, and saving writes it empty, not
// as the loopback address.
QString ExternalUIConfiguration::address() const
{
    return m_address.isEmpty() ? QStringLiteral("127.0.0.1") : m_address;
}

QString ExternalUIConfiguration::authorizationKey() const
{
    // The built-in key is passed with its length, so it needs no terminating zero. It is not
    // copied into m_authorizationKey and so does not reach the settings file.
    if (m_authorizationKey.isEmpty())
        return QString::fromLatin1(UILinkDefaults::AuthenticationKey.data(),
                                   qsizetype(UILinkDefaults::AuthenticationKey.size()));
    return m_authorizationKey;
}

QString ExternalUIConfiguration::lastCallsign() const
{
    // The returned copy is made before the lock is released, so the caller can use it without
    // holding the mutex.
    QMutexLocker lock(&m_callsignMutex);
    return m_callsign;
}

// Keeps the text exactly as given and changes memory only; the tidied form reaches the file with
// the next saveConfiguration.
void ExternalUIConfiguration::setCallsign(const QString& callsign)
{
    QMutexLocker lock(&m_callsignMutex);
    m_callsign = callsign;
}
