// The coin-set summary of gettxoutsetinfo: one walk over every coin record
// of the database with the serialized hash, for sets of 10k and 100k
// transactions of two outputs each.
#include "bench_chain.h"

#include <rpcnode/utxo_stats.h>

#include <coins/coins.h>
#include <primitives/transaction.h>
#include <script/script.h>
#include <util/uint256.h>
#include <validation/chainstate.h>

#include <benchmark/benchmark.h>

#include <mutex>

namespace {

void FillCoins(size_t transactions)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    CScript script = CScript::FromPushData(std::vector<unsigned char>(20, 0x42));
    script << OP_DROP << OP_1;
    for (size_t i = 0; i < transactions; ++i) {
        uint256 txid;
        for (int b = 0; b < 8; ++b) txid.begin()[b] = static_cast<unsigned char>(i >> (8 * b));
        txid.begin()[31] = 0x5a;
        for (uint32_t n = 0; n < 2; ++n) {
            pcoinsTip->InsertCoin(COutPoint(txid, n), CUnspentCoin(CTxOut(1000 + i, script), 7, n == 0), false);
        }
    }
    if (!pcoinsTip->FlushToBase()) std::abort();
}

void UtxoSetStats(benchmark::State& state)
{
    BenchChainState chain("rpcraw-utxo");
    FillCoins(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        CUtxoSetStats stats;
        if (!GetUTXOStats(*pcoinsdbview, stats)) std::abort();
        benchmark::DoNotOptimize(stats.hashSerialized);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

} // namespace

BENCHMARK(UtxoSetStats)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
