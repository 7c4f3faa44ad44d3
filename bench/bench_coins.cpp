/*
 * Times a cache of one million coins in three ways: scattered hits, a flush from a child cache
 * into its parent, and heap bytes per coin. The cases share Fill, which derives outpoint and coin
 * from a running index, so a lookup can find a coin again by computing its outpoint from the same
 * index. The caches rest on an empty CCoinsView that is declared before them, because they are
 * built on its address and must not outlive it. Filling and teardown stay outside the timed
 * sections of the lookup and flush cases.
 */
#include <coins/coins.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr size_t CACHE_ENTRIES = 1000000;

COutPoint BenchOutpoint(uint64_t i)
{
    uint256 h;
    // Spreads i over the first eight bytes, lowest byte first, so different indices give different
    // hashes: 258 becomes 2, 1 and six zeros.
    for (int b = 0; b < 8; ++b) h.begin()[b] = static_cast<unsigned char>(i >> (8 * b));
    h.begin()[31] = 0x5a;
    return COutPoint(h, static_cast<uint32_t>(i & 3));
}

// A pay-to-key-hash output: 25 script bytes, kept inline.
CUnspentCoin BenchCoin(uint64_t i)
{
    CScript script;
    script << OP_DUP << OP_HASH160;
    std::vector<unsigned char> hash(20, static_cast<unsigned char>(i));
    script.PushData(hash);
    script << OP_EQUALVERIFY << OP_CHECKSIG;
    return CUnspentCoin(CTxOut(static_cast<CAmount>(1000 + i), script), static_cast<uint32_t>(i % 500000), false);
}

void Fill(CCoinsViewCache& cache, size_t n)
{
    for (size_t i = 0; i < n; ++i) cache.InsertCoin(BenchOutpoint(i), BenchCoin(i), false);
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// Lookups that hit a cache of 1M coins, in a scattered order.
void BM_CoinCacheLookup(benchmark::State& state)
{
    CCoinsView empty;
    CCoinsViewCache cache(&empty);
    Fill(cache, CACHE_ENTRIES);
    // The shift-and-xor steps map a nonzero state to another nonzero one. A zero seed would stay
    // zero and look up coin 0 for ever.
    uint64_t x = 88172645463325252ULL;
    CUnspentCoin coin;
    for (auto _ : state) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        benchmark::DoNotOptimize(cache.LookupCoin(BenchOutpoint(x % CACHE_ENTRIES), coin));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CoinCacheLookup);

// A child cache of 1M new coins flushed into its parent; items are coins.
void BM_CoinCacheFlush(benchmark::State& state)
{
    CCoinsView empty;
    for (auto _ : state) {
        state.PauseTiming();
        auto parent = std::make_unique<CCoinsViewCache>(&empty);
        auto child = std::make_unique<CCoinsViewCache>(parent.get());
        Fill(*child, CACHE_ENTRIES);
        child->SetBestBlockHash(BenchOutpoint(1).hash);
        state.ResumeTiming();
        benchmark::DoNotOptimize(child->FlushToBase());
        state.PauseTiming();
        // The child was built on the parent's raw pointer, so it goes first. Both are freed with
        // the clock stopped, which keeps their destruction out of the flush time.
        child.reset();
        parent.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * CACHE_ENTRIES));
}
BENCHMARK(BM_CoinCacheFlush)->Iterations(3)->Unit(benchmark::kMillisecond);

// Heap per cached coin as measured against the cache's own estimate (128
// bytes per entry, the bucket array and the scripts' heap).
void BM_CoinCacheMemoryPerCoin(benchmark::State& state)
{
    // Declared outside the loop so that the figures are still there for the counters after it.
    double measured = 0, estimated = 0;
    for (auto _ : state) {
        CCoinsView empty;
        const size_t before = HeapInUse();
        auto cache = std::make_unique<CCoinsViewCache>(&empty);
        Fill(*cache, CACHE_ENTRIES);
        const size_t after = HeapInUse();
        measured = static_cast<double>(after - before) / CACHE_ENTRIES;
        estimated = static_cast<double>(cache->CacheMemoryBytes()) / CACHE_ENTRIES;
    }
    state.counters["heap_bytes_per_coin"] = measured;
    state.counters["estimate_bytes_per_coin"] = estimated;
}
BENCHMARK(BM_CoinCacheMemoryPerCoin)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
