/*
 * Offers the user to QML through properties without setters, while C++ code fills it through the
 * slots. Two signals share the properties: one announces the profile values, the other the
 * permission list and the two derived flags. Getters hand out stored members, except that the real
 * name is put together on demand. The user deletes its ratings and list elements itself, so
 * pointers to them must not be kept across a new load or an erase.
 */
#pragma once
// The logged-in pilot as the web API describes them: profile, ratings, hours, staff positions and
// permissions, with whether both are loaded (isReady) and whether the pilot may use this build
// (isAuthorized). Filled from the documents of ZarnApi's profile and permissions replies; each
// load replaces what the previous one of its kind filled. GUI thread only.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlListProperty>
#include <QString>

#include "yarvik/web/Permission.h"
#include "yarvik/web/Rating.h"
#include "yarvik/web/StaffPosition.h"

// The properties notify instead of being constant because one object can serve several logins in
// turn: eraseUser empties it and the next loads fill it again.
class User : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id NOTIFY profileChanged)
    Q_PROPERTY(QString firstName READ firstName NOTIFY profileChanged)
    Q_PROPERTY(QString lastName READ lastName NOTIFY profileChanged)
    Q_PROPERTY(QString realName READ realName NOTIFY profileChanged)
    Q_PROPERTY(QString divisionId READ divisionId NOTIFY profileChanged)
    Q_PROPERTY(QString countryId READ countryId NOTIFY profileChanged)
    Q_PROPERTY(QString languageId READ languageId NOTIFY profileChanged)
    Q_PROPERTY(QString centerId READ centerId NOTIFY profileChanged)
    Q_PROPERTY(bool isStaff READ isStaff NOTIFY profileChanged)
    Q_PROPERTY(bool isPilot READ isPilot NOTIFY profileChanged)
    Q_PROPERTY(bool isAtc READ isAtc NOTIFY profileChanged)
    Q_PROPERTY(QDateTime createdAt READ createdAt NOTIFY profileChanged)
    Q_PROPERTY(Rating* pilotRating READ pilotRating NOTIFY profileChanged)
    Q_PROPERTY(Rating* atcRating READ atcRating NOTIFY profileChanged)
    Q_PROPERTY(int pilotHours READ pilotHours NOTIFY profileChanged)
    Q_PROPERTY(int atcHours READ atcHours NOTIFY profileChanged)
    Q_PROPERTY(int staffHours READ staffHours NOTIFY profileChanged)
    Q_PROPERTY(QQmlListProperty<StaffPosition> staffPositions READ staffPositions NOTIFY profileChanged)
    Q_PROPERTY(QQmlListProperty<Permission> permissions READ permissions NOTIFY permissionsChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY permissionsChanged)
    Q_PROPERTY(bool isAuthorized READ isAuthorized NOTIFY permissionsChanged)
public:
    // The permission an alpha build needs, granted (allowed) to the pilot.
    static constexpr const char* AlphaPermission = "TARVELIN_ALPHA";

    // programVersion: the program's own version text; its suffix decides the access rule.
    explicit User(QObject* parent = nullptr);
    // The version is set at construction only, so the access rule stays the same for the object's
    // whole life.
    User(const QString& programVersion, QObject* parent);

    int id() const { return m_id; }
    QString firstName() const { return m_firstName; }
    QString lastName() const { return m_lastName; }
    QString realName() const;
    QString divisionId() const { return m_divisionId; }
    QString countryId() const { return m_countryId; }
    QString languageId() const { return m_languageId; }
    QString centerId() const { return m_centerId; }
    bool isStaff() const { return m_isStaff; }
    bool isPilot() const { return m_isPilot; }
    bool isAtc() const { return m_isAtc; }
    QDateTime createdAt() const { return m_createdAt; }
    // Null before the first profile, after eraseUser, and when the last profile had no such rating
    // object.
    Rating* pilotRating() const { return m_pilotRating; }
    Rating* atcRating() const { return m_atcRating; }
    // Whole hours, rounded down; 0 until a profile gives a value.
    int pilotHours() const { return m_pilotHours; }
    int atcHours() const { return m_atcHours; }
    int staffHours() const { return m_staffHours; }
    QQmlListProperty<StaffPosition> staffPositions();
    QQmlListProperty<Permission> permissions();
    // References to the live lists, not copies: a load that replaces them deletes the elements, so
    // copy out what must outlast it.
    const QList<StaffPosition*>& staffPositionsList() const { return m_staffPositions; }
    const QList<Permission*>& permissionsList() const { return m_permissions; }
    bool isReady() const { return m_isReady; }
    bool isAuthorized() const { return m_isAuthorized; }

public slots:
    // Emits profileChanged on each call, also when no value differs from before.
    void loadProfile(const QJsonObject& profile);
    void loadPermissions(const QJsonObject& permissions);
    // Called by both loads; it only sets the two flags and emits nothing itself.
    void checkUser();
    // Emits both signals once all members are empty. Ratings are deleted at once here, not
    // deferred as in loadProfile.
    void eraseUser();

signals:
    void profileChanged();
    void permissionsChanged();

private:
    // These emit nothing; the calling load or eraseUser signals when the new state is complete.
    void clearStaffPositions();
    void clearPermissions();

    // Kept by eraseUser, since it describes the program and not the user.
    QString m_programVersion;
    int m_id = 0;
    QString m_firstName;
    QString m_lastName;
    QString m_divisionId;
    QString m_countryId;
    QString m_languageId;
    QString m_centerId;
    bool m_isStaff = false;
    bool m_isPilot = false;
    bool m_isAtc = false;
    QDateTime m_createdAt;
    // QPointer becomes null by itself when the rating is deleted, at once or later.
    QPointer<Rating> m_pilotRating;
    QPointer<Rating> m_atcRating;
    int m_pilotHours = 0;
    int m_atcHours = 0;
    int m_staffHours = 0;
    // Plain pointers that do not become null: objects and list entries must go together, as the
    // clear functions do it.
    QList<StaffPosition*> m_staffPositions;
    QList<Permission*> m_permissions;
    // Each is set by its own load and reset only by eraseUser, so loading one kind again keeps the
    // user ready.
    bool m_profileLoaded = false;
    bool m_permissionsLoaded = false;
    // Both are results of checkUser; code that changes the flags or lists above must call it
    // again.
    bool m_isReady = false;
    bool m_isAuthorized = false;
};
