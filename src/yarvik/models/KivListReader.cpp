/*
 * Copies each array entry and its nested textures into plain values without checking shapes, since
 * Qt's conversions give an empty object, array or string for a wrong type.
 */
#include "yarvik/models/KivListReader.h"

#include <QJsonArray>
#include <QJsonObject>

QList<KivAircraftType> readKivListJson(const QJsonDocument& document)
{
    QList<KivAircraftType> types;
    // A null document or one whose root is an object gives an empty array, hence no types.
    const QJsonArray aircraft = document.array();
    for (const QJsonValue& entry : aircraft)
    {
        const QJsonObject object = entry.toObject();
        KivAircraftType type{
            object.value(QLatin1String("icaoCode")).toString(),
            object.value(QLatin1String("model")).toString(),
            object.value(QLatin1String("manufacture")).toObject().value(QLatin1String("name")).toString(),
            {}};
        const QJsonArray textures = object.value(QLatin1String("aircraftTextures")).toArray();
        for (const QJsonValue& texture : textures)
        {
            const QJsonObject t = texture.toObject();
            type.liveries.append(
                {t.value(QLatin1String("kivId")).toString(), t.value(QLatin1String("name")).toString()});
        }
        // An entry that is no object is appended too, with empty fields.
        types.append(type);
    }
    return types;
}
