// Throughput of the UI link's message layer: one writer plus HandleBuffer per iteration for
// several message kinds, and frame reassembly of a received stream through the decoder.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/TCPBufferedConnection.h"
#include "protocol/VembrelUIProtocol.h"

namespace
{
// Keeps the last payload a writer produced and counts the handler calls it decodes to.
class Loopback : public VembrelUIProtocol
{
public:
    // Decodes only the latest payload, as each write replaces the one before.
    void Decode() { HandleBuffer(payload.data(), static_cast<uint32_t>(payload.size())); }

    // Each handler below marks one decoded value as used, to keep the decoding from being
    // optimised away, and adds one to handled. A benchmark for another message kind needs such an
    // override too, or its check of the count fails.
    void On_CL_RADIO_TUNE_FREQ(uint8_t, uint32_t kHz) override
    {
        benchmark::DoNotOptimize(kHz);
        ++handled;
    }
    void On_SV_ACTIVE_FREQ_TEXT_MESSAGE(const std::string& m, const std::string&) override
    {
        benchmark::DoNotOptimize(m.data());
        ++handled;
    }
    void On_SV_ATC_LIST(ATCStationList& stations) override
    {
        benchmark::DoNotOptimize(stations.data());
        ++handled;
    }
    void On_DATUM_POSITION_ATTITUDE(double latitude, double, double, double, double, double, bool, double) override
    {
        benchmark::DoNotOptimize(latitude);
        ++handled;
    }
    void On_DATUM_TCAS_TRAFFIC(const std::string&, double latitude, double, int, int, int, int, const std::string&,
                               const std::string&) override
    {
        benchmark::DoNotOptimize(latitude);
        ++handled;
    }
    void On_DATUM_RADIO_DATA(uint8_t, uint32_t kHz, const std::string&) override
    {
        benchmark::DoNotOptimize(kHz);
        ++handled;
    }

    // Mutable because the writers are const and reach SendPayload through a const object, yet the
    // result has to be kept.
    mutable std::vector<uint8_t> payload;
    uint64_t handled = 0;

protected:
    // Copies the bytes, so the payload does not depend on the writer's buffer. The vector keeps
    // its capacity, so repeated messages of one size do not allocate here again.
    void SendPayload(const uint8_t* data, uint32_t length) const override { payload.assign(data, data + length); }
};

// Times one write and its decoding per iteration. The write must produce exactly one message, and
// the same size each time, since the byte count is taken from the last payload.
template <typename Write>
void RunEncodeDecode(benchmark::State& state, Write write)
{
    Loopback link;
    for (auto _ : state)
    {
        write(link);
        link.Decode();
    }
    // Turns a message that was rejected or went to an uncounted handler into an error instead of a
    // flattering figure.
    if (link.handled != static_cast<uint64_t>(state.iterations()))
        state.SkipWithError("a message was not decoded");
    state.SetItemsProcessed(state.iterations());
    // Counts payload bytes only; BM_FrameReassembly below includes the four-byte length of each
    // frame.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(link.payload.size()));
}

// Frequencies rise in steps of 25, so 200 stations run from 118000 to 122975. The texts are the
// same in each entry, which keeps the size per station even.
ATCStationList Stations(size_t n)
{
    ATCStationList stations;
    for (size_t i = 0; i < n; ++i)
        stations.push_back({"EDDF_TWR", 118000 + static_cast<uint32_t>(i) * 25, "Controller Name",
                            1000000 + static_cast<uint32_t>(i), 5, 4, static_cast<uint32_t>(i)});
    return stations;
}

void BM_RadioTune(benchmark::State& state)
{
    RunEncodeDecode(state, [](const Loopback& l) { l.Send_CL_RADIO_TUNE_FREQ(1, 122800); });
}
BENCHMARK(BM_RadioTune);

void BM_TextMessage(benchmark::State& state)
{
    // Built once outside the timed loop, so that the figure holds the message's cost and not that
    // of making the string.
    const std::string text = "ZRN123, descend and maintain flight level one two zero, contact Langen on 128.950";
    RunEncodeDecode(state, [&](const Loopback& l) { l.Send_SV_ACTIVE_FREQ_TEXT_MESSAGE(text, "EDDF_APP"); });
}
BENCHMARK(BM_TextMessage);

void BM_RadioDataDatum(benchmark::State& state)
{
    RunEncodeDecode(state, [](const Loopback& l) { l.Send_DATUM_RADIO_DATA(1, 122800, "EDDF_TWR"); });
}
BENCHMARK(BM_RadioDataDatum);

void BM_PositionDatum(benchmark::State& state)
{
    RunEncodeDecode(state, [](const Loopback& l) {
        l.Send_DATUM_POSITION_ATTITUDE(50.0333, 8.5706, 35000.25, 2.5, -12.75, 271.5, false, 34980.0);
    });
}
BENCHMARK(BM_PositionDatum);

void BM_TcasTrafficDatum(benchmark::State& state)
{
    RunEncodeDecode(state, [](const Loopback& l) {
        l.Send_DATUM_TCAS_TRAFFIC("DLH4AB", 50.0333, 8.5706, 35000, 450, 90, -1500, "1", "3");
    });
}
BENCHMARK(BM_TcasTrafficDatum);

void BM_AtcList(benchmark::State& state)
{
    // The handler counts once per list, so items per second are lists, not stations, for both
    // sizes.
    const ATCStationList stations = Stations(static_cast<size_t>(state.range(0)));
    RunEncodeDecode(state, [&](const Loopback& l) { l.Send_SV_ATC_LIST(stations); });
}
BENCHMARK(BM_AtcList)->Arg(10)->Arg(200);

// A received stream of mixed frames, fed in reads of up to 9000 bytes (the TCP client's read size).
class StreamLink : public TCPBufferedConnection, public Loopback
{
public:
    std::shared_ptr<ITCPConnection> Create() override { return nullptr; }
    void OnStateChanged(ConnectionState) override {}
    void OnConnected() override {}
    void OnDisconnected() override {}
    void OnError(const std::string&) override {}
    // Joins the two bases: the connection cuts the stream into payloads and the inherited decoder
    // handles each, raising handled.
    void OnBufferReceived(uint8_t* data, uint32_t length) override { HandleBuffer(data, length); }
};

void BM_FrameReassembly(benchmark::State& state)
{
    // Build the stream with the writers themselves, each payload framed as on the wire.
    Loopback writer;
    std::vector<uint8_t> stream;
    size_t frames = 0;
    // Has to follow each write directly, because the next write overwrites the payload.
    auto append = [&] {
        const uint32_t n = static_cast<uint32_t>(writer.payload.size());
        // The length goes out lowest byte first: a payload of 300 bytes gets 44, 1, 0, 0.
        const uint8_t prefix[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        stream.insert(stream.end(), prefix, prefix + 4);
        stream.insert(stream.end(), writer.payload.begin(), writer.payload.end());
        ++frames;
    };
    // Four kinds of message per round, so the stream holds 800 frames of differing sizes.
    for (int i = 0; i < 200; ++i)
    {
        writer.Send_DATUM_TCAS_TRAFFIC("DLH4AB", 50.0333, 8.5706, 35000 + i, 450, 90, -1500, "1", "3");
        append();
        writer.Send_DATUM_RADIO_DATA(1, 122800, "EDDF_TWR");
        append();
        writer.Send_SV_ACTIVE_FREQ_TEXT_MESSAGE("ZRN123, contact Langen on 128.950", "EDDF_APP");
        append();
        writer.Send_CL_RADIO_TUNE_FREQ(2, 121500);
        append();
    }
    // One link serves all iterations, so handled adds up over the whole run, as the check after
    // the loop expects.
    StreamLink link;
    for (auto _ : state)
    {
        // Reads end wherever 9000 bytes do, mostly inside a frame, and the link has to join the
        // pieces. The last read is shorter and ends on a frame border, so each pass starts clean.
        for (size_t at = 0; at < stream.size(); at += 9000)
            link.OnDataReceived(stream.data() + at, static_cast<uint32_t>(std::min<size_t>(9000, stream.size() - at)));
    }
    // A single missing or extra frame in any pass spoils the equality, so a faulty reassembly
    // cannot pass as a fast one.
    if (link.handled != frames * static_cast<uint64_t>(state.iterations()))
        state.SkipWithError("frames were lost");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_FrameReassembly);
}

BENCHMARK_MAIN();
