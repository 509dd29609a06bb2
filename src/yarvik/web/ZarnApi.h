#pragma once
// The client of the organisation's web API. Start-up makes it right after the settings were
// loaded, because it takes the stored refresh token of the last web login at construction.
// The token grants and the resource requests join this class with the web services.

#include <QObject>
#include <QString>

class ExternalUIConfiguration;

class ZarnApi : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
public:
    explicit ZarnApi(ExternalUIConfiguration* configuration, QObject* parent = nullptr);

    bool isAuthenticated() const { return m_isAuthenticated; }
    // The refresh token the next login tries before the password; empty when there is none.
    QString refreshToken() const { return m_refreshToken; }

signals:
    void isAuthenticatedChanged(bool isAuthenticated);
    void error(const QString& errorType, const QString& errorDescription);

private:
    void setAuthenticated(bool authenticated);

    ExternalUIConfiguration* m_configuration;
    bool m_isAuthenticated = false;
    QString m_refreshToken;
};
