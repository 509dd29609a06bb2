// The web API client made at start-up with an extra CA file (as the run command and the tests set
// one): the GUI thread's CPU and wall time before it returns, so before the first window can be
// made. The system's CA store is read once a process, so each figure is one cold run.
// Counter gui_cpu_ms: the GUI thread's CPU time for the construction.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <ctime>

#include "yarvik/services/ExternalUIConfiguration.h"
#include "yarvik/web/ZarnApi.h"

namespace
{
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// Any PEM bundle stands for the extra CA file; the system's own bundle is always there.
const char* const CaFile = "/etc/ssl/certs/ca-certificates.crt";

void BM_WebApiStartWithCaFile(benchmark::State& state)
{
    if (!QFile::exists(QString::fromLatin1(CaFile)))
    {
        state.SkipWithError("no CA bundle on this machine");
        return;
    }
    for (auto _ : state)
    {
        ExternalUIConfiguration config;
        config.setWebCaFile(QString::fromLatin1(CaFile));
        const double cpuBefore = threadCpuMs();
        ZarnApi api(&config);
        state.counters["gui_cpu_ms"] = threadCpuMs() - cpuBefore;
    }
}
BENCHMARK(BM_WebApiStartWithCaFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
