/*
 * Holds one staff position as values set once at construction and builds it from a JSON object.
 * fromJson rejects nothing: even an empty object yields a position. The result is on the heap and
 * goes with its parent, if one is given.
 */
#include "yarvik/web/StaffPosition.h"

StaffPosition::StaffPosition(const QString& id, const QString& divisionId, const QString& staffPositionId, bool onTrial,
                             const QString& description, QObject* parent)
    : QObject(parent), m_id(id), m_divisionId(divisionId), m_staffPositionId(staffPositionId), m_onTrial(onTrial),
      m_description(description)
{
}

StaffPosition* StaffPosition::fromJson(const QJsonObject& position, QObject* parent)
{
    return new StaffPosition(
        position.value(QLatin1String("id")).toString(), position.value(QLatin1String("divisionId")).toString(),
        position.value(QLatin1String("staffPositionId")).toString(), position.value(QLatin1String("onTrial")).toBool(),
        position.value(QLatin1String("description")).toString(), parent);
}
