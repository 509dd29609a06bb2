#pragma once
// The user interface's persistent settings: where the plugin runs and the link key, the network
// account, the choices of the last flight and two display preferences. Accessors read and write a
// cache; only loadConfiguration() and saveConfiguration() touch the store. The password and the
// refresh token never go to the settings file: they live in the secret store.

#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

class SecretStore;

class ExternalUIConfiguration : public QObject
{
    Q_OBJECT
public:
    // Names of the settings store and of the keychain entries.
    static constexpr const char* SettingsOrganisation = "ReradErovod";
    static constexpr const char* SettingsApplication = "ZARN Pilot Client";
    static constexpr const char* PasswordKey = "network/password";
    static constexpr const char* RefreshTokenKey = "network/refresh_token";

    // The organisation's web API, as the program ships; each one a setting under "web/" so the
    // program can be pointed at another web API (a test one, say).
    static constexpr const char* DefaultWebApiUrl = "https://api.zarn.net";
    static constexpr const char* DefaultServiceStatusUrl = "https://status.zarn.net";
    // Where pilots file their flight plans (the flight-plan view links to it): "web/flight_plan_url".
    static constexpr const char* DefaultFlightPlanFilingUrl = "https://fpl.zarn.net";
    static constexpr const char* DefaultWebClientId = "6f1c2a9e-3b7d-4c58-9e21-a4d0b7f35c81";
    static constexpr const char* DefaultWebClientSecret = "Qm7RkT2vXp9LcW4nHs8BdJ3yFa6GtZ1e";
    static constexpr int DefaultWebRequestTimeoutMs = 30000;

    // secrets: where the password and refresh token are kept; none keeps them in memory only.
    explicit ExternalUIConfiguration(SecretStore* secrets = nullptr, QObject* parent = nullptr);

    // Reads every setting into the cache; moves a password or token found in the settings file
    // into the secret store and erases it from the file. A file that is no settings file is moved
    // aside (its name gets UnreadableSuffix) and a fresh one is started.
    void loadConfiguration();
    // Writes the cache: settings to the file, secrets to the secret store. A file that cannot be
    // written is told once (saveFailed); the cached values stay in use for the run.
    void saveConfiguration();

    // What the last loadConfiguration() found that the pilot must know, one sentence each: a
    // settings file moved aside, a stored value of the pilot's own that could not be read. The log
    // has the details; the program tells these once its window shows.
    QStringList loadNotices() const { return m_loadNotices; }

    static constexpr const char* UnreadableSuffix = ".unreadable";
    // The settings file's path.
    QString fileName() const;

    Q_INVOKABLE QString address() const;
    Q_INVOKABLE void setAddress(const QString& address) { m_address = address; }
    // The UI link key; the link's default key when none is set. Never log it.
    Q_INVOKABLE QString authorizationKey() const;
    Q_INVOKABLE void setAuthorizationKey(const QString& key) { m_authorizationKey = key; }
    Q_INVOKABLE QString networkUserId() const { return m_networkUserId; }
    Q_INVOKABLE void setNetworkUserId(const QString& userId) { m_networkUserId = userId; }
    Q_INVOKABLE QString networkPassword() const { return m_networkPassword; }
    Q_INVOKABLE void setNetworkPassword(const QString& password) { m_networkPassword = password; }
    Q_INVOKABLE QString refreshToken() const { return m_refreshToken; }
    Q_INVOKABLE void setRefreshToken(const QString& refreshToken) { m_refreshToken = refreshToken; }
    Q_INVOKABLE int useVoice() const { return m_useVoice; }
    Q_INVOKABLE void setUseVoice(int useVoice) { m_useVoice = useVoice; }
    Q_INVOKABLE bool hideAdmSupRating() const { return m_hideAdmSupRating; }
    Q_INVOKABLE void setHideAdmSupRating(bool hide) { m_hideAdmSupRating = hide; }
    // Readable from any thread.
    Q_INVOKABLE QString lastCallsign() const;
    Q_INVOKABLE void setCallsign(const QString& callsign);
    Q_INVOKABLE QString kivAircraft() const { return m_kivAircraft; }
    Q_INVOKABLE void setKivAircraft(const QString& aircraftCode) { m_kivAircraft = aircraftCode; }
    Q_INVOKABLE QString kivVariant() const { return m_kivVariant; }
    Q_INVOKABLE void setKivVariant(const QString& kiv) { m_kivVariant = kiv; }
    Q_INVOKABLE bool showEmittingStationName() const { return m_showEmittingStationName; }
    Q_INVOKABLE void setShowEmittingStationName(bool enabled) { m_showEmittingStationName = enabled; }
    Q_INVOKABLE bool alertTaskbarEnabled() const { return m_alertTaskbarEnabled; }
    Q_INVOKABLE void setAlertTaskbarEnabled(bool enabled) { m_alertTaskbarEnabled = enabled; }

    // The web API: base address (no trailing "/"), service status page, OAuth2 client registration,
    // a PEM file of CA certificates trusted besides the system's (empty for none), and the time
    // limit of every request in milliseconds.
    QString webApiUrl() const { return m_webApiUrl; }
    QString serviceStatusUrl() const { return m_serviceStatusUrl; }
    void setServiceStatusUrl(const QString& url) { m_serviceStatusUrl = url; }
    Q_INVOKABLE QString flightPlanFilingUrl() const { return m_flightPlanFilingUrl; }
    QString webClientId() const { return m_webClientId; }
    QString webClientSecret() const { return m_webClientSecret; }
    QString webCaFile() const { return m_webCaFile; }
    void setWebCaFile(const QString& path) { m_webCaFile = path; }
    int webRequestTimeoutMs() const { return m_webRequestTimeoutMs; }
    // The VID the stored refresh token was issued for: the token serves that VID only.
    QString refreshTokenUserId() const { return m_refreshTokenUserId; }
    void setRefreshTokenUserId(const QString& userId) { m_refreshTokenUserId = userId; }

    // The plugin's UI link port: "trevak/port", the link's default port when absent. Read only.
    quint16 linkPort() const { return m_linkPort; }

    // The network server the connect popup offers first: "network/server_address" (empty: the
    // listed servers decide) and "network/server_port" (0 when absent or not a port). Read only.
    QString serverAddress() const { return m_serverAddress; }
    int serverPort() const { return m_serverPort; }

    // Whether the secrets outlive the run.
    bool secretsPersistent() const;

signals:
    // The settings file cannot be written; text is the sentence for the pilot.
    void saveFailed(const QString& text);

private:
    QString loadSecret(const char* key);
    void openSettings();
    void moveAsideUnreadableFile();
    // Writes what changed; a lock a killed program left beside the file does not hold it up.
    void syncSettings();
    void loadWebSettings();

    std::unique_ptr<QSettings> m_settings;
    bool m_saveFailureTold = false;
    QStringList m_loadNotices;
    SecretStore* m_secrets;
    QString m_address;
    QString m_authorizationKey;
    QString m_networkUserId;
    QString m_networkPassword;
    QString m_refreshToken;
    QString m_savedPassword;
    QString m_savedRefreshToken;
    int m_useVoice = 1;
    bool m_hideAdmSupRating = false;
    mutable QMutex m_callsignMutex;
    QString m_callsign;
    QString m_kivAircraft;
    QString m_kivVariant;
    bool m_showEmittingStationName = false;
    bool m_alertTaskbarEnabled = true;
    quint16 m_linkPort;
    QString m_serverAddress;
    int m_serverPort = 0;
    QString m_webApiUrl = QString::fromLatin1(DefaultWebApiUrl);
    QString m_serviceStatusUrl = QString::fromLatin1(DefaultServiceStatusUrl);
    QString m_flightPlanFilingUrl = QString::fromLatin1(DefaultFlightPlanFilingUrl);
    QString m_webClientId = QString::fromLatin1(DefaultWebClientId);
    QString m_webClientSecret = QString::fromLatin1(DefaultWebClientSecret);
    QString m_webCaFile;
    int m_webRequestTimeoutMs = DefaultWebRequestTimeoutMs;
    QString m_refreshTokenUserId;
};
