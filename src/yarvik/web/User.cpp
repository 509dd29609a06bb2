#include "yarvik/web/User.h"

#include "yarvik/app/YarvikVersion.h"

User::User(QObject* parent) : User(QString::fromLatin1(YarvikVersion), parent) {}
User::User(const QString& programVersion, QObject* parent) : QObject(parent), m_programVersion(programVersion) {}
QString User::realName() const { return m_isReady ? m_firstName + QLatin1Char(' ') + m_lastName : QString(); }
QQmlListProperty<StaffPosition> User::staffPositions() { return QQmlListProperty<StaffPosition>(this, &m_staffPositions); }
QQmlListProperty<Permission> User::permissions() { return QQmlListProperty<Permission>(this, &m_permissions); }
void User::loadProfile(const QJsonObject&) {}
void User::loadPermissions(const QJsonObject&) {}
void User::checkUser() {}
void User::eraseUser() {}
void User::clearProfile() {}
void User::clearPermissions() {}
