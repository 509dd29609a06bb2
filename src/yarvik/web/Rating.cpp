/*
 * Turns a rating object of the profile into a QObject whose values stay fixed after construction.
 */
#include "yarvik/web/Rating.h"

Rating::Rating(int id, const QString& name, const QString& shortName, const QString& description, QObject* parent)
    : QObject(parent), m_id(id), m_name(name), m_shortName(shortName), m_description(description)
{
}

Rating* Rating::fromJson(const QJsonObject& rating, QObject* parent)
{
    // Missing members also read as 0 or empty, so {} still gives a Rating with id 0.
    return new Rating(rating.value(QLatin1String("id")).toInt(), rating.value(QLatin1String("name")).toString(),
                      rating.value(QLatin1String("shortName")).toString(),
                      rating.value(QLatin1String("description")).toString(), parent);
}
