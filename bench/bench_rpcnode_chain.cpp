// The CryptoNote-style template of getblocktemplate on a regtest chain at
// its genesis block with an empty pool: a call that reuses the cached
// template (a fresh miner transaction, the carried block, the blob and its
// reserved offset), a call that rebuilds it first, and reading back the
// blob that submitblock receives.
#include "bench_chain.h"

#include <policy/pool_global.h>
#include <policy/txmempool.h>
#include <primitives/block.h>
#include <rpcnode/mining.h>
#include <script/script.h>

#include <benchmark/benchmark.h>

#include <mutex>
#include <string>

namespace {

CScript Payout()
{
    CScript s;
    s << OP_1;
    return s;
}

void BM_CryptoNoteTemplateCached(benchmark::State& state)
{
    BenchChainState chain("rpcnode-template");
    CMemPool pool;
    g_mempool = &pool;
    ResetCryptoNoteTemplateCache();
    for (auto _ : state) {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        benchmark::DoNotOptimize(BuildCryptoNoteTemplate(8, Payout()));
    }
    ResetCryptoNoteTemplateCache();
    g_mempool = nullptr;
}
BENCHMARK(BM_CryptoNoteTemplateCached);

void BM_CryptoNoteTemplateRebuilt(benchmark::State& state)
{
    BenchChainState chain("rpcnode-rebuild");
    CMemPool pool;
    g_mempool = &pool;
    for (auto _ : state) {
        ResetCryptoNoteTemplateCache();
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        benchmark::DoNotOptimize(BuildCryptoNoteTemplate(8, Payout()));
    }
    ResetCryptoNoteTemplateCache();
    g_mempool = nullptr;
}
BENCHMARK(BM_CryptoNoteTemplateRebuilt);

void BM_ReadSubmittedBlock(benchmark::State& state)
{
    std::string blob;
    {
        BenchChainState chain("rpcnode-read");
        CMemPool pool;
        g_mempool = &pool;
        ResetCryptoNoteTemplateCache();
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        blob = BuildCryptoNoteTemplate(8, Payout())["blocktemplate_blob"].get_str();
        ResetCryptoNoteTemplateCache();
        g_mempool = nullptr;
    }
    for (auto _ : state) {
        CBlock block;
        benchmark::DoNotOptimize(ReadSubmittedBlock(blob, block));
    }
}
BENCHMARK(BM_ReadSubmittedBlock);

} // namespace
