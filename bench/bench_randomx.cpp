// RandomX (chain parameter set): light-mode hashes per second, cache keying
// time, and the scratchpad generator in software and AES-NI form.
#include <cn_utils/randomx/aes_hash.h>
#include <cn_utils/randomx/configuration.h>
#include <cn_utils/randomx/randomx.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Keyed once for every case that needs it: keying is itself a benchmark.
randomx::Cache* SharedCache()
{
    static randomx::Cache* cache = [] {
        randomx::Cache* c = randomx_cache_new(RANDOMX_FLAG_DEFAULT);
        if (c != nullptr) {
            const uint8_t key[32] = {0x59, 0x65, 0x6c, 0x74};
            randomx_cache_set_key(c, key, sizeof(key));
        }
        return c;
    }();
    return cache;
}

void BM_RandomXCacheInit(benchmark::State& state)
{
    randomx::Cache* cache = randomx_cache_new(RANDOMX_FLAG_DEFAULT);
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
BENCHMARK(BM_RandomXCacheInit)->Unit(benchmark::kMillisecond);

void BM_RandomXLightHash(benchmark::State& state)
{
    randomx::Cache* cache = SharedCache();
    randomx_vm* vm = cache ? randomx_vm_new(RANDOMX_FLAG_DEFAULT, cache, nullptr) : nullptr;
    if (vm == nullptr) {
        state.SkipWithError("cannot create a light VM");
        return;
    }
    // A block-header-sized input with a changing nonce.
    uint8_t input[76] = {};
    uint8_t out[32];
    uint32_t nonce = 0;
    for (auto _ : state) {
        ++nonce;
        std::memcpy(input + 39, &nonce, sizeof(nonce));
        randomx_vm_hash(vm, input, sizeof(input), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
    randomx_vm_delete(vm);
}
BENCHMARK(BM_RandomXLightHash)->Unit(benchmark::kMillisecond);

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
