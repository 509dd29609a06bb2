// Frame reassembly throughput: a stream of UI link frames fed in read-sized chunks, as the I/O
// thread hands them to the connection object.
#include "common/Buffer.h"
#include "common/TCPBufferedConnection.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

namespace
{
class CountingConnection : public TCPBufferedConnection
{
public:
    std::shared_ptr<ITCPConnection> Create() override { return std::make_shared<CountingConnection>(); }
    void OnStateChanged(ConnectionState) override {}
    void OnConnected() override {}
    void OnDisconnected() override {}
    void OnError(const std::string&) override {}
    void OnBufferReceived(uint8_t* payload, uint32_t length) override
    {
        // Makes the payload pointer count as used, so the compiler cannot drop the work that
        // produced it.
        benchmark::DoNotOptimize(payload);
        bytes += length;
        ++frames;
    }
    uint64_t frames = 0;
    uint64_t bytes = 0;
};

// 1 MiB-ish stream of frames of one payload size.
std::string MakeStream(uint32_t payloadSize, int frameCount)
{
    Buffer stream;
    const std::string payload(payloadSize, 'p');
    for (int i = 0; i < frameCount; ++i)
    {
        // The length counts the payload alone, without its own four bytes: a 64-byte payload takes
        // 68 bytes of stream.
        stream.WriteUInt32(payloadSize);
        stream.Append(reinterpret_cast<const uint8_t*>(payload.data()), payloadSize);
    }
    // The size is passed explicitly because the length fields contain zero bytes, which would end
    // a C string.
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize());
}

// range(0): payload size; range(1): chunk size of each read.
void BM_FrameReassembly(benchmark::State& state)
{
    const auto payloadSize = static_cast<uint32_t>(state.range(0));
    const auto chunk = static_cast<size_t>(state.range(1));
    // Payloads of 64 bytes give 1048576 / 68 = 15420 frames, payloads of 65536 bytes give 15. The
    // lower bound of 1 keeps the stream from being empty for payloads beyond 1 MiB.
    const int frameCount = std::max(1, static_cast<int>((1u << 20) / (payloadSize + 4)));
    std::string stream = MakeStream(payloadSize, frameCount);
    // Shared by all iterations. The stream ends on a frame border, so no partial frame is carried
    // into the next pass.
    CountingConnection connection;
    for (auto _ : state)
    {
        for (size_t offset = 0; offset < stream.size(); offset += chunk)
        {
            const size_t n = std::min(chunk, stream.size() - offset);
            connection.OnDataReceived(reinterpret_cast<uint8_t*>(stream.data() + offset), static_cast<uint32_t>(n));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frameCount);
}
}  // namespace

// At 9000 bytes a read holds 450 whole frames of the smallest payload, while one of the largest
// spans at least eight reads. The last two cases split the length field as well: byte by byte, and
// with 7-byte reads whose borders shift through the 260-byte frames.
BENCHMARK(BM_FrameReassembly)
    ->ArgNames({"payload", "chunk"})
    ->Args({16, 9000})
    ->Args({64, 9000})
    ->Args({256, 9000})
    ->Args({4096, 9000})
    ->Args({65536, 9000})
    ->Args({64, 1})
    ->Args({256, 7});

BENCHMARK_MAIN();
