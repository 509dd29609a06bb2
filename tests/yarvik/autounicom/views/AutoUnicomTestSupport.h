#pragma once
// What the Auto UNICOM views' tests drive from QML: a real flight plan model fed with plan lines,
// the own aircraft's altitudes and ground flag in the simulator-data mirror, and the view model
// set back to its defaults between tests. One set of objects per QML engine (per test file).

#include <QObject>
#include <QString>

class AutoUnicomComposer;
class AutoUnicomViewModel;
class FlightPlanModel;
class QQmlEngine;
namespace yarvik
{
class SimulatorData;
}

class AutoUnicomTestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* flightPlan READ flightPlan CONSTANT)
public:
    // The objects of the engine, made at the first request and deleted with the engine.
    static AutoUnicomTestSupport* forEngine(QQmlEngine* engine);

    AutoUnicomViewModel* viewModel() const { return m_viewModel; }
    AutoUnicomComposer* composer() const { return m_composer; }
    yarvik::SimulatorData* simulatorData() const { return m_simulatorData; }
    QObject* flightPlan() const;

    Q_INVOKABLE void receiveFlightPlan(const QString& line);
    Q_INVOKABLE void clearFlightPlan();
    // The window that has the keyboard (QGuiApplication::focusWindow), or null.
    Q_INVOKABLE QObject* focusWindow() const;
    Q_INVOKABLE void setPosition(int altitude, int pressureAltitude, bool onGround);
    Q_INVOKABLE void setTransponderMode(int mode);
    // Where pictures of the window go for people to look at (YARVIK_SCREENSHOT_DIR); empty: none.
    Q_INVOKABLE QString screenshotDir() const;
    // Every property of the view model back to a new instance's value.
    Q_INVOKABLE void resetSelections();

private:
    explicit AutoUnicomTestSupport(QObject* parent);

    AutoUnicomViewModel* m_viewModel;
    AutoUnicomComposer* m_composer;
    yarvik::SimulatorData* m_simulatorData;
    FlightPlanModel* m_flightPlan;
};
