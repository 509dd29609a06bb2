#pragma once
// The test aircraft: a Kiv model shown in the simulator next to the own aircraft so the pilot can
// look at it. The test-aircraft popup edits the fields and spawns; the dot commands set the model,
// spawn, re-send and delete through it. GUI thread only.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "yarvik/link/SimulatorData.h"
#include "yarvik/viewmodels/QmlSingleton.h"

class ExternalInterfaceNetworkClient;

class AddKivTestAircraftViewModel : public QObject, public QmlSingleton<AddKivTestAircraftViewModel>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString callsign READ callsign WRITE setCallsign NOTIFY dataChanged)
    Q_PROPERTY(QString kiv READ kiv WRITE setKiv NOTIFY dataChanged)
    Q_PROPERTY(double longitude READ longitude WRITE setLongitude NOTIFY dataChanged)
    Q_PROPERTY(double latitude READ latitude WRITE setLatitude NOTIFY dataChanged)
    Q_PROPERTY(double heading READ heading WRITE setHeading NOTIFY dataChanged)
public:
    // How far from the own aircraft the test aircraft appears, and the length of a degree of latitude.
    static constexpr double OffsetMetres = 50.0;
    static constexpr double MetresPerDegreeLatitude = 111111.0;

    // Sends through the link client; places the aircraft next to the own one the mirror reports.
    AddKivTestAircraftViewModel(ExternalInterfaceNetworkClient* link, yarvik::SimulatorData* simulatorData,
                                QObject* parent = nullptr);

    QString callsign() const { return m_callsign; }
    QString kiv() const { return m_kiv; }
    double longitude() const { return m_longitude; }
    double latitude() const { return m_latitude; }
    double heading() const { return m_heading; }

    void setCallsign(const QString& callsign);
    void setKiv(const QString& kiv);
    void setLongitude(double longitude);
    void setLatitude(double latitude);
    // Kept as a whole number of degrees in 0..359.
    void setHeading(double heading);

    // A new callsign (KIV01, KIV02 ...) and the own aircraft's position and heading, the position
    // moved 50 m ahead and to the right.
    Q_INVOKABLE void refresh();
    // Asks the plugin to show the test aircraft as it is now.
    Q_INVOKABLE void spawnAircraft();

signals:
    void dataChanged();

private:
    ExternalInterfaceNetworkClient* m_link;
    yarvik::SimulatorData* m_simulatorData;
    QString m_callsign;
    QString m_kiv = QStringLiteral("A320");
    double m_longitude = 0.0;
    double m_latitude = 0.0;
    double m_heading = 0.0;
    int m_refreshes = 0;
};
