// The list models' costs on the GUI thread: one more line in a long frequency log and the rich
// text read after it, merging a full ATC list, and TCAS reports while the window reads the map.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QVariantMap>

#include "yarvik/models/ATCListModel.h"
#include "yarvik/models/ActiveFrequencyMessagesListModel.h"
#include "yarvik/models/TCASTrafficModel.h"
#include "yarvik/viewmodels/TCASViewModel.h"

namespace
{
// Appends one line to a log already holding range(0) lines, then reads the text as the view does.
void BM_FrequencyLogAppendAndRead(benchmark::State& state)
{
    ActiveFrequencyMessagesListModel log;
    const QString line = QStringLiteral("DLH4AB (07)> EDDF_TWR, DLH4AB, request taxi <to> stand A12 & pushback");
    for (int i = 0; i < state.range(0); ++i)
        log.appendMessage(line, QStringLiteral("white"));
    qsizetype total = 0;
    for (auto _ : state)
    {
        log.appendMessage(line, QStringLiteral("#00ff00"));
        const QString html = log.htmlText();
        total += html.size();
        benchmark::DoNotOptimize(html.constData());
    }
    benchmark::DoNotOptimize(total);
    state.counters["lines"] = double(log.count());
}
BENCHMARK(BM_FrequencyLogAppendAndRead)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The same while the view keeps the text it read last (as a text area does): the next line then
// copies the shared text once before appending to it.
void BM_FrequencyLogAppendWhileViewHoldsText(benchmark::State& state)
{
    ActiveFrequencyMessagesListModel log;
    const QString line = QStringLiteral("DLH4AB (07)> EDDF_TWR, DLH4AB, request taxi <to> stand A12 & pushback");
    for (int i = 0; i < state.range(0); ++i)
        log.appendMessage(line, QStringLiteral("white"));
    QString shown = log.htmlText();
    for (auto _ : state)
    {
        log.appendMessage(line, QStringLiteral("#00ff00"));
        shown = log.htmlText();
        benchmark::DoNotOptimize(shown.constData());
    }
    state.counters["lines"] = double(log.count());
}
BENCHMARK(BM_FrequencyLogAppendWhileViewHoldsText)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

QList<SATCListEntry> stations(int count, int distanceOffset)
{
    QList<SATCListEntry> list;
    for (int i = 0; i < count; ++i)
    {
        SATCListEntry entry;
        entry.callsign = "AP" + std::to_string(i / 4) + "_" + std::to_string(i % 4) + "_TWR";
        entry.frequency = 118000 + uint32_t(i) * 25;
        entry.realName = "Controller " + std::to_string(i);
        entry.userId = 100000 + uint32_t(i);
        entry.rating = 5;
        entry.distance = uint32_t((i * 7 + distanceOffset) % 500);
        list.append(entry);
    }
    return list;
}

// Merges a list of 300 stations into the same 300 rows (the usual case: positions and distances move).
void BM_AtcMergeSameStations(benchmark::State& state)
{
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    ATCListModel model(nullptr);
    const QList<SATCListEntry> a = stations(int(state.range(0)), 0);
    const QList<SATCListEntry> b = stations(int(state.range(0)), 3);
    model.onAtcListReceived(a);
    bool flip = false;
    for (auto _ : state)
    {
        model.onAtcListReceived(flip ? a : b);
        flip = !flip;
    }
    qInstallMessageHandler(previous);
}
BENCHMARK(BM_AtcMergeSameStations)->Arg(300)->Unit(benchmark::kMicrosecond);

// One second of TCAS traffic: 1,000 reports over 50 targets, with the window reading the map and
// placing every target 20 times (its 50 ms repaint).
void BM_TcasSecondOfTraffic(benchmark::State& state)
{
    TCASViewModel tcas;
    tcas.setMode(TCASViewModel::TA_RA);
    const int targets = 50;
    QStringList callsigns;
    for (int i = 0; i < targets; ++i)
        callsigns << QStringLiteral("TGT%1").arg(i);
    double sink = 0;
    for (auto _ : state)
    {
        for (int report = 0; report < 1000; ++report)
        {
            const int i = report % targets;
            tcas.updateTraffic(callsigns[i], 50.0 + i * 0.01, 8.5 + report * 1e-5, 10000 + i * 100, 250, 90, 0,
                               QStringLiteral("1"), QStringLiteral("2"));
            if (report % 50 == 49)
            {
                const QVariantMap map = tcas.tcasTrafficList();
                for (auto it = map.cbegin(); it != map.cend(); ++it)
                {
                    auto* target = static_cast<TCASTrafficModel*>(it.value().value<QObject*>());
                    sink += target->calculateDistance(50.0, 8.5) + target->calculateBearing(50.0, 8.5, 90) +
                            target->calculateRelativeAltitudeString(11000).size();
                }
            }
        }
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_TcasSecondOfTraffic)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
