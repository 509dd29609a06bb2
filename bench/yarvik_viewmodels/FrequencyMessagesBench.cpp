// 1,000 frequency messages a second from a plugin stand-in on loopback, through the UI link
// client, the messages view model and the frequency log: the GUI thread's CPU time per message.
// The link client's per-message log lines are left out (they go to the log writer in the program).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include "FakePlugin.h"
#include "common/ASIOCore.h"
#include "common/TarvelinVersion.h"
#include "yarvik/services/ExternalUIConfiguration.h"
#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/viewmodels/AudioSettingsViewModel.h"
#include "yarvik/viewmodels/ClockViewModel.h"
#include "yarvik/viewmodels/MainViewModel.h"
#include "yarvik/viewmodels/MessagesViewModel.h"
#include "yarvik/viewmodels/RadiosViewModel.h"
#include "yarvik/viewmodels/ViewModelLinkEffects.h"
#include "yarvik/web/ZarnApi.h"

namespace
{
constexpr int MessagesPerSecond = 1000;

// Counts CPU time of the calling thread only, so time spent asleep and the work of other threads
// stay out. The value has no useful origin; only the difference of two calls on the same thread
// means anything.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void BM_FrequencyMessagesAtOneThousandPerSecond(benchmark::State& state)
{
    // Order matters: locals are destroyed in reverse, so the effects go before the view models
    // they point to, and the client's owner, configuration and mirror outlast both.
    FakePlugin plugin;
    ExternalUIConfiguration config;
    yarvik::SimulatorData mirror;
    ZarnApi api(nullptr);
    auto client = std::make_shared<ExternalInterfaceNetworkClient>();
    client->setConfiguration(&config);
    client->setSimulatorData(&mirror);
    client->setPort(plugin.Port());
    MainViewModel main(&api, client.get(), &config);
    MessagesViewModel messages(client.get(), &mirror);
    RadiosViewModel radios(client.get(), &mirror, &config);
    AudioSettingsViewModel audio(client.get());
    ClockViewModel clock;
    ViewModelLinkEffects effects(&main, &messages, &radios, &audio, &clock, nullptr);
    client->setEffects(&effects);

    client->connectToHost("127.0.0.1");
    std::vector<uint8_t> payload;
    if (!plugin.WaitForClient() || !plugin.NextMessage(0x1000, payload))
    {
        state.SkipWithError("the link did not come up");
        return;
    }
    // The reply goes out only after the client's 0x1000 message has been read. Events are then
    // processed here until the client's state reports the link as established, so connection work
    // stays out of the measurement.
    plugin.Send(Payload(0x2000).u8(1).str(TarvelinVersion).u8(6));
    while (client->state() != ExternalInterfaceNetworkClient::ESTABLISHED)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    ActiveFrequencyMessagesListModel* log = messages.activeFrequencyMessagesListModel();
    const int batch = int(state.range(0));
    double guiSeconds = 0;
    for (auto _ : state)
    {
        // The log keeps its rows between iterations, so the target is relative: starting at 1000
        // rows with a batch of 1000, the wait ends at 2000.
        const int rowsBefore = log->rowCount();
        std::thread sender([&] {
            auto next = std::chrono::steady_clock::now();
            for (int i = 0; i < batch; ++i)
            {
                plugin.Send(Payload(0x2100)
                                .str("DLH4AB, climb flight level 100, message " + std::to_string(i))
                                .str("EDDF_TWR"));
                // The deadline advances by 1000 us from the previous deadline, not from the
                // current time, so the time a send takes does not add up as drift. After a late
                // send the next sleep is shorter or returns at once.
                next += std::chrono::microseconds(1000000 / MessagesPerSecond);
                std::this_thread::sleep_until(next);
            }
        });
        const double cpuBefore = threadCpuSeconds();
        // Sleeps between the messages, so only the work on them is counted.
        while (log->rowCount() < rowsBefore + batch)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Read before the join, so the cost of joining is not counted.
        const double spent = threadCpuSeconds() - cpuBefore;
        sender.join();
        guiSeconds += spent;
        state.SetIterationTime(spent);
    }
    // For example, 0.15 s of CPU over 3 iterations of 1000 messages gives 50 us per message.
    state.counters["gui_us_per_message"] = benchmark::Counter(guiSeconds * 1e6 / double(batch * state.iterations()));
    state.SetItemsProcessed(int64_t(batch) * state.iterations());

    // The effects object is destroyed before the client, so it is detached here, after the pending
    // events have run.
    client->disconnectFromHost();
    QCoreApplication::processEvents();
    client->setEffects(nullptr);
    client->releaseTcpClient();
}
BENCHMARK(BM_FrequencyMessagesAtOneThousandPerSecond)
    ->Arg(1000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // The platform is chosen while QGuiApplication is constructed, so this must be set before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_DISABLE_AUDIO_PREPARE", "1");
    QGuiApplication app(argc, argv);
    ASIOCore_Initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ASIOCore_Shutdown();
    return 0;
}
