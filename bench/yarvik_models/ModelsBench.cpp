// The list models' costs on the GUI thread: one more line in a long frequency log and the row read
// after it, merging ATC lists (and what they log), and TCAS reports while the window reads the map.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSortFilterProxyModel>
#include <QVariantMap>

#include "yarvik/models/ATCListModel.h"
#include "yarvik/models/ActiveFrequencyMessagesListModel.h"
#include "yarvik/models/TCASTrafficModel.h"
#include "yarvik/viewmodels/TCASViewModel.h"
#include "yarvik/web/ZarnApi.h"

namespace
{
// Appends one line to a log already holding range(0) lines, then reads the new row as the view
// of the log does.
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
        const QModelIndex last = log.index(log.rowCount() - 1);
        total += log.data(last, ActiveFrequencyMessagesListModel::MessageTextRole).toString().size() +
                 log.data(last, ActiveFrequencyMessagesListModel::MessageColorRole).toString().size();
    }
    benchmark::DoNotOptimize(total);
    state.counters["lines"] = double(log.count());
}
BENCHMARK(BM_FrequencyLogAppendAndRead)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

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

// A list of range(0) new stations (four to an airport) into an empty model with the distance-sorted
// view the main view model keeps over it, then an ATIS reply for every airport: the GUI thread's
// time for the whole list (replies are linear in rows when this grows 10x for 10x the stations).
void BM_AtcNewListAndAtisReplies(benchmark::State& state)
{
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const QList<SATCListEntry> list = stations(int(state.range(0)), 0);
    for (auto _ : state)
    {
        ZarnApi api(nullptr);
        ATCListModel model(&api);
        QSortFilterProxyModel sorted;
        sorted.setSourceModel(&model);
        sorted.setSortRole(ATCListModel::DistanceRole);
        sorted.setDynamicSortFilter(true);
        sorted.sort(0, Qt::AscendingOrder);
        model.onAtcListReceived(list);
        for (int airport = 0; airport < state.range(0) / 4; ++airport)
            emit api.atisFrequencyReceived(QStringLiteral("AP%1").arg(airport), 118000 + airport % 400 * 25);
        // The second list: every station has moved.
        model.onAtcListReceived(stations(int(state.range(0)), 3));
        benchmark::DoNotOptimize(sorted.rowCount());
    }
    qInstallMessageHandler(previous);
}
BENCHMARK(BM_AtcNewListAndAtisReplies)->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the log receives for a list of 500 stations that changes every second (every distance,
// one frequency, one station gone and one new): bytes written per list.
void BM_AtcLogPerChangingList(benchmark::State& state)
{
    static qsizetype bytes = 0;
    QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg)
                bytes += text.size() + 1;
        });
    ATCListModel model(nullptr);
    model.onAtcListReceived(stations(500, 0));
    bytes = 0;
    int second = 0;
    for (auto _ : state)
    {
        ++second;
        QList<SATCListEntry> list = stations(501, second);
        list.removeAt(second % 500);
        list[(second * 7) % 499].frequency += 25;
        model.onAtcListReceived(list);
    }
    state.counters["log_bytes_per_list"] = double(bytes) / double(state.iterations());
    qInstallMessageHandler(previous);
}
BENCHMARK(BM_AtcLogPerChangingList)->Unit(benchmark::kMicrosecond);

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
