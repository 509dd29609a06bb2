/*
 * Copies one list entry into Qt types and signals later changes of frequency, ATIS frequency and
 * distance.
 */
#include "yarvik/models/AtcPosition.h"

AtcPosition::AtcPosition(const SATCListEntry& entry, QObject* parent)
    : QObject(parent), m_callsign(QString::fromStdString(entry.callsign)), m_frequency(int(entry.frequency)),
      m_realName(QString::fromStdString(entry.realName)), m_userId(QString::number(entry.userId)),
      m_rating(entry.rating), m_distance(int(entry.distance))
{
}

// Only the first '_' counts: "EDDF_N_TWR" gives "EDDF", and a callsign that starts with '_' gives
// an empty airport.
QString AtcPosition::airportOf(const QString& callsign) { return callsign.section(QLatin1Char('_'), 0, 0); }

QString AtcPosition::airport() const { return airportOf(m_callsign); }

void AtcPosition::setFrequency(int frequency)
{
    // ATCListModel sets frequency and distance together when either differs, so this check keeps
    // an unchanged frequency silent.
    if (m_frequency == frequency)
        return;
    m_frequency = frequency;
    emit frequencyChanged();
}

void AtcPosition::setAtisFrequency(int atisFrequency)
{
    if (m_atisFrequency == atisFrequency)
        return;
    m_atisFrequency = atisFrequency;
    emit atisFrequencyChanged();
}

void AtcPosition::setDistance(int distance)
{
    if (m_distance == distance)
        return;
    m_distance = distance;
    emit distanceChanged();
}
