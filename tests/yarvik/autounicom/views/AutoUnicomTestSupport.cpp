/*
 * Keeps one set of connected C++ objects for each QML engine, so that a test and the views it
 * loads work on the same state. The set is made on first request, found again through a static
 * table and deleted as a child of the engine. Tests push plan lines, positions and modes into the
 * models, and the composer reads the view model it was built with.
 */
#include "AutoUnicomTestSupport.h"

#include <QGuiApplication>
#include <QWindow>
#include <QHash>
#include <QMetaProperty>
#include <QQmlEngine>

#include "yarvik/link/SimulatorData.h"
#include "yarvik/models/FlightPlanModel.h"
#include "yarvik/viewmodels/AutoUnicomComposer.h"
#include "yarvik/viewmodels/AutoUnicomViewModel.h"

AutoUnicomTestSupport* AutoUnicomTestSupport::forEngine(QQmlEngine* engine)
{
    static QHash<QQmlEngine*, AutoUnicomTestSupport*> supports;
    if (AutoUnicomTestSupport* known = supports.value(engine))
        return known;
    auto* support = new AutoUnicomTestSupport(engine);
    supports.insert(engine, support);
    // Without this, a later engine created at the same address would be handed a deleted object.
    QObject::connect(engine, &QObject::destroyed, [engine] { supports.remove(engine); });
    return support;
}

AutoUnicomTestSupport::AutoUnicomTestSupport(QObject* parent)
    : QObject(parent), m_viewModel(new AutoUnicomViewModel(this)),
      m_composer(new AutoUnicomComposer(m_viewModel, this)), m_simulatorData(new yarvik::SimulatorData(this)),
      m_flightPlan(new FlightPlanModel(this))
{
    // The engine would otherwise take over objects returned by singleton callbacks and delete
    // them, although their parent already does so.
    for (QObject* object :
         {static_cast<QObject*>(this), static_cast<QObject*>(m_viewModel), static_cast<QObject*>(m_composer),
          static_cast<QObject*>(m_simulatorData), static_cast<QObject*>(m_flightPlan)})
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
}

QObject* AutoUnicomTestSupport::flightPlan() const { return m_flightPlan; }

void AutoUnicomTestSupport::receiveFlightPlan(const QString& line) { m_flightPlan->onFlightPlanReceived(line); }

void AutoUnicomTestSupport::clearFlightPlan() { m_flightPlan->clear(); }

QObject* AutoUnicomTestSupport::focusWindow() const { return QGuiApplication::focusWindow(); }

void AutoUnicomTestSupport::setPosition(int altitude, int pressureAltitude, bool onGround)
{
    m_simulatorData->setPosition(0.0, 0.0, altitude, onGround, pressureAltitude);
    m_simulatorData->setOnGround(onGround);
}

void AutoUnicomTestSupport::setTransponderMode(int mode) { m_simulatorData->setXpdrMode(mode); }

QString AutoUnicomTestSupport::screenshotDir() const { return qEnvironmentVariable("YARVIK_SCREENSHOT_DIR"); }

void AutoUnicomTestSupport::resetSelections()
{
    const AutoUnicomViewModel defaults;
    const QMetaObject* meta = defaults.metaObject();
    // Going through the meta-object includes properties added later, and only those that differ
    // from the default signal a change.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        meta->property(i).write(m_viewModel, meta->property(i).read(&defaults));
}
