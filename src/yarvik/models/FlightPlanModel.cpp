/*
 * Splits a ':'-separated plan line into text members and builds the views' texts from them on each
 * read. Received plans, setters and clear() write the same members and end in the one signal
 * flightPlanChanged, so a view rereads every property after a change to any of them. Only a
 * received plan sets the valid flag and only clear() takes it back; the setters leave it alone.
 * That flag decides whether formattedFP() converts speed, level and remarks.
 */
#include "yarvik/models/FlightPlanModel.h"

#include <QDebug>
#include <QStringList>

#include "yarvik/models/IcaoPlanFields.h"

FlightPlanModel::FlightPlanModel(QObject* parent) : QObject(parent) {}

// Writes through a reference to one of the members and signals only a real change, so a view that
// writes back the value it just read starts no loop.
void FlightPlanModel::setField(QString& field, const QString& value)
{
    if (field == value)
        return;
    field = value;
    emit flightPlanChanged();
}

void FlightPlanModel::setAircraft(const QString& value) { setField(m_aircraft, value); }
void FlightPlanModel::setPlannedAltitude(const QString& value) { setField(m_plannedAltitude, value); }
void FlightPlanModel::setDepartureAirport(const QString& value) { setField(m_departureAirport, value); }
void FlightPlanModel::setDestinationAirport(const QString& value) { setField(m_destinationAirport, value); }
void FlightPlanModel::setAlternateAirport(const QString& value) { setField(m_alternateAirport, value); }
void FlightPlanModel::setSecondAlternateAirport(const QString& value) { setField(m_secondAlternateAirport, value); }

void FlightPlanModel::onFlightPlanReceived(const QString& flightPlan)
{
    // Empty parts are kept, so a blank field still holds its place and the fixed positions below
    // stay right: "A::I" gives "A", "" and "I".
    const QStringList fields = flightPlan.split(QLatin1Char(':'));
    // Tested before any member is written, so a short line leaves the previous plan standing. With
    // 20 fields the highest position read below, 19, exists.
    if (fields.size() < MinimumFieldCount)
    {
        qWarning().noquote() << "Ignoring flight plan with" << fields.size() << "fields, expected at least"
                             << MinimumFieldCount;
        return;
    }
    m_callsign = fields[0];
    m_flightRules = fields[2];
    m_aircraft = fields[3];
    m_cruiseSpeed = fields[4];
    m_departureAirport = fields[5];
    m_departureTime = fields[6];
    m_plannedAltitude = fields[8];
    m_destinationAirport = fields[9];
    m_enrouteHours = fields[10];
    m_enrouteMinutes = fields[11];
    m_alternateAirport = fields[14];
    m_remarks = fields[15];
    m_route = fields[16];
    m_flightType = fields[17];
    m_secondAlternateAirport = fields[19];
    m_isValid = true;
    // Sent once, after the members and the flag are set, so no listener sees half a plan.
    emit flightPlanChanged();
}

void FlightPlanModel::clear()
{
    for (QString* field :
         {&m_callsign, &m_flightRules, &m_aircraft, &m_cruiseSpeed, &m_departureAirport, &m_departureTime,
          &m_plannedAltitude, &m_destinationAirport, &m_enrouteHours, &m_enrouteMinutes, &m_alternateAirport,
          &m_remarks, &m_route, &m_flightType, &m_secondAlternateAirport})
        field->clear();
    m_isValid = false;
    emit flightPlanChanged();
}

QString FlightPlanModel::formattedFP() const
{
    const QChar zero(QLatin1Char('0'));
    // The network's own forms of speed, level and remarks become ICAO's; without a plan the
    // message is the empty skeleton.
    const QString speed = m_isValid ? IcaoPlanFields::cruisingSpeed(m_cruiseSpeed) : m_cruiseSpeed;
    const QString level = m_isValid ? IcaoPlanFields::cruisingLevel(m_plannedAltitude) : m_plannedAltitude;
    const QString otherInformation = m_isValid ? IcaoPlanFields::otherInformation(m_remarks) : m_remarks;
    // Times are filled with zeros on the left: departure 930 becomes 0930, 1 hour and 5 minutes
    // become 0105. Longer text is not cut, and empty times read 0000.
    const QStringList lines{
        QStringLiteral("(FPL-") + m_callsign + QLatin1Char('-') + m_flightRules + m_flightType,
        QLatin1Char('-') + m_aircraft,
        QLatin1Char('-') + m_departureAirport + m_departureTime.rightJustified(4, zero),
        QLatin1Char('-') + speed + level + QLatin1Char(' ') + m_route,
        QLatin1Char('-') + m_destinationAirport + m_enrouteHours.rightJustified(2, zero) +
            m_enrouteMinutes.rightJustified(2, zero) + QLatin1Char(' ') + m_alternateAirport + QLatin1Char(' ') +
            m_secondAlternateAirport,
        QLatin1Char('-') + otherInformation + QLatin1Char(')'),
    };
    return lines.join(QLatin1Char('\n'));
}

QString FlightPlanModel::statusText() const
{
    return QStringLiteral("(%1 - %2)").arg(m_departureAirport, m_destinationAirport);
}

QString FlightPlanModel::aircraftType() const
{
    // "1/C172/G" gives C172; "C172" alone has no second part.
    const QStringList parts = m_aircraft.split(QLatin1Char('/'));
    return parts.size() > 1 ? parts[1] : QString();
}

QString FlightPlanModel::flightRules() const
{
    if (m_flightRules.isEmpty())
        return {};
    // Only the first character counts, and its case matters: "IFR" reads as I, while "i" gives
    // empty text.
    switch (m_flightRules.at(0).unicode())
    {
    case 'I': return QStringLiteral("IFR");
    case 'V': return QStringLiteral("VFR");
    case 'Y': return QStringLiteral("IFR/VFR");
    case 'Z': return QStringLiteral("VFR/IFR");
    default: return {};
    }
}

QString FlightPlanModel::formattedAltitude() const
{
    // A level already written "FL350" stays as it is.
    if (m_plannedAltitude.startsWith(QLatin1Char('F')) && !m_plannedAltitude.startsWith(QLatin1String("FL")))
        return QStringLiteral("FL") + m_plannedAltitude.mid(1);
    return m_plannedAltitude;
}
