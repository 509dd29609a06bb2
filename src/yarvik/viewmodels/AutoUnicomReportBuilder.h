#pragma once
// Builds the Auto UNICOM report of the current flight stage from the pilot's selections, the
// flight plan and the own aircraft, or the reasons why it cannot be built yet. Keeps nothing
// between runs.

#include <QString>
#include <QStringList>

class AutoUnicomViewModel;

// The flight plan values a report names; all empty while no valid plan is held.
struct AutoUnicomFlightPlan
{
    QString flightRules;  // "IFR", "VFR", "IFR/VFR", "VFR/IFR"
    QString aircraftType;
    QString departure;
    QString destination;
    QString alternate;
    QString secondAlternate;
    QString plannedAltitude;  // the filed level as text
};

struct AutoUnicomReport
{
    QString message;
    // While not empty the report must not be sent; at most one reason arises.
    QStringList errorMessages;
};

namespace AutoUnicomReportBuilder
{
AutoUnicomReport build(const AutoUnicomViewModel& selections, const AutoUnicomFlightPlan& plan, bool onGround);

// ".metar CODE" for a four-letter code, else "" (nothing to send).
QString metarRequest(const QString& icaoCode);

// The text as sent: at most 254 UTF-16 units, never ending in half of a surrogate pair.
QString cutForSending(const QString& text);
}
