/*
 * Picks the ATIS entries out of a JSON array and checks airport codes character by character; a
 * document that is no array gives an empty list.
 */
#include "yarvik/web/AtisPositions.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace AtisPositions
{
QList<QPair<QString, int>> read(const QJsonDocument& document)
{
    QList<QPair<QString, int>> frequencies;
    const QJsonArray positions = document.array();
    for (const QJsonValue& value : positions)
    {
        const QJsonObject position = value.toObject();
        if (position.value(QLatin1String("position")).toString() != QLatin1String("ATIS"))
            continue;
        // Rounding matters before the cast: 121974.9999 would otherwise be cut to 121974 instead
        // of 121975.
        const double kHz = std::round(position.value(QLatin1String("frequency")).toDouble() * 1000.0);
        // A frequency outside what a radio tunes is no frequency at all.
        const int frequency = (std::isfinite(kHz) && kHz > 0 && kHz < 1.0e9) ? int(kHz) : 0;
        // An ATIS entry without a usable frequency is still listed, with 0.
        frequencies.append({position.value(QLatin1String("airportId")).toString(), frequency});
    }
    return frequencies;
}

bool isAirportCode(const QString& airport)
{
    if (airport.isEmpty())
        return false;
    for (const QChar c : airport)
    {
        // Explicit ASCII ranges, since QChar's own letter test would also accept accented letters.
        if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
              (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            return false;
    }
    return true;
}
}
