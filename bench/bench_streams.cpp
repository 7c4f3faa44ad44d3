/*
 * Times a vector of 32-bit integers written to a data stream and read back, and a run of bytes
 * hashed by a hashing stream, each at a small and a large size.
 */
#include <primitives/streams.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Serialise and read back a record of many small fields, the common case.
void BM_DataStreamRoundTrip(benchmark::State& state)
{
    const std::vector<uint32_t> values(static_cast<size_t>(state.range(0)), 0x12345678);
    std::vector<uint32_t> back;
    // Shared by all iterations: each one reads back all it wrote, so the next finds nothing left
    // over.
    CDataStream s(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    for (auto _ : state) {
        s << values;
        s >> back;
        benchmark::DoNotOptimize(back.data());
    }
    // Counts four bytes per value once, though each is both written and read.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 4);
}
BENCHMARK(BM_DataStreamRoundTrip)->Arg(16)->Arg(4096);

void BM_HashingStream(benchmark::State& state)
{
    const std::vector<char> data(static_cast<size_t>(state.range(0)), 'y');
    for (auto _ : state) {
        CHashingStream h(SER_TYPE_HASH, PEER_PROTOCOL_VERSION);
        h.write(data.data(), data.size());
        benchmark::DoNotOptimize(h.GetHash());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HashingStream)->Arg(80)->Arg(1 << 20);

} // namespace
