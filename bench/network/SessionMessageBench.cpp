// The session's cost for one received line of the kinds a long online flight brings most: a pilot
// position, a frequency message for a tuned radio, and private messages to us (a hand-off phrase and
// plain chat). Each reports its heap allocations per line beside its time. The log writes to
// standard error: run with 2>/dev/null.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "vembrel/core/ATCList.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/TextMessageManager.h"
#include "vembrel/core/VoiceRequests.h"
#include "vembrel/network/INetworkTrafficSink.h"
#include "vembrel/network/ZARNConnection.h"

namespace
{
std::atomic<size_t> sAllocations{0};
}

// Out of line, as the library's own are: inlined into this file's code, a delete that frees what a
// library's operator new gave looks mismatched to the compiler (-Wmismatched-new-delete).
[[gnu::noinline]] void* operator new(std::size_t size)
{
    sAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace
{
struct QuietTraffic : INetworkTrafficSink
{
    void OnNetworkConnected() override {}
    void OnNetworkDisconnected() override {}
    void NetPlayerPositionReceived(const std::string& callsign, double, double, double, double, double, double, int,
                                   bool, bool, int) override
    {
        benchmark::DoNotOptimize(callsign.data());
    }
    void NetPlayerInfoReceived(const std::string&, const std::string&) override {}
    void NetPlayerParamsReceived(const std::string&, uint32_t) override {}
    void NetPlayerDeleteReceived(const std::string&) override {}
    void TcasResolutionReceived(const std::string&, const std::string&) override {}
};

// Stands for the simulator's message window, whose own cost is not the session's.
struct QuietDisplay : ITextMessageListener
{
    void DisplaySimMessage(const std::string& text, const std::string&) override
    {
        benchmark::DoNotOptimize(text.data());
    }
};

void ReceiveLine(benchmark::State& state, const std::string& line)
{
    static QuietDisplay display;
    // What the session is handed, kept over every run as a plugin's parts are.
    static vembrel::SimulatorData simulator;
    static ATCList atc{simulator};
    static TextMessageManager text;
    static VoiceRequests voice;
    text.AddListener("bench", &display);
    simulator.m_radioActive = 1;
    simulator.m_radioCom1Freq = 122800;
    auto session = std::make_shared<ZARNConnection>(SessionParts{&simulator, &atc, &text, &voice});
    session->SetTrafficSink(std::make_shared<QuietTraffic>());
    session->SetCallsign("DLH123");
    session->OnMessage(line);  // first-use costs (static tables, logger) stay out of the figure
    const size_t before = sAllocations.load();
    for (auto _ : state)
        session->OnMessage(line);
    state.counters["allocs"] =
        benchmark::Counter(double(sAllocations.load() - before) / double(std::max<int64_t>(state.iterations(), 1)));
}
}  // namespace

BENCHMARK_CAPTURE(ReceiveLine, position, std::string("@N:AB123:2000:1:51.5:-0.25:3500.0:250:4194306:0"));
BENCHMARK_CAPTURE(ReceiveLine, frequency_message, std::string("#TMAB_TWR:@22800:DLH123, taxi to holding point A1"));
BENCHMARK_CAPTURE(ReceiveLine, private_handoff,
                  std::string("#TMEDDF_TWR:DLH123:Good day, please contact EDDF_TWR on 121.500"));
BENCHMARK_CAPTURE(ReceiveLine, private_cpdlc, std::string("#TMEDGG_CTR:DLH123:CPDLC> CONTACT EDGG_CTR 132.605"));
BENCHMARK_CAPTURE(ReceiveLine, private_chat,
                  std::string("#TMAB123:DLH123:Hello, are you flying the approach into Frankfurt as well?"));

BENCHMARK_MAIN();
