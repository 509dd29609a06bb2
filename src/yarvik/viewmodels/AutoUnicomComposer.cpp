/*
 * Bridges QML to the plain helpers that hold the Auto UNICOM logic. A report starts with the
 * flight plan model, which is read by property and method name into a plain struct; its airports
 * go into the shared view model, and the builder then turns both into text. The stage and altitude
 * calls take their remaining inputs from the same view model, so they answer for its state at the
 * moment of the call. The constructor stores the view model pointer and later calls use it
 * unchecked, so it must be non-null and outlive this object.
 */
#include "yarvik/viewmodels/AutoUnicomComposer.h"

#include <QMetaObject>

#include "yarvik/viewmodels/AutoUnicomAltitudes.h"
#include "yarvik/viewmodels/AutoUnicomFlightStages.h"
#include "yarvik/viewmodels/AutoUnicomViewModel.h"

namespace
{
QString invokeText(const QObject* object, const char* method)
{
    QString value;
    // The direct connection runs the method before this line returns, which the return argument
    // needs. If the call fails, value stays empty.
    QMetaObject::invokeMethod(const_cast<QObject*>(object), method, Qt::DirectConnection, Q_RETURN_ARG(QString, value));
    return value;
}

AutoUnicomAltitudes::Transition transitionOf(const AutoUnicomViewModel& vm)
{
    return {vm.transitionAltitude(), vm.transitionLevel()};
}
}

AutoUnicomComposer::AutoUnicomComposer(AutoUnicomViewModel* selections, QObject* parent)
    : QObject(parent), m_selections(selections)
{
}

AutoUnicomFlightPlan AutoUnicomComposer::readFlightPlan(const QObject* model)
{
    // A model without an isValid property also ends here, since an invalid QVariant converts to
    // false.
    if (!model || !model->property("isValid").toBool())
        return {};
    AutoUnicomFlightPlan plan;
    plan.flightRules = invokeText(model, "flightRules");
    plan.aircraftType = invokeText(model, "aircraftType");
    plan.departure = model->property("departureAirport").toString();
    plan.destination = model->property("destinationAirport").toString();
    plan.alternate = model->property("alternateAirport").toString();
    plan.secondAlternate = model->property("secondAlternateAirport").toString();
    plan.plannedAltitude = model->property("plannedAltitude").toString();
    return plan;
}

QVariantMap AutoUnicomComposer::compose(QObject* flightPlanModel, bool onGround)
{
    const AutoUnicomFlightPlan plan = readFlightPlan(flightPlanModel);
    // Without a valid plan all four setters receive empty strings, so airports of an earlier plan
    // do not linger.
    m_selections->setDepartureAirport(plan.departure);
    m_selections->setArrivalAirport(plan.destination);
    m_selections->setFirstAlternateAirport(plan.alternate);
    m_selections->setSecondAlternateAirport(plan.secondAlternate);
    const AutoUnicomReport report = AutoUnicomReportBuilder::build(*m_selections, plan, onGround);
    return {{QStringLiteral("message"), report.message}, {QStringLiteral("errorMessages"), report.errorMessages}};
}

int AutoUnicomComposer::nextFlightStage(int sentStage) const
{
    // circIntentions affects the result only when sentStage is ON_FINAL_VFR.
    return AutoUnicomFlightStages::next(static_cast<AutoUnicomViewModel::FlightStage>(sentStage),
                                        m_selections->circIntentions());
}

bool AutoUnicomComposer::showsEnrouteAfterSending(int sentStage) const
{
    return AutoUnicomFlightStages::showsEnrouteAfterSending(static_cast<AutoUnicomViewModel::FlightStage>(sentStage));
}

QString AutoUnicomComposer::formatAltitude(int feet) const { return AutoUnicomAltitudes::formatAltitude(feet); }

QString AutoUnicomComposer::formatFlightLevel(int feet) const { return AutoUnicomAltitudes::formatFlightLevel(feet); }

QString AutoUnicomComposer::currentAltitudeText(bool checkTransitionLevel) const
{
    return AutoUnicomAltitudes::formatCurrent(m_selections->altitude(), m_selections->pressureAltitude(),
                                              transitionOf(*m_selections), checkTransitionLevel);
}

QString AutoUnicomComposer::altitudeText(int feet, bool checkTransitionLevel) const
{
    return AutoUnicomAltitudes::formatAltitudeOrFlightLevel(feet, transitionOf(*m_selections), checkTransitionLevel);
}

QString AutoUnicomComposer::metarRequest(const QString& icaoCode) const
{
    return AutoUnicomReportBuilder::metarRequest(icaoCode);
}

QString AutoUnicomComposer::cutForSending(const QString& text) const
{
    return AutoUnicomReportBuilder::cutForSending(text);
}
