#pragma once
// The pilot's own flight plan as the network server sent it: the fields the views need from the
// ':'-separated plan line, the plan as an ICAO flight plan message, and the status line.
// GUI thread only.

#include <QObject>
#include <QString>

class FlightPlanModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isValid READ isValid NOTIFY flightPlanChanged)
    Q_PROPERTY(QString aircraft READ aircraft WRITE setAircraft NOTIFY flightPlanChanged)
    Q_PROPERTY(QString plannedAltitude READ plannedAltitude WRITE setPlannedAltitude NOTIFY flightPlanChanged)
    Q_PROPERTY(QString departureAirport READ departureAirport WRITE setDepartureAirport NOTIFY flightPlanChanged)
    Q_PROPERTY(QString destinationAirport READ destinationAirport WRITE setDestinationAirport NOTIFY flightPlanChanged)
    Q_PROPERTY(QString alternateAirport READ alternateAirport WRITE setAlternateAirport NOTIFY flightPlanChanged)
    Q_PROPERTY(QString secondAlternateAirport READ secondAlternateAirport WRITE setSecondAlternateAirport NOTIFY
                   flightPlanChanged)
    Q_PROPERTY(QString route READ route NOTIFY flightPlanChanged)
    Q_PROPERTY(QString formattedFlightPlan READ formattedFP NOTIFY flightPlanChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY flightPlanChanged)
public:
    // A plan line carries at least this many ':'-separated fields; shorter lines are refused.
    static constexpr int MinimumFieldCount = 20;

    explicit FlightPlanModel(QObject* parent = nullptr);

    bool isValid() const { return m_isValid; }
    QString aircraft() const { return m_aircraft; }
    QString plannedAltitude() const { return m_plannedAltitude; }
    QString departureAirport() const { return m_departureAirport; }
    QString destinationAirport() const { return m_destinationAirport; }
    QString alternateAirport() const { return m_alternateAirport; }
    QString secondAlternateAirport() const { return m_secondAlternateAirport; }

    void setAircraft(const QString& value);
    void setPlannedAltitude(const QString& value);
    void setDepartureAirport(const QString& value);
    void setDestinationAirport(const QString& value);
    void setAlternateAirport(const QString& value);
    void setSecondAlternateAirport(const QString& value);

    // Empties every field and marks the plan invalid.
    void clear();

    // The plan as the six lines of an ICAO flight plan message.
    Q_INVOKABLE QString formattedFP() const;
    // "(departure - destination)". Not invokable: QML reads the property of the same name.
    QString statusText() const;
    // The type designator of the aircraft field (its second '/'-part); empty when there is none.
    Q_INVOKABLE QString aircraftType() const;
    // "IFR", "VFR", "IFR/VFR", "VFR/IFR" or empty text.
    Q_INVOKABLE QString flightRules() const;
    // Not invokable: QML reads the property of the same name.
    QString route() const { return m_route; }
    // The cruising level with a leading "F" written "FL" (F350 gives FL350).
    Q_INVOKABLE QString formattedAltitude() const;

public slots:
    void onFlightPlanReceived(const QString& flightPlan);

signals:
    void flightPlanChanged();

private:
    void setField(QString& field, const QString& value);

    bool m_isValid = false;
    QString m_callsign;
    QString m_flightRules;
    QString m_aircraft;
    QString m_cruiseSpeed;
    QString m_departureAirport;
    QString m_departureTime;
    QString m_plannedAltitude;
    QString m_destinationAirport;
    QString m_enrouteHours;
    QString m_enrouteMinutes;
    QString m_alternateAirport;
    QString m_remarks;
    QString m_route;
    QString m_flightType;
    QString m_secondAlternateAirport;
};
