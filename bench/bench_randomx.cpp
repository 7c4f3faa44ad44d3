// RandomX (chain parameter set): hashes per second per thread in light and
// full mode, interpreted and compiled, dataset initialisation on one and on
// all cores, cache keying (re-key) time, the node's hashing service, and
// the scratchpad generator in software and AES-NI form.
#include <cn_utils/randomx/aes_hash.h>
#include <cn_utils/randomx/configuration.h>
#include <cn_utils/randomx/randomx.h>
#include <consensus/randomx_service.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

const uint8_t kKey[32] = {0x59, 0x65, 0x6c, 0x74};

// Keyed once for every case that needs it: keying is itself a benchmark.
randomx::Cache* SharedCache(uint32_t flags)
{
    auto make = [](uint32_t f) {
        randomx::Cache* c = randomx_cache_new(f);
        if (c != nullptr) randomx_cache_set_key(c, kKey, sizeof(kKey));
        return c;
    };
    static randomx::Cache* plain = make(RANDOMX_FLAG_DEFAULT);
    if (!(flags & RANDOMX_FLAG_JIT)) return plain;
    static randomx::Cache* compiled = make(RANDOMX_FLAG_JIT);
    return compiled;
}

unsigned Cores()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

// The whole dataset, filled once on all cores by the compiled routine.
randomx::Dataset* SharedDataset()
{
    static randomx::Dataset* dataset = [] {
        randomx::Cache* cache = SharedCache(RANDOMX_FLAG_JIT);
        randomx::Dataset* d = cache ? randomx_dataset_new(RANDOMX_FLAG_DEFAULT) : nullptr;
        if (d == nullptr) return d;
        const uint32_t items = randomx_dataset_items();
        const unsigned n = Cores();
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < n; ++t) {
            const uint32_t first = static_cast<uint32_t>(uint64_t{items} * t / n);
            const uint32_t end = static_cast<uint32_t>(uint64_t{items} * (t + 1) / n);
            workers.emplace_back([=] { randomx_dataset_fill(d, cache, first, end - first); });
        }
        for (auto& w : workers) w.join();
        return d;
    }();
    return dataset;
}

template <uint32_t flags>
void BM_RandomXCacheInit(benchmark::State& state)
{
    randomx::Cache* cache = randomx_cache_new(flags);
    if (cache == nullptr) {
        state.SkipWithError("cannot allocate the cache");
        return;
    }
    uint64_t nonce = 0;
    for (auto _ : state) {
        // A new key every time, so the fill is never skipped.
        uint8_t key[32] = {};
        ++nonce;
        std::memcpy(key, &nonce, sizeof(nonce));
        randomx_cache_set_key(cache, key, sizeof(key));
    }
    randomx_cache_delete(cache);
}
BENCHMARK_TEMPLATE(BM_RandomXCacheInit, RANDOMX_FLAG_DEFAULT)->Name("BM_RandomXCacheInit")->Unit(benchmark::kMillisecond);
// Keying a compiled cache (Argon2 fill, programs, code) is the service's re-key.
BENCHMARK_TEMPLATE(BM_RandomXCacheInit, RANDOMX_FLAG_JIT)->Name("BM_RandomXRekey/compiled")
    ->Unit(benchmark::kMillisecond);

// Hashes per second of one machine per thread; flags select the kind.
template <uint32_t flags>
void BM_RandomXHash(benchmark::State& state)
{
    const bool full = (flags & RANDOMX_FLAG_FULL_MEM) != 0;
    randomx::Cache* cache = full ? nullptr : SharedCache(flags);
    randomx::Dataset* dataset = full ? SharedDataset() : nullptr;
    randomx_vm* vm = (cache || dataset) ? randomx_vm_new(flags, cache, dataset) : nullptr;
    if (vm == nullptr) {
        state.SkipWithError("cannot create the machine");
        return;
    }
    // A block-header-sized input with a changing nonce.
    uint8_t input[76] = {};
    uint8_t out[32];
    uint32_t nonce = static_cast<uint32_t>(state.thread_index()) << 24;
    for (auto _ : state) {
        ++nonce;
        std::memcpy(input + 39, &nonce, sizeof(nonce));
        randomx_vm_hash(vm, input, sizeof(input), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
    randomx_vm_delete(vm);
}
BENCHMARK_TEMPLATE(BM_RandomXHash, RANDOMX_FLAG_DEFAULT)->Name("BM_RandomXLightHash")->Unit(benchmark::kMillisecond);
// The node's verifying kind; per thread alone and with every core busy.
BENCHMARK_TEMPLATE(BM_RandomXHash, RANDOMX_FLAG_JIT | RANDOMX_FLAG_SECURE)
    ->Name("BM_RandomXLightHash/compiled_secure")->Unit(benchmark::kMillisecond)->Threads(1)->ThreadPerCpu()
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_RandomXHash, RANDOMX_FLAG_FULL_MEM)->Name("BM_RandomXFullHash")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RandomXHash, RANDOMX_FLAG_FULL_MEM | RANDOMX_FLAG_JIT)
    ->Name("BM_RandomXFullHash/compiled")->Unit(benchmark::kMillisecond)->Threads(1)->ThreadPerCpu()->UseRealTime();

// Dataset items per second, a fixed range split over one thread or all cores.
void BM_RandomXDatasetInit(benchmark::State& state)
{
    const uint32_t flags = static_cast<uint32_t>(state.range(0));
    const unsigned threads = state.range(1) == 0 ? Cores() : static_cast<unsigned>(state.range(1));
    randomx::Cache* cache = SharedCache(flags);
    randomx::Dataset* dataset = cache ? randomx_dataset_new(RANDOMX_FLAG_DEFAULT) : nullptr;
    if (dataset == nullptr) {
        state.SkipWithError("cannot allocate the dataset");
        return;
    }
    const uint32_t items = (flags & RANDOMX_FLAG_JIT) ? 1u << 18 : 1u << 14;
    for (auto _ : state) {
        std::vector<std::thread> workers;
        for (unsigned t = 1; t < threads; ++t) {
            const uint32_t first = static_cast<uint32_t>(uint64_t{items} * t / threads);
            const uint32_t end = static_cast<uint32_t>(uint64_t{items} * (t + 1) / threads);
            workers.emplace_back([=] { randomx_dataset_fill(dataset, cache, first, end - first); });
        }
        randomx_dataset_fill(dataset, cache, 0, static_cast<uint32_t>(uint64_t{items} / threads));
        for (auto& w : workers) w.join();
    }
    state.SetItemsProcessed(state.iterations() * items);
    state.counters["threads"] = threads;
    randomx_dataset_delete(dataset);
}
// Arguments: cache flags, threads (0: all cores).
BENCHMARK(BM_RandomXDatasetInit)->ArgNames({"flags", "threads"})->Args({RANDOMX_FLAG_JIT, 1})
    ->Args({RANDOMX_FLAG_JIT, 0})->Args({RANDOMX_FLAG_DEFAULT, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// The node's verification path: ComputeRandomXHash at one seed, per thread.
void BM_RandomXServiceHash(benchmark::State& state)
{
    uint8_t input[76] = {};
    uint8_t out[32];
    uint32_t nonce = static_cast<uint32_t>(state.thread_index()) << 24;
    // Keys the slot before timing starts.
    ComputeRandomXHash(3000, 2048, kKey, input, sizeof(input), out, 0, false);
    for (auto _ : state) {
        ++nonce;
        std::memcpy(input + 39, &nonce, sizeof(nonce));
        ComputeRandomXHash(3000, 2048, kKey, input, sizeof(input), out, 0, false);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomXServiceHash)->Unit(benchmark::kMillisecond)->Threads(1)->ThreadPerCpu()->UseRealTime();

template <bool softAes>
void BM_RandomXScratchpadFill(benchmark::State& state)
{
    if (!softAes && !randomx::hardAesAvailable()) {
        state.SkipWithError("no AES-NI");
        return;
    }
    std::vector<uint8_t> pad(randomx::ScratchpadSize);
    uint8_t seed[64] = {1};
    for (auto _ : state) {
        randomx::AesFill1R<softAes>(seed, pad.size(), pad.data());
        benchmark::DoNotOptimize(pad.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pad.size()));
}
BENCHMARK_TEMPLATE(BM_RandomXScratchpadFill, true)->Name("BM_RandomXScratchpadFill/soft");
BENCHMARK_TEMPLATE(BM_RandomXScratchpadFill, false)->Name("BM_RandomXScratchpadFill/aesni");

} // namespace
