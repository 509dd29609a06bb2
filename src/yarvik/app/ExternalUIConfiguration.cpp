/*
 * Holds the program's settings in memory, filling them from QSettings and from a secret store for
 * the password and refresh token, and writing them back on save. loadConfiguration must run before
 * saveConfiguration, or the save overwrites stored settings with whatever the members hold at that
 * point. Secrets are compared with the copies last loaded or saved, so that unchanged ones are not
 * written again. The callsign has its own mutex and is reached through lastCallsign and
 * setCallsign; the other members have no lock here.
 */
#include "yarvik/app/ExternalUIConfiguration.h"

#include <QMutexLocker>
#include <QtDebug>

#include "protocol/UILinkDefaults.h"
#include "yarvik/app/SecretStore.h"

ExternalUIConfiguration* sExternalUIConfiguration = nullptr;

// Reads no settings yet: until loadConfiguration runs, the link port is the default.
ExternalUIConfiguration::ExternalUIConfiguration(SecretStore* secrets, QObject* parent)
    : QObject(parent), m_settings(QSettings::NativeFormat, QSettings::UserScope,
                                  QString::fromLatin1(SettingsOrganisation), QString::fromLatin1(SettingsApplication)),
      m_secrets(secrets), m_linkPort(UILinkDefaults::Port)
{
}

// Also false for a null store, so code that has checked this may use m_secrets without a further
// null test.
bool ExternalUIConfiguration::secretsPersistent() const { return m_secrets && m_secrets->isPersistent(); }

// Looks in the settings file first and in the secret store second. A non-blank value from the file
// wins and is returned directly, with or without a keychain; an empty result means neither place
// had one.
QString ExternalUIConfiguration::loadSecret(const char* key)
{
    const QString name = QString::fromLatin1(key);
    // A value left in the clear by an older version moves to the secret store.
    const QString clear = m_settings.value(name).toString().trimmed();
    // Tests for the entry and not for its text, so that a blank entry is removed as well; the
    // lookup then goes on to the secret store.
    if (m_settings.contains(name))
    {
        m_settings.remove(name);
        // Writes the removal to disk now instead of leaving it to QSettings' own later sync.
        m_settings.sync();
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
    m_address = m_settings.value("trevak/address").toString().trimmed();
    m_authorizationKey = m_settings.value("trevak/key").toString().trimmed();
    m_networkUserId = m_settings.value("network/user_id").toString().trimmed();
    m_networkPassword = loadSecret(PasswordKey);
    m_refreshToken = loadSecret(RefreshTokenKey);
    // These copies stand for what the keychain holds and are what saveConfiguration compares
    // against. Without a persistent store they stay empty, as nothing is kept there.
    m_savedPassword = secretsPersistent() ? m_networkPassword : QString();
    m_savedRefreshToken = secretsPersistent() ? m_refreshToken : QString();
    m_useVoice = m_settings.value("network/use_voice", 1).toInt();
    m_hideAdmSupRating = m_settings.value("network/hide_adm_sup_rating", false).toBool();
    {
        // The block ends the lock straight after the callsign, so the remaining settings are read
        // without holding it.
        QMutexLocker lock(&m_callsignMutex);
        m_callsign = m_settings.value("network/callsign").toString().trimmed().toUpper();
    }
    m_kivAircraft = m_settings.value("network/kiv_aircraft").toString();
    m_kivVariant = m_settings.value("network/kiv_variant").toString();
    m_showEmittingStationName = m_settings.value("settings/showEmittingStationName", false).toBool();
    m_alertTaskbarEnabled = m_settings.value("settings/alertTaskbarEnabled", true).toBool();
    bool portOk = false;
    const uint port = m_settings.value("trevak/port").toUInt(&portOk);
    // The range is checked before narrowing, since 70000 would otherwise wrap to 4464 in a
    // quint16. A missing, non-numeric, zero or too large value gives the default port.
    m_linkPort = (portOk && port > 0 && port <= 65535) ? quint16(port) : UILinkDefaults::Port;
    m_serverAddress = m_settings.value("network/server_address").toString().trimmed();
    const uint serverPort = m_settings.value("network/server_port").toUInt(&portOk);
    // The server port has no default: 0 stands for a missing or unusable value. portOk can be
    // reused because toUInt sets it on each call.
    m_serverPort = (portOk && serverPort > 0 && serverPort <= 65535) ? int(serverPort) : 0;
    loadWebSettings();
}

void ExternalUIConfiguration::loadWebSettings()
{
    // A blank entry counts as missing, so clearing a value in the file brings the default back.
    const auto text = [this](const char* key, const char* fallback) {
        const QString value = m_settings.value(key).toString().trimmed();
        return value.isEmpty() ? QString::fromLatin1(fallback) : value;
    };
    m_webApiUrl = text("web/api_url", DefaultWebApiUrl);
    // Removes every trailing slash, from the default as well as from a configured value, so
    // "api//" becomes "api".
    while (m_webApiUrl.endsWith(QLatin1Char('/')))
        m_webApiUrl.chop(1);
    m_serviceStatusUrl = text("web/status_url", DefaultServiceStatusUrl);
    m_flightPlanFilingUrl = text("web/flight_plan_url", DefaultFlightPlanFilingUrl);
    m_webClientId = text("web/client_id", DefaultWebClientId);
    m_webClientSecret = text("web/client_secret", DefaultWebClientSecret);
    m_webCaFile = m_settings.value("web/ca_file").toString().trimmed();
    bool timeoutOk = false;
    const int timeout = m_settings.value("web/request_timeout_ms").toInt(&timeoutOk);
    // Zero and negative timeouts are refused like text that is no number, and the default is used.
    m_webRequestTimeoutMs = (timeoutOk && timeout > 0) ? timeout : DefaultWebRequestTimeoutMs;
    m_refreshTokenUserId = m_settings.value("web/refresh_token_user_id").toString().trimmed();
}

// The link port, server address and server port are loaded but not written here, so their entries
// in the file stay as they are.
void ExternalUIConfiguration::saveConfiguration()
{
    m_settings.setValue("trevak/address", m_address.trimmed());
    m_settings.setValue("trevak/key", m_authorizationKey.trimmed());
    m_settings.setValue("network/user_id", m_networkUserId.trimmed());
    const QString password = m_networkPassword.trimmed();
    const QString token = m_refreshToken.trimmed();
    // Without a persistent store the secrets are left out of the save altogether and live only in
    // memory. A password that was cleared differs from the saved copy, so the empty value is
    // written too.
    if (secretsPersistent())
    {
        // Only changed secrets go to the keychain: each write is a round trip to the service.
        if (password != m_savedPassword)
            m_secrets->write(QString::fromLatin1(PasswordKey), password);
        if (token != m_savedRefreshToken)
            m_secrets->write(QString::fromLatin1(RefreshTokenKey), token);
        // Brought up to date so that a second save without changes makes no keychain calls.
        m_savedPassword = password;
        m_savedRefreshToken = token;
    }
    m_settings.setValue("network/use_voice", m_useVoice);
    m_settings.setValue("network/hide_adm_sup_rating", m_hideAdmSupRating);
    // lastCallsign returns a copy and releases the mutex, so the settings are written without
    // holding it.
    m_settings.setValue("network/callsign", lastCallsign().trimmed().toUpper());
    m_settings.setValue("network/kiv_aircraft", m_kivAircraft);
    m_settings.setValue("network/kiv_variant", m_kivVariant);
    m_settings.setValue("settings/showEmittingStationName", m_showEmittingStationName);
    m_settings.setValue("settings/alertTaskbarEnabled", m_alertTaskbarEnabled);
    // Only the owner of the refresh token is the program's to write; the web API's address and
    // registration are the maintainer's, set by hand.
    if (m_refreshTokenUserId.isEmpty() || m_refreshToken.trimmed().isEmpty())
        m_settings.remove("web/refresh_token_user_id");
    else
        m_settings.setValue("web/refresh_token_user_id", m_refreshTokenUserId);
}

// The fallback is applied on reading only; m_address stays empty, so a save does not turn the
// default into a stored setting.
QString ExternalUIConfiguration::address() const
{
    return m_address.isEmpty() ? QStringLiteral("127.0.0.1") : m_address;
}

QString ExternalUIConfiguration::authorizationKey() const
{
    // The default is built from pointer and length, so it does not depend on a terminating zero.
    // As with the address, it is not stored in the member.
    if (m_authorizationKey.isEmpty())
        return QString::fromLatin1(UILinkDefaults::AuthenticationKey.data(),
                                   qsizetype(UILinkDefaults::AuthenticationKey.size()));
    return m_authorizationKey;
}

// Returns a copy made under the lock; a reference would let the caller read the string while
// setCallsign changes it.
QString ExternalUIConfiguration::lastCallsign() const
{
    QMutexLocker lock(&m_callsignMutex);
    return m_callsign;
}

// Stores the text as given. Trimming and upper case are applied only when the configuration is
// saved or loaded, so lastCallsign can return it in its original form until then.
void ExternalUIConfiguration::setCallsign(const QString& callsign)
{
    QMutexLocker lock(&m_callsignMutex);
    m_callsign = callsign;
}
