/*
 * Fills one user from two separate JSON documents and derives from them whether the user is
 * complete and may use the build. The two loads may come in either order; each sets its loaded
 * flag and runs checkUser before emitting its signal, so a slot of that signal already sees the
 * new flags. Erasing returns everything but the program version to the empty state.
 */
#include "yarvik/web/User.h"

#include <QJsonArray>

#include "yarvik/services/YarvikVersion.h"

User::User(QObject* parent) : User(QString::fromLatin1(YarvikVersion), parent) {}

User::User(const QString& programVersion, QObject* parent) : QObject(parent), m_programVersion(programVersion) {}

// Empty until both documents are loaded, although the first and last name can be read after the
// profile alone.
QString User::realName() const { return m_isReady ? m_firstName + QLatin1Char(' ') + m_lastName : QString(); }

QQmlListProperty<StaffPosition> User::staffPositions()
{
    // The list property points at the member list instead of copying it, so it must not be used
    // after this user is gone.
    return QQmlListProperty<StaffPosition>(this, &m_staffPositions);
}

QQmlListProperty<Permission> User::permissions() { return QQmlListProperty<Permission>(this, &m_permissions); }

void User::loadProfile(const QJsonObject& profile)
{
    // An absent member gives an empty text, which also wipes what an earlier profile left in the
    // field.
    const auto text = [&profile](const char* key) { return profile.value(QLatin1String(key)).toString(); };
    m_id = profile.value(QLatin1String("id")).toInt();
    m_firstName = text("firstName");
    m_lastName = text("lastName");
    m_divisionId = text("divisionId");
    m_countryId = text("countryId");
    m_languageId = text("languageId");
    m_centerId = text("centerId");
    m_isStaff = profile.value(QLatin1String("isStaff")).toBool();
    m_createdAt = QDateTime::fromString(text("createdAt"), Qt::ISODateWithMs);

    // Without a "rating" object this is an empty one: both flags become false and both ratings are
    // dropped.
    const QJsonObject rating = profile.value(QLatin1String("rating")).toObject();
    m_isPilot = rating.value(QLatin1String("isPilot")).toBool();
    m_isAtc = rating.value(QLatin1String("isAtc")).toBool();
    const auto replaceRating = [this, &rating](QPointer<Rating>& slot, const char* key) {
        // The old rating lives until control returns to the event loop, so a view still holding it
        // has no dangling pointer during this call.
        if (slot)
            slot->deleteLater();
        const QJsonValue value = rating.value(QLatin1String(key));
        slot = value.isObject() ? Rating::fromJson(value.toObject(), this) : nullptr;
    };
    replaceRating(m_pilotRating, "pilotRating");
    replaceRating(m_atcRating, "atcRating");

    const QJsonValue hours = profile.value(QLatin1String("hours"));
    if (hours.isArray())
    {
        for (const QJsonValue& element : hours.toArray())
        {
            if (!element.isObject())
                continue;
            const QJsonObject entry = element.toObject();
            const QString type = entry.value(QLatin1String("type")).toString();
            // Dividing by 3600 turns seconds into whole hours and drops the rest: 7199 gives 1,
            // 7200 gives 2.
            const int wholeHours = int(entry.value(QLatin1String("hours")).toInteger() / 3600);
            if (type == QLatin1String("pilot"))
                m_pilotHours = wholeHours;
            else if (type == QLatin1String("atc"))
                m_atcHours = wholeHours;
            else if (type == QLatin1String("staff"))
                m_staffHours = wholeHours;
        }
    }

    const QJsonValue positions = profile.value(QLatin1String("userStaffPositions"));
    if (positions.isArray())
    {
        // A new profile replaces the positions of the last one.
        clearStaffPositions();
        for (const QJsonValue& element : positions.toArray())
        {
            if (element.isObject())
                m_staffPositions.append(StaffPosition::fromJson(element.toObject(), this));
        }
    }

    m_profileLoaded = true;
    // Must follow the flag and the staff positions, since checkUser reads both.
    checkUser();
    emit profileChanged();
}

void User::loadPermissions(const QJsonObject& permissions)
{
    // New permissions replace the old ones.
    clearPermissions();
    for (auto it = permissions.constBegin(); it != permissions.constEnd(); ++it)
    {
        // The key of the member is not used. A value that is no object gives an empty id and
        // false.
        const QJsonObject permission = it.value().toObject();
        m_permissions.append(new Permission(permission.value(QLatin1String("permissionId")).toString(),
                                            permission.value(QLatin1String("allowed")).toBool(), this));
    }
    m_permissionsLoaded = true;
    checkUser();
    emit permissionsChanged();
}

void User::checkUser()
{
    m_isReady = m_profileLoaded && m_permissionsLoaded;
    if (m_programVersion.endsWith(QLatin1Char('a')))
    {
        m_isAuthorized = false;
        for (const Permission* permission : m_permissions)
        {
            if (permission->id() == QLatin1String(AlphaPermission) && permission->allowed())
                m_isAuthorized = true;
        }
    }
    else if (m_programVersion.endsWith(QLatin1Char('b')))
    {
        // Positions held on trial count too; the profile's isStaff flag is not asked.
        m_isAuthorized = !m_staffPositions.isEmpty();
    }
    else
    {
        // Holds even when only one document is loaded, so this flag does not replace isReady.
        m_isAuthorized = true;
    }
}

void User::eraseUser()
{
    m_id = 0;
    m_firstName.clear();
    m_lastName.clear();
    m_divisionId.clear();
    m_countryId.clear();
    m_languageId.clear();
    m_centerId.clear();
    m_isStaff = m_isPilot = m_isAtc = false;
    m_createdAt = QDateTime();
    // Deleting the object turns the QPointer null, so the getter returns null from here on; with
    // no rating the delete does nothing.
    delete m_pilotRating.data();
    delete m_atcRating.data();
    m_pilotHours = m_atcHours = m_staffHours = 0;
    clearStaffPositions();
    clearPermissions();
    m_profileLoaded = m_permissionsLoaded = false;
    m_isReady = m_isAuthorized = false;
    // Bound views must show the empty user, not keep the last one.
    emit profileChanged();
    emit permissionsChanged();
}

void User::clearStaffPositions()
{
    // qDeleteAll frees the objects but leaves their pointers in the list, so the clear must
    // follow.
    qDeleteAll(m_staffPositions);
    m_staffPositions.clear();
}

void User::clearPermissions()
{
    qDeleteAll(m_permissions);
    m_permissions.clear();
}
