#pragma once
// The Auto UNICOM window's native helper: builds the report of the current stage from the view
// model, the flight plan model and the own aircraft, says where the stage goes after sending, and
// gives the altitude and METAR texts. Registered for QML beside the view model.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "yarvik/viewmodels/AutoUnicomReportBuilder.h"
#include "yarvik/viewmodels/QmlSingleton.h"

class AutoUnicomViewModel;

class AutoUnicomComposer : public QObject, public QmlSingleton<AutoUnicomComposer>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit AutoUnicomComposer(AutoUnicomViewModel* selections, QObject* parent = nullptr);

    // The flight plan values of a flight plan model (isValid, the airports, plannedAltitude and the
    // invokables flightRules() and aircraftType()); all empty while it holds no valid plan.
    static AutoUnicomFlightPlan readFlightPlan(const QObject* flightPlanModel);

    // Writes the plan's departure, destination and alternates into the view model (the diversion
    // page shows them from there), then builds: { "message": text, "errorMessages": [texts] }.
    Q_INVOKABLE QVariantMap compose(QObject* flightPlanModel, bool onGround);

    Q_INVOKABLE int nextFlightStage(int sentStage) const;
    Q_INVOKABLE bool showsEnrouteAfterSending(int sentStage) const;

    Q_INVOKABLE QString formatAltitude(int feet) const;
    Q_INVOKABLE QString formatFlightLevel(int feet) const;
    Q_INVOKABLE QString currentAltitudeText(bool checkTransitionLevel) const;
    Q_INVOKABLE QString altitudeText(int feet, bool checkTransitionLevel) const;

    Q_INVOKABLE QString metarRequest(const QString& icaoCode) const;
    Q_INVOKABLE QString cutForSending(const QString& text) const;

private:
    AutoUnicomViewModel* m_selections;
};
