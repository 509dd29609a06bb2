#pragma once
// Reads the ATIS frequencies out of an airport's ATC positions reply.

#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QString>

namespace AtisPositions
{
// Each element whose "position" is "ATIS": its "airportId" and its "frequency" (MHz) in kHz,
// rounded. Elements of any other shape are skipped.
QList<QPair<QString, int>> read(const QJsonDocument& document);

// Whether the text may be sent as an airport code: letters and digits only, not empty.
bool isAirportCode(const QString& airport);
}
