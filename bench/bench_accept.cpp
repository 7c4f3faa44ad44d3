// Header acceptance: a 2000-header batch on a fresh regtest index, at
// CryptoNight heights and at RandomX heights (light mode), hashed on one
// thread and on every core. Counters: headers per second, and the time the
// chain lock was held per batch beside the batch's whole time.
#include <consensus/chainparams.h>
#include <consensus/cryptonight_pow.h>
#include <consensus/pow.h>
#include <consensus/randomx_service.h>
#include <primitives/merkle.h>
#include <primitives/pow_hooks.h>
#include <storage/blockstore.h>
#include <storage/txdb_blocktree.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/utiltime.h>
#include <validation/chainstate.h>
#include <validation/headers.h>
#include <validation/loadindex.h>

#include "bench_chain.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>

namespace {

// Mines a solved header chain once per proof-of-work kind, then times its acceptance into an index
// rebuilt from genesis. Chain selects regtest, the data directory and the hash hooks, and keeps
// its result for the rest of the run. The benchmark calls FreshIndex with timing paused, hands the
// whole vector to AcceptHeaderBatch and then reads that batch's times. The chain state, block tree
// database and thread setting are process-wide, so they are cleared or reset after the loop.
constexpr int kHeaders = 2000;

using BenchParams = HeaderBenchParams;

struct BenchChain {
    std::string dir;
    std::unique_ptr<BenchParams> params;
    std::vector<CBlockHeader> headers;
};

// The header's proof-of-work hash under a known seed (the genesis block for every height here).
uint256 PowHash(const CBlockHeader& h, const uint256& seedId)
{
    const std::string blob = GetCryptoNoteHashingBlob(h.cnHeader);
    uint256 out;
    if (h.cnHeader.major_version > 11) {
        unsigned char seed[32];
        // The seed goes in byte-reversed: seed[0] takes byte 31 of the id and seed[31] takes byte
        // 0.
        for (int i = 0; i < 32; ++i) seed[i] = seedId.begin()[31 - i];
        // nNonce carries the block height, because MakeUnsolvedHeaderBlock stores it there; the
        // nonce being searched is cnHeader.nonce, inside the blob.
        GetRandomXHashHook()(h.nNonce, GetRandomXSeedHeight(h.nNonce), seed, blob.data(), blob.size(), out.begin(), 0,
                             0);
    } else {
        GetCryptoNightHashHook()(blob.data(), blob.size(), out.begin(), h.cnHeader.major_version - 6, 0, h.nNonce);
    }
    return out;
}

// Mines the chain once per kind, searching nonces on every core.
BenchChain& Chain(bool randomX)
{
    static std::mutex mutex;
    static std::map<bool, BenchChain> chains;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = chains.find(randomX);
    if (it != chains.end()) return it->second;
    BenchChain& c = chains[randomX];

    char tmpl[] = "/tmp/yelt-bench-accept-XXXXXX";
    const char* made = mkdtemp(tmpl);
    c.dir = made ? made : "/tmp/yelt-bench-accept";
    SelectChainParams("regtest");
    const std::string arg = "-datadir=" + c.dir;
    const char* argv[] = {"yelt_bench", arg.c_str()};
    g_argStore.ParseCommandLine(2, argv);
    ClearDataDirectoryCache();
    InstallCryptoNightPowHook();
    InstallRandomXPowHook();
    InstallChainSeedLookup();
    c.params = std::make_unique<BenchParams>(randomX);

    const CBlock& genesis = c.params->GenesisBlock();
    const uint256 seed = genesis.GetHash();
    // The clock stands 2,592,000 seconds past genesis, while the last header is 2000 * 120 =
    // 240,000 seconds past it, so no header lies in the future.
    SetMockedTime(static_cast<int64_t>(genesis.nTime) + 30 * 86400);
    // Persistent miners (each keeps its hashing machines): for every header
    // they search interleaved nonces until one of them meets the target.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::mutex m;
    std::condition_variable cv;
    CBlock current;
    int round = 0;       // which header the miners work on (0: none yet)
    unsigned busy = 0;   // miners still searching the current header
    std::atomic<uint32_t> found{UINT32_MAX};
    bool stop = false;
    std::vector<std::thread> miners;
    for (unsigned t = 0; t < threads; ++t) {
        miners.emplace_back([&, t] {
            int seen = 0;
            while (true) {
                CBlockHeader trial;
                {
                    std::unique_lock<std::mutex> lock(m);
                    // A miner sleeps until round differs from the one it last saw, so a wake-up
                    // meant for the main thread does not make it search the same header again.
                    cv.wait(lock, [&] { return stop || round != seen; });
                    if (stop) return;
                    seen = round;
                    trial = current;
                }
                // With 4 threads, miner 1 tries 1, 5, 9 and so on, which shares out the nonces.
                // UINT32_MAX in found means that no solution is known yet.
                for (uint32_t n = t; found.load() == UINT32_MAX; n += threads) {
                    trial.cnHeader.nonce = n;
                    if (HashMeetsTarget(PowHash(trial, seed), trial.nBits, c.params->GetConsensus())) {
                        // When two miners succeed together the lower nonce stays: a failed
                        // exchange reloads expected, and the loop ends once found holds a value no
                        // greater than n.
                        uint32_t expected = UINT32_MAX;
                        while (n < expected && !found.compare_exchange_weak(expected, n)) {
                        }
                        break;
                    }
                }
                std::lock_guard<std::mutex> lock(m);
                if (--busy == 0) cv.notify_all();
            }
        });
    }
    uint256 prev = seed;
    uint32_t time = genesis.nTime;
    for (int h = 1; h <= kHeaders; ++h) {
        time += 120;
        CBlock b = MakeUnsolvedHeaderBlock(prev, time, h, genesis.nBits, randomX ? 12 : 10);
        {
            std::unique_lock<std::mutex> lock(m);
            current = b;
            // found is cleared before round is raised, all under the lock, so a woken miner does
            // not take the last header's solution for this one's and give up at once.
            found = UINT32_MAX;
            busy = threads;
            ++round;
            cv.notify_all();
            // Waiting for all the miners, not just for a first solution, keeps a late one from
            // writing its nonce into found after the next header has begun.
            cv.wait(lock, [&] { return busy == 0; });
        }
        b.cnHeader.nonce = found.load();
        c.headers.push_back(b);
        prev = b.GetHash();
    }
    {
        std::lock_guard<std::mutex> lock(m);
        stop = true;
    }
    cv.notify_all();
    for (std::thread& t : miners) t.join();
    return c;
}

void FreshIndex(const BenchChain& c)
{
    // Entries left from an earlier batch would make the same headers already known, and the run
    // would no longer measure their first acceptance.
    UnloadChainStateGlobals();
    ResetBlockFileRegistry();
    pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, true, false);
    (void)LoadGenesisBlock(*c.params);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    chainActive.AssignTip(LookupBlockIndex(c.params->GetConsensus().hashGenesisBlock));
}

// state.range(0): 0 CryptoNight, 1 RandomX; state.range(1): hashing threads (0: every core).
void BM_AcceptHeaderBatch(benchmark::State& state)
{
    BenchChain& c = Chain(state.range(0) == 1);
    SetHeaderHashThreads(static_cast<unsigned>(state.range(1)));
    int64_t lockMicros = 0, totalMicros = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FreshIndex(c);
        state.ResumeTiming();
        CValidationState vs;
        if (!AcceptHeaderBatch(c.headers, vs, *c.params)) state.SkipWithError("batch refused");
        const HeaderBatchTiming t = GetLastHeaderBatchTiming();
        lockMicros += t.lockMicros;
        totalMicros += t.totalMicros;
    }
    state.counters["headers_per_s"] =
        benchmark::Counter(static_cast<double>(kHeaders) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["lock_ms_per_batch"] = static_cast<double>(lockMicros) / 1000.0 / state.iterations();
    state.counters["batch_ms"] = static_cast<double>(totalMicros) / 1000.0 / state.iterations();
    state.counters["lock_fraction"] = totalMicros ? static_cast<double>(lockMicros) / totalMicros : 0.0;
    // 0 brings back the every-core setting, so this run's thread count does not carry over to
    // later benchmarks.
    SetHeaderHashThreads(0);
    UnloadChainStateGlobals();
    pblocktree.reset();
}

// The product gives four runs: each kind with one thread and with every core. Real time is used
// because work on other hashing threads would not show in the main thread's CPU time.
BENCHMARK(BM_AcceptHeaderBatch)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"randomx", "threads"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
