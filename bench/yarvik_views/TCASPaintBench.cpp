// One paint of the TCAS display with 50 and 200 targets, as the TCAS window paints it: the real
// TCAS view model and traffic models, the module's display item, 440 by 440 in an offscreen
// window; from the paint request to the display's "painted" (reading the snapshot and painting).
// With no targets it gives the cost of the frame itself, rings and own ship.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>
#include <memory>

#include "yarvik/link/SimulatorData.h"
#include "yarvik/models/ModelTypes.h"
#include "yarvik/qml/ViewTypes.h"
#include "yarvik/viewmodels/TCASViewModel.h"

namespace
{
// The display of the window with the same sources.
const char* const DisplayQml = R"(
import QtQuick
import Yarvik 1.0
import Yarvik.SimulatorData 1.0
import Yarvik.ViewModels 1.0

Window {
    width: 440
    height: 440
    color: "black"
    visible: true
    property alias canvas: display
    TCASDisplay {
        id: display
        anchors.fill: parent
        property int paints: 0
        onPainted: paints += 1
        viewModel: TCASViewModel
        simulatorData: yarvik::SimulatorData
    }
}
)";

TCASViewModel* sTcas = nullptr;
yarvik::SimulatorData* sSimulator = nullptr;

// Targets spread over the 10 NM display, every threat level, half of them climbing or descending.
void fillTraffic(int targets)
{
    for (int i = 0; i < targets; ++i)
    {
        const double angle = i * 0.7;
        const double distanceDeg = (0.5 + (i % 9)) / 60.0;
        sTcas->updateTraffic(QStringLiteral("TGT%1").arg(i, 3, 10, QLatin1Char('0')),
                             50.0 + distanceDeg * std::cos(angle), 8.5 + distanceDeg * std::sin(angle) * 1.5,
                             10000 + (i % 11 - 5) * 400, 250, 90, (i % 4 - 2) * 600, QStringLiteral("C"),
                             QString::number(1 + i % 4));
    }
    QCoreApplication::processEvents();
}

void BM_TcasPaint(benchmark::State& state)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(":/zarn/imports"));
    QQmlComponent component(&engine);
    component.setData(DisplayQml, QUrl(QStringLiteral("qrc:/bench/TCASPaint.qml")));
    std::unique_ptr<QObject> window(component.create());
    if (!window)
    {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
    }
    auto* canvas = window->property("canvas").value<QQuickItem*>();
    fillTraffic(int(state.range(0)));
    state.counters["targets"] = double(sTcas->tcasTrafficList().size());

    for (auto _ : state)
    {
        const int before = canvas->property("paints").toInt();
        QMetaObject::invokeMethod(canvas, "requestPaint");
        QElapsedTimer deadline;
        deadline.start();
        while (canvas->property("paints").toInt() == before && deadline.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}
BENCHMARK(BM_TcasPaint)->Arg(0)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    qputenv("QSG_RENDER_LOOP", "basic");
    // The platform holds an update request back 5 ms by default to pace frames; that wait is no
    // part of a paint's cost, so the frame follows the request at once.
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    registerModelTypes();
    registerViewTypes();
    sSimulator = new yarvik::SimulatorData(&app);
    sSimulator->setPosition(50.0, 8.5, 10000, false, 10000);
    sTcas = new TCASViewModel(&app);
    sTcas->setMode(TCASViewModel::TA_RA);
    sTcas->setFilter(TCASViewModel::ALL);
    qmlRegisterSingletonInstance("Yarvik.SimulatorData", 1, 0, "SimulatorData", sSimulator);
    qmlRegisterSingletonInstance("Yarvik.ViewModels", 1, 0, "TCASViewModel", sTcas);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
