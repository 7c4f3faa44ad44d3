// The CryptoNote-style template of getblocktemplate on a regtest chain at
// its genesis block with an empty pool: a call that reuses the cached
// template (a fresh miner transaction, the carried block, the blob and its
// reserved offset), a call that rebuilds it first, and reading back the
// blob that submitblock receives.
#include "bench_chain.h"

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
    ResetCryptoNoteTemplateCache();
    for (auto _ : state) {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        benchmark::DoNotOptimize(BuildCryptoNoteTemplate(8, Payout()));
    }
    ResetCryptoNoteTemplateCache();
}
BENCHMARK(BM_CryptoNoteTemplateCached);

void BM_CryptoNoteTemplateRebuilt(benchmark::State& state)
{
    BenchChainState chain("rpcnode-rebuild");
    for (auto _ : state) {
        ResetCryptoNoteTemplateCache();
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        benchmark::DoNotOptimize(BuildCryptoNoteTemplate(8, Payout()));
    }
    ResetCryptoNoteTemplateCache();
}
BENCHMARK(BM_CryptoNoteTemplateRebuilt);

void BM_ReadSubmittedBlock(benchmark::State& state)
{
    std::string blob;
    {
        BenchChainState chain("rpcnode-read");
        ResetCryptoNoteTemplateCache();
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        blob = BuildCryptoNoteTemplate(8, Payout())["blocktemplate_blob"].get_str();
        ResetCryptoNoteTemplateCache();
        }
    for (auto _ : state) {
        CBlock block;
        benchmark::DoNotOptimize(ReadSubmittedBlock(blob, block));
    }
}
BENCHMARK(BM_ReadSubmittedBlock);

} // namespace
